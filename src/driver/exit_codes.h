#pragma once
// Every exit code the program ends a run with, in one list (README's table
// is checked against it), and the line that reports one.
#include <array>
#include <cstdint>

constexpr uint16_t EXIT_DONE = 0;       // also after help, the device list and a dump
constexpr uint16_t EXIT_NO_DECODE = 1;  // "Bad table", or no memory for the model check
constexpr uint16_t EXIT_NO_MEMORY = 10;
constexpr uint16_t EXIT_A20_OFF = 12;
constexpr uint16_t EXIT_PROTECTED_MODE = 13;
constexpr uint16_t EXIT_NO_CHIP = 30;  // unknown chip, or one without a write algorithm
constexpr uint16_t EXIT_FWH_ERASE = 32;
constexpr uint16_t EXIT_FILE_READ = 51;
constexpr uint16_t EXIT_COMPARE_FAILURE = 52;
constexpr uint16_t EXIT_FILE_SIZE = 53;  // also a region that does not fit the chip's step
constexpr uint16_t EXIT_FILE_OPEN = 54;
constexpr uint16_t EXIT_FILE_WRITE = 55;
constexpr uint16_t EXIT_WRONG_BIOS = 56;
constexpr uint16_t EXIT_NO_HOOK = 71;   // also no SMI port, or a main BIOS too large to check
constexpr uint16_t EXIT_AREA_MAP = 75;  // also no remote-lockout service
constexpr uint16_t EXIT_COMMAND_LINE = 76;
constexpr uint16_t EXIT_MAIN_CHECKSUM = 0xFFFF;  // the process ends with its low byte, 255

constexpr std::array<uint16_t, 17> PROGRAM_EXIT_CODES = {
    EXIT_DONE,       EXIT_NO_DECODE, EXIT_NO_MEMORY,       EXIT_A20_OFF,      EXIT_PROTECTED_MODE, EXIT_NO_CHIP,
    EXIT_FWH_ERASE,  EXIT_FILE_READ, EXIT_COMPARE_FAILURE, EXIT_FILE_SIZE,    EXIT_FILE_OPEN,      EXIT_FILE_WRITE,
    EXIT_WRONG_BIOS, EXIT_NO_HOOK,   EXIT_AREA_MAP,        EXIT_COMMAND_LINE, EXIT_MAIN_CHECKSUM};
