#pragma once
// The text `romkit info` prints for an image report.
#include <string>

#include "romkit/image_report.h"

namespace romkit {

// Everything the report holds, the format line first, whatever the file is.
std::string format_image_report(const ImageReport& report);

// The few lines `romkit info` prints for a file that is not an image.
std::string format_not_an_image(const ImageReport& report);

}  // namespace romkit
