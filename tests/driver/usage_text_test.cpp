/*
 * Checks that the usage text reaches standard output as one single write, and the device list as
 * its expected pieces in their order.
 */
#include <gtest/gtest.h>

#include "driver/usage_text.h"
#include "expected_texts.h"
#include "parser_doubles.h"

TEST(UsageText, IsWrittenInOnePiece) {
    doubles::reset();
    show_usage();
    ASSERT_EQ(doubles::stdout_pieces.size(), 1u);
    EXPECT_EQ(doubles::stdout_pieces[0], EXPECTED_USAGE);
}

TEST(DeviceList, IsTheTwentyThreePiecesInOrder) {
    doubles::reset();
    show_device_list();
    EXPECT_EQ(doubles::stdout_pieces, EXPECTED_DEVICE_PIECES);
}
