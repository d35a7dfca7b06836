/*
 * Storage for the run state, all zero, empty or null at start.
 */
#include "driver/run_state.h"

uint32_t run_flags = 0;
char rom_file_name[FILE_NAME_FIELD] = {};
char dump_file_name[FILE_NAME_FIELD] = {};
std::FILE* rom_file = nullptr;
uint32_t rom_file_size = 0;
uint8_t* work_buffer = nullptr;
uint8_t* block_buffer = nullptr;
