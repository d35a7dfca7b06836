#pragma once
// What the update procedure needs of the file and its area map, checked
// before anything is written: each returns 0, or the exit code of the run
// after its message.
#include <cstdint>

uint16_t check_file_fits_chip();
uint16_t check_update_limits();
