#pragma once
// The text `romkit info` prints for an image report.
#include <string>

#include "romkit/image_report.h"

namespace romkit {

std::string format_image_report(const ImageReport& report);

}  // namespace romkit
