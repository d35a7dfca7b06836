// The decoder core on a bare stream: no header, no process exit.
#include <algorithm>
#include <cstring>

#include "lh5/lh5_core.h"
#include "lh5/lh5_state.h"

int lh5_decode_stream(std::span<const uint8_t> compressed, std::span<uint8_t> output)
{
    lh5_decode_start(compressed);
    for (size_t done = 0; done < output.size();) {
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(LH5_WINDOW_SIZE, output.size() - done));
        if (lh5_decode_chunk(n) != 0) return 1;
        std::memcpy(output.data() + done, lh5_state.window.data(), n);
        done += n;
    }
    return 0;
}
