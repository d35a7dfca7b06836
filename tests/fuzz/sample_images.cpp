/*
 * Builds the fuzz targets' sample images once per process. Every .ini under the source tree's
 * samples directory is parsed and built by romkit in sorted path order, and the results are held
 * in a static vector. parts_of_size filters the board's part table by exact byte size.
 */
#include "sample_images.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "romkit/image_build.h"
#include "romkit/image_desc.h"

namespace fuzz {

namespace {

std::vector<SampleImage> build_samples() {
    std::vector<std::filesystem::path> descriptions;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(PR_SOURCE_DIR) / "samples"))
        if (entry.path().extension() == ".ini") descriptions.push_back(entry.path());
    // directory_iterator gives no set order, so the paths are sorted. This makes an input byte
    // taken modulo the count pick the same sample in every process.
    std::ranges::sort(descriptions);
    std::vector<SampleImage> samples;
    for (const auto& path : descriptions) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        const auto desc = romkit::parse_desc(text.str(), error);
        // Any description that fails to parse aborts the whole process, and its message names the
        // file.
        if (!desc) {
            std::fprintf(stderr, "fuzz: %s: %s\n", path.c_str(), error.c_str());
            std::abort();
        }
        samples.push_back({path.stem().string(), romkit::build_image(*desc)});
    }
    // Targets pick a sample by taking a byte modulo the count, so an empty set must stop here.
    if (samples.empty()) {
        std::fprintf(stderr, "fuzz: no samples in %s/samples\n", PR_SOURCE_DIR);
        std::abort();
    }
    return samples;
}

}  // namespace

const std::vector<SampleImage>& sample_images() {
    // The static is initialised on the first call only; later calls return the same vector.
    static const std::vector<SampleImage> samples = build_samples();
    return samples;
}

std::vector<const board::PartInfo*> parts_of_size(uint32_t size) {
    std::vector<const board::PartInfo*> parts;
    for (const board::PartInfo& part : board::all_parts())
        if (part.size == size) parts.push_back(&part);
    return parts;
}

}  // namespace fuzz
