#pragma once
// The exit codes the driver and the image checks end the run with, and the
// line that reports one.
#include <cstdint>

constexpr uint16_t EXIT_NO_MEMORY = 10;
constexpr uint16_t EXIT_NO_CHIP = 30;
constexpr uint16_t EXIT_FILE_READ = 51;
constexpr uint16_t EXIT_COMPARE_FAILURE = 52;
constexpr uint16_t EXIT_FILE_SIZE = 53;
constexpr uint16_t EXIT_FILE_OPEN = 54;
constexpr uint16_t EXIT_WRONG_BIOS = 56;
constexpr uint16_t EXIT_RANGE_TOO_LARGE = 71;
constexpr uint16_t EXIT_AREA_MAP = 75;  // the area map is unknown or unusable

// Writes `message` in the error colour on a line of its own; returns `code`.
uint16_t console_error(const char* message, uint16_t code);
