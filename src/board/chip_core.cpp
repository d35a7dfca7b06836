/*
 * Holds what every modelled chip family shares: the mapped array, stuck bits, the ranges the knobs
 * guard, and a busy deadline on the virtual clock. The constructor merges protected units and the
 * boot lockout block into a sorted list of disjoint guarded ranges. program, erase and write_page
 * check that list, tell the observer, change the array and start a busy period. array_reads and
 * toggling_reads let the bus answer reads from the bytes once busy_until_ has passed.
 */
#include "board/chip_core.h"

#include <algorithm>

#include "board/virtual_clock.h"

namespace board {

namespace {
// On a 40000h-byte part the boot lockout guards 3C000h to 40000h.
constexpr uint32_t boot_block_size = 16 * 1024;
}

// Knob offsets beyond the part are dropped here. Touching units merge after sorting: {0,1000h} and
// {1000h,2000h} become {0,2000h}.
ChipCore::ChipCore(const PartModel& part, std::span<uint8_t> array, const ChipKnobs& knobs, ChipObserver& observer)
    : part_(part), array_(array), observer_(observer) {
    uint32_t size = part.info.size;
    for (const auto& [offset, mask] : knobs.stuck_bits)
        if (offset < size) stuck_.emplace_back(offset, mask);
    std::vector<ChipRange> units;
    for (uint32_t offset : knobs.protected_blocks)
        if (offset < size) units.push_back(protect_unit_of(part, offset));
    locked_out_ = knobs.boot_lockout && part.boot_lockout;
    if (locked_out_) units.push_back({size - boot_block_size, size});
    std::sort(units.begin(), units.end(), [](ChipRange a, ChipRange b) { return a.start < b.start; });
    for (ChipRange unit : units) {
        if (!guarded_.empty() && unit.start <= guarded_.back().end)
            guarded_.back().end = std::max(guarded_.back().end, unit.end);
        else guarded_.push_back(unit);
    }
}

uint8_t ChipCore::busy_status() { return toggled_status(toggle_, busy_bit7_); }

// A0 picks the device or the maker byte. On some layouts A1 answers lockout or sector protection
// instead, and an eon part answers 7Fh while A8 is clear.
uint8_t ChipCore::id_byte(uint32_t offset) const {
    bool a0 = offset & 0x001;
    bool a1 = offset & 0x002;
    bool a8 = offset & 0x100;
    switch (part_.id_layout) {
    case IdLayout::plain: break;
    case IdLayout::lockout_at_2:
        if (a1) return locked_out_ ? 0xFF : 0xFE;
        break;
    case IdLayout::protect_at_2:
        if (a1) return guarded(sector_of(part_, offset)) ? 0x01 : 0x00;
        break;
    case IdLayout::eon:
        if (a1) return guarded(sector_of(part_, offset)) ? 0x01 : 0x00;
        if (!a8) return 0x7F;  // continuation code: the maker's ID is in the next bank
        break;
    }
    return a0 ? part_.info.device : part_.info.manufacturer;
}

bool ChipCore::guarded(ChipRange range) const {
    // A half-open overlap test, so ranges that only touch do not overlap.
    return std::any_of(guarded_.begin(), guarded_.end(),
                       [&](ChipRange g) { return g.start < range.end && range.start < g.end; });
}

void ChipCore::start_busy(uint64_t start_ns, uint64_t ns, uint8_t bit7) {
    busy_until_ = start_ns + ns;
    busy_bit7_ = bit7;
}

uint8_t ChipCore::stuck_mask(uint32_t offset) const {
    uint8_t mask = 0;
    // Entries naming the same offset combine their masks.
    for (const auto& [o, m] : stuck_)
        if (o == offset) mask |= m;
    return mask;
}

bool ChipCore::program(uint32_t offset, uint8_t value) {
    if (guarded({offset, offset + 1})) return false;
    observer_.chip_operation(ChipOperationKind::program, offset, 1);
    // Stuck bits are never cleared: with FFh in the array, value 00h and stuck mask 80h, the byte
    // becomes 80h. Programming 00h makes the busy bit 7 read 80h.
    array_[offset] &= static_cast<uint8_t>(value | stuck_mask(offset));
    start_busy(vclock_now_ns(), part_.program_ns, static_cast<uint8_t>(~value & 0x80));
    return true;
}

bool ChipCore::erase(ChipRange range, ChipOperationKind kind, uint64_t ns) {
    std::vector<ChipRange> pieces;
    uint32_t pos = range.start;
    // guarded_ is sorted, so one pass cuts the range around it. For example, 0 to 10000h with
    // 4000h to 8000h guarded erases 0 to 4000h and 8000h to 10000h.
    for (ChipRange g : guarded_) {
        if (g.end <= pos || g.start >= range.end) continue;
        if (pos < g.start) pieces.push_back({pos, g.start});
        pos = std::max(pos, g.end);
    }
    if (pos < range.end) pieces.push_back({pos, range.end});
    if (pieces.empty()) return false;
    // The observer hears the whole requested range even when some of it was skipped.
    observer_.chip_operation(kind, range.start, range.end - range.start);
    for (ChipRange piece : pieces) std::fill(array_.begin() + piece.start, array_.begin() + piece.end, uint8_t{0xFF});
    start_busy(vclock_now_ns(), ns, 0);
    return true;
}

bool ChipCore::write_page(uint32_t start, std::span<const uint8_t> bytes, std::span<const uint8_t> loaded, uint8_t last,
                          uint64_t start_ns) {
    uint32_t length = static_cast<uint32_t>(bytes.size());
    // The page is refused whole if any byte lies beyond the part or is guarded.
    if (start + length > part_.info.size || guarded({start, start + length})) return false;
    observer_.chip_operation(ChipOperationKind::page_write, start, length);
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t value = loaded[i] ? bytes[i] : uint8_t{0xFF};
        // Bytes not loaded become FFh, and stuck bits are forced to 1 instead of keeping their old
        // value.
        array_[start + i] = static_cast<uint8_t>(value | stuck_mask(start + i));
    }
    start_busy(start_ns, part_.program_ns, static_cast<uint8_t>(~last & 0x80));
    return true;
}

}  // namespace board
