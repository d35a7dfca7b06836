// The whole program, /AUTO: with the image checks and the update, on a chip
// of the board's models holding a sample image, with a sample ROM file;
// both patched by the input. A run that ends 0 must leave the chip as an
// independent model of the update says; any other end must leave it as it was.
//
// Input: chip sample, file sample, part (of the chip's size), options, file
// size in 128 KB units (0: as built), then patches: a byte whose bit 7 picks
// the chip (1) or the file (0) and whose low bits are the length less one,
// three bytes of offset counted down from the top, and the bytes.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "area_map_reader.h"
#include "driver/run_state.h"
#include "fake_machine.h"
#include "fuzz_input.h"
#include "image/expected_update.h"
#include "program_state.h"
#include "romkit/romkit.h"
#include "sample_images.h"

namespace {

constexpr uint32_t SIZE_UNIT = 0x20000;
constexpr uint32_t LARGEST_FILE = 0x100000;
constexpr const char* WHOLE_CHIP_PART = "ATMEL AT49F002T";

struct Option {
    uint8_t bit;
    const char* text;
};
constexpr std::array<Option, 5> OPTIONS = {
    {{0x01, "/CDMI"}, {0x02, "/CESCD"}, {0x04, "/CHECK"}, {0x08, "/PN"}, {0x10, "/C"}}};

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "update: %s\n", what.c_str());
    std::abort();
}

const std::string& rom_path() {
    static const std::string path =
        (std::filesystem::path(std::filesystem::exists("/dev/shm") ? "/dev/shm"
                                                                   : std::filesystem::temp_directory_path()) /
         ("pyreload-fuzz-rom-" + std::to_string(getpid())))
            .string();
    return path;
}

void remove_rom_file() { std::remove(rom_path().c_str()); }

void write_rom_file(const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(rom_path().c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        finding("cannot write the ROM file");
    std::fclose(file);
}

// The BIOS the board runs: what the chip's sample boots into, before any patch.
const std::vector<uint8_t>& running_bios(size_t sample) {
    static std::map<size_t, std::vector<uint8_t>> decoded;
    auto found = decoded.find(sample);
    if (found == decoded.end()) {
        std::vector<uint8_t> bios;
        if (!romkit::decode_main_bios(fuzz::sample_images()[sample].bytes, bios)) finding("a sample does not boot");
        found = decoded.emplace(sample, std::move(bios)).first;
    }
    return found->second;
}

// The top `units` x 128 KB of the image, erased bytes below what it has.
std::vector<uint8_t> resized(const std::vector<uint8_t>& image, uint32_t units) {
    if (units == 0) return image;
    const size_t size = units * SIZE_UNIT;
    std::vector<uint8_t> out(size, 0xFF);
    const size_t kept = std::min(size, image.size());
    std::copy(image.end() - static_cast<long>(kept), image.end(), out.end() - static_cast<long>(kept));
    return out;
}

void apply_patches(fuzz::InputReader& input, std::vector<uint8_t>& chip, std::vector<uint8_t>& file) {
    while (!input.done()) {
        const uint8_t head = input.byte();
        std::vector<uint8_t>& target = (head & 0x80) != 0 ? chip : file;
        const uint32_t back = input.number(3) % target.size();
        const auto bytes = input.take((head & 0x7F) + 1u);
        const size_t at = target.size() - 1 - back;
        for (size_t i = 0; i < bytes.size() && at + i < target.size(); ++i) target[at + i] = bytes[i];
    }
}

int run_program(const std::vector<std::string>& arguments) {
    std::vector<std::string> text = arguments;
    std::vector<char*> argv;
    for (std::string& argument : text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    try {
        return run_driver(static_cast<int>(text.size()), argv.data());
    } catch (const fuzz::ProcessEnded& end) {
        return end.code;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::sample_images();
    std::atexit(remove_rom_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& samples = fuzz::sample_images();
    fuzz::InputReader input({data, size});
    const size_t chip_sample = input.byte() % samples.size();
    const size_t file_sample = input.byte() % samples.size();
    std::vector<uint8_t> chip = samples[chip_sample].bytes;
    const auto parts = fuzz::parts_of_size(static_cast<uint32_t>(chip.size()));
    const board::PartInfo& part = *parts[input.byte() % parts.size()];
    const uint8_t options = input.byte();
    std::vector<uint8_t> file = resized(samples[file_sample].bytes, input.byte() % (LARGEST_FILE / SIZE_UNIT + 1));
    apply_patches(input, chip, file);
    write_rom_file(file);

    std::vector<std::string> arguments = {"pyreload", "/AUTO:" + rom_path()};
    for (const Option& option : OPTIONS)
        if ((options & option.bit) != 0) arguments.push_back(option.text);

    const std::vector<uint8_t> before = chip;
    fuzz::machine_new_run();
    fuzz::program_new_run();
    fuzz::machine_set_running_bios(running_bios(chip_sample));
    fuzz::machine_install_chip(part, chip);
    const int code = run_program(arguments);
    // What the run took is given back within it, or every run would look like a leak.
    fuzz::program_new_run();
    fuzz::machine_new_run();

    if (code != 0) {
        if (chip != before) finding("a run that ended " + std::to_string(code) + " changed the chip");
        return 0;
    }
    const fuzz::ImageMap file_map = fuzz::read_image_map(file, static_cast<uint32_t>(chip.size()));
    if (!file_map.usable) finding("an update went through on a file without a usable area map");
    image_test::UpdateInput expected;
    expected.chip = before;
    expected.file = file;
    expected.file_layout = file_map.layout;
    expected.chip_combined = fuzz::read_image_map(before, static_cast<uint32_t>(chip.size())).combined;
    expected.cdmi = (options & 0x01) != 0;
    expected.cescd = (options & 0x02) != 0;
    expected.whole_chip_part = std::string(part.name) == WHOLE_CHIP_PART;
    if (chip != image_test::expected_chip(expected)) finding("the chip does not hold what the update must leave");
    return 0;
}
