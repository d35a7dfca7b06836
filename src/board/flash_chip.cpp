/*
 * Builds the chip for a part. It looks up the model by manufacturer and device id and refuses an
 * array whose length differs from the model's size. It then hands the model, array, knobs and
 * observer to the factory of the model's family.
 */
#include "board/flash_chip.h"

#include "board/chip_families.h"
#include "board/part_table.h"

namespace board {

std::unique_ptr<FlashChip> make_flash_chip(const PartInfo& part, std::span<uint8_t> array, const ChipKnobs& knobs,
                                           ChipObserver& observer) {
    const PartModel* model = find_model(part.manufacturer, part.device);
    if (model == nullptr || array.size() != model->info.size) return nullptr;
    switch (model->family) {
    case Family::page_write: return make_page_write_chip(*model, array, knobs, observer);
    case Family::jedec: return make_jedec_chip(*model, array, knobs, observer);
    case Family::fwh: return make_fwh_chip(*model, array, knobs, observer);
    case Family::sst28: return make_sst28_chip(*model, array, knobs, observer);
    }
    return nullptr;
}

}  // namespace board
