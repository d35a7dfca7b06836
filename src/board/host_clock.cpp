// The board's calendar clock is the host's: the program stamps UUIDs with it.
#include <unistd.h>

#include <ctime>

#include "machine/platform.h"

uint32_t clock_seconds() { return uint32_t(std::time(nullptr)); }

uint8_t clock_hundredths() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return uint8_t(now.tv_nsec / 10'000'000);
}

uint16_t process_number() { return uint16_t(getpid()); }
