#pragma once
// RSDP, RSDT and the tables it lists, as the board's ACPI 1.0 firmware has them.
#include <cstdint>

#include "romkit/f000_area.h"
#include "romkit/image_desc.h"

namespace romkit {

constexpr uint32_t FACP_LENGTH = 116;

// Lays the tables out in `area` as `desc` asks (including its ACPI defects).
void place_acpi_tables(F000Area& area, const ImageDesc& desc);

}  // namespace romkit
