// romkit's LZH archive reader on any bytes, every member it walks to, and
// the round trip of its encoder: any data packed into a module reads back
// the same through the archive reader and through the program's module
// decoder.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "lh5/lh5_core.h"
#include "program_state.h"
#include "romkit/lzh_archive.h"
#include "romkit/lzh_module.h"

namespace {

constexpr uint8_t ARCHIVE_END = 0;
constexpr uint32_t MOST_UNPACKED = 16u << 20;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "lzh_archive: %s\n", what);
    std::abort();
}

// Every member the walk finds; unpacking makes room for the sizes the
// headers claim, up to 4 GB each, so past a total the run would measure
// memory, not the reader.
void read_archive(std::span<const uint8_t> archive) {
    std::string problem;
    uint64_t claimed = 0;
    for (const romkit::LzhMember& member : romkit::read_members(archive, problem)) {
        if (member.size == 0) finding("a member of no bytes: the walk would not move on");
        claimed += member.original_size;
        if (claimed > MOST_UNPACKED) return;
        std::vector<uint8_t> out;
        (void)romkit::unpack_member(member, out);
    }
}

void round_trip(std::span<const uint8_t> data, romkit::Method method) {
    std::vector<uint8_t> archive = romkit::make_module(data, "fuzz.bin", 0x50000000, method);
    archive.push_back(ARCHIVE_END);

    romkit::LzhMember member;
    if (!romkit::read_first_member(archive, member).empty()) finding("a packed module does not read as an archive");
    std::string problem;
    const std::vector<romkit::LzhMember> members = romkit::read_members(archive, problem);
    if (members.size() != 1 || !problem.empty() || members[0].name != "fuzz.bin" ||
        members[0].size + 1 != archive.size())
        finding("a packed module does not read as an archive of one member");
    std::vector<uint8_t> unpacked;
    if (!romkit::unpack_member(member, unpacked).empty()) finding("a packed module does not unpack");
    if (!std::equal(unpacked.begin(), unpacked.end(), data.begin(), data.end()))
        finding("a packed module unpacks to other bytes");

    fuzz::program_new_run();
    std::vector<uint8_t> decoded(data.size());
    if (lzh_decode_module(archive, decoded) != 0) finding("the program cannot decode a packed module");
    if (!std::equal(decoded.begin(), decoded.end(), data.begin(), data.end()))
        finding("the program decodes a packed module to other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::program_new_run();
    const std::span<const uint8_t> bytes(data, size);
    read_archive(bytes);
    // The first byte picks the method, so that the encoder sees every input.
    fuzz::InputReader input(bytes);
    const romkit::Method method = input.byte() % 2 == 0 ? romkit::Method::lh5 : romkit::Method::best;
    round_trip(input.rest(), method);
    return 0;
}
