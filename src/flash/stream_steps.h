#pragma once
// The stream layout shared by the small-sector families: every sector of the
// region erased with dots behind one label, then every byte programmed with
// its address shown in place.
#include <cstdint>

enum class StreamCommands : uint8_t { jedec, sst28 };

void stream_erase(uint32_t offset, uint32_t end, uint32_t sector, StreamCommands commands);

// Programs every byte of [offset, end) that is not FFh, taking the data from
// the source; 0, or 51 when the ROM file came up short (nothing more is
// programmed then).
uint16_t stream_program(uint32_t offset, uint32_t end, StreamCommands commands);

// Makes work_buffer hold the source bytes from chip offset a on, when the
// running buffer position b has come round to 0; 0, or 51 after a short read.
uint16_t fetch_stream_chunk(uint32_t a, uint32_t end, uint32_t b);
