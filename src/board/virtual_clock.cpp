#include "board/virtual_clock.h"

namespace board {

namespace {
uint64_t now_ns = 0;
}

uint64_t vclock_now_ns() { return now_ns; }

void vclock_advance(uint64_t ns) { now_ns += ns; }

}  // namespace board
