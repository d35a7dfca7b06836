#include "romkit/hook_code.h"

#include <algorithm>

#include "romkit/le_bytes.h"

namespace romkit {

std::array<uint8_t, HOOK_ROUTINE_SIZE> hook_routine(bool open) {
    std::array<uint8_t, HOOK_ROUTINE_SIZE> code = {
        0x66, 0x50,                          // push eax
        0x52,                                // push dx
        0x66, 0xB8, 0x4C, 0x38, 0x00, 0x80,  // mov eax, 8000384Ch
        0xBA, 0xF8, 0x0C,                    // mov dx, 0CF8h
        0x66, 0xEF,                          // out dx, eax
        0xBA, 0xFE, 0x0C,                    // mov dx, 0CFEh
        0xEC,                                // in al, dx
        0x0C, 0x04,                          // or al, 04h
        0xEE,                                // out dx, al
        0x5A,                                // pop dx
        0x66, 0x58,                          // pop eax
        0xCB,                                // retf
    };
    if (!open) {
        code[18] = 0x24;  // and al, 0FBh
        code[19] = 0xFB;
    }
    return code;
}

std::vector<uint8_t> hook_routine_padded(bool open, uint16_t length) {
    auto code = hook_routine(open);
    std::vector<uint8_t> out(std::max<uint32_t>(length, HOOK_ROUTINE_SIZE), 0x90);
    std::copy(code.begin(), code.end(), out.end() - HOOK_ROUTINE_SIZE);
    return out;
}

std::array<uint8_t, HOOK_RECORD_SIZE> hook_record_bytes(const HookRecord& r) {
    std::array<uint8_t, HOOK_RECORD_SIZE> b{};
    constexpr char SIG[] = "VORN_FLASH";
    std::copy(SIG, SIG + 10, b.begin());
    put16(b, 16, r.version);
    put16(b, 18, r.close_offset);
    put16(b, 20, r.close_segment);
    put16(b, 22, r.close_length);
    put16(b, 24, r.open_offset);
    put16(b, 26, r.open_segment);
    put16(b, 28, r.open_length);
    return b;
}

}  // namespace romkit
