#pragma once
// The run state: option and state flags, file names, the ROM file and the
// two shared buffers. One instance for the whole run.
#include <cstdint>
#include <cstdio>

constexpr uint32_t FLAG_CLEAR_CMOS = 0x0001;
constexpr uint32_t FLAG_CHECK = 0x0002;
constexpr uint32_t FLAG_DMI_UPDATE = 0x0004;
constexpr uint32_t FLAG_ROM_FILE = 0x0008;
constexpr uint32_t FLAG_DUMP = 0x0010;
constexpr uint32_t FLAG_CDMI = 0x0020;
constexpr uint32_t FLAG_CESCD = 0x0040;
constexpr uint32_t FLAG_BOOTBLOCK_DIFFERS = 0x0080;
constexpr uint32_t FLAG_RESET = 0x0200;
constexpr uint32_t FLAG_IDMI = 0x0400;
constexpr uint32_t FLAG_CHECK_MODEL = 0x0800;
constexpr uint32_t FLAG_RESET_MESSAGE = 0x1000;

constexpr uint32_t WORK_BUFFER_SIZE = 32768;
constexpr uint32_t BLOCK_BUFFER_SIZE = 65536;
constexpr uint32_t FILE_NAME_FIELD = 128;

inline uint32_t run_flags = 0;
inline char rom_file_name[FILE_NAME_FIELD] = {};
inline char dump_file_name[FILE_NAME_FIELD] = {};
inline std::FILE* rom_file = nullptr;
inline uint32_t rom_file_size = 0;
inline uint8_t* work_buffer = nullptr;   // WORK_BUFFER_SIZE bytes once allocated
inline uint8_t* block_buffer = nullptr;  // BLOCK_BUFFER_SIZE bytes once allocated

// Program entry: runs the fixed sequence and returns the exit code.
int run_driver(int argc, char** argv);
