// romkit's `info` on any bytes: the report reads every structure of an
// image with its bounds checked, and prints it.
#include <cstdint>
#include <span>
#include <string>

#include "program_state.h"
#include "romkit/image_report.h"
#include "romkit/info_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The report decodes modules with the shared decoder, whose state starts fresh.
    fuzz::program_new_run();
    const romkit::ImageReport report = romkit::read_image_report(std::span<const uint8_t>(data, size));
    const std::string text = romkit::format_image_report(report);
    return 0;
}
