// The firmware hub's erase status: which text wins when several bits are set.
#include <gtest/gtest.h>

#include <string>

#include "flash/flash_families.h"

namespace {

// One expected result per status byte; a null text means fwh_erase_status_text must return
// nullptr.
struct StatusCase {
    uint8_t status;
    const char* text;  // nullptr: the erase went well
};

TEST(FwhEraseStatus, FirstMatchingTestGivesTheText) {
    // The cases with several bits set fix the precedence. 0A gives the protection text, not the
    // Vpp text. B8 gives the Vpp text, not the sequence text. 30 gives the sequence text, not the
    // block text. 90 and 81 give no text at all.
    const StatusCase cases[] = {
        {0x80, nullptr},
        {0x82, "Device Write protected"},
        {0x0A, "Device Write protected"},
        {0xA2, "Device Write protected"},
        {0x88, "Vpp Range Error "},
        {0xB8, "Vpp Range Error "},
        {0xB0, "Command Sequence Error"},
        {0x30, "Command Sequence Error"},
        {0xA0, "Block Erase Error"},
        {0x90, nullptr},
        {0x81, nullptr},
    };
    for (const StatusCase& c : cases) {
        const char* text = fwh_erase_status_text(c.status);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << "status " << int{c.status};
        } else {
            // ASSERT ends the test before std::string is built from a null pointer.
            ASSERT_NE(text, nullptr) << "status " << int{c.status};
            EXPECT_EQ(std::string(text), c.text) << "status " << int{c.status};
        }
    }
}

}  // namespace
