/*
 * Decodes a module through lzh_decode_module and turns a malformed code table into a printed
 * message and process exit. Other results are returned unchanged.
 */
#include "lh5/lzh_extract.h"

#include "driver/exit_codes.h"
#include "lh5/lh5_core.h"
#include "machine/platform.h"

int lzh_extract(std::span<const uint8_t> input, std::span<uint8_t> output)
{
    const int result = lzh_decode_module(input, output);
    if (result == 2) {
        stdout_write("Bad table\n");
        end_process(EXIT_NO_DECODE);
    }
    return result;
}
