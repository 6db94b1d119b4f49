/*
 * Checks the growth arithmetic, a round trip of mixed values and several ways a read can fail. The
 * expected numbers follow from the constructor arguments and the value sizes, so a change to the
 * growth rule or the stored layout shows up here.
 */
#include "game/foundation/bytebuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ByteBuffer, GrowsByTheStepOrTheWriteWhicheverIsLarger) {
    cssByteBuffer b(1, 128);
    const char four[4] = {1, 2, 3, 4};
    EXPECT_EQ(b.iWrite(four, 4), 4);
    // 1 + 128, as the step exceeds the 4 bytes written. The next write of 200 exceeds the step, so
    // it gives 129 + 200 = 329.
    EXPECT_EQ(b.iCapacity, 129);
    char big[200] = {};
    EXPECT_EQ(b.iWrite(big, 200), 204);
    EXPECT_EQ(b.iCapacity, 329);
    EXPECT_EQ(b.iSize, 204);
    // Writing back inside the data keeps the high-water mark.
    b.vSetPos(2);
    EXPECT_EQ(b.iWrite(four, 1), 3);
    EXPECT_EQ(b.iSize, 204);
    EXPECT_EQ(b.pData[2], 1);
}

TEST(ByteBuffer, ValuesAndTextsRoundTripThroughTheReader) {
    cssByteBuffer b(128, 128);
    b.iWriteValue<uint8_t>(6);
    b.iWriteValue<int32_t>(-1);
    b.iWriteValue<float>(2.5f);
    b.iWriteString("Hello");
    b.iWriteValue<int16_t>(300);
    EXPECT_EQ(b.iSize, 1 + 4 + 4 + 6 + 2);
    // Values are packed without padding, so the int32_t starts at offset 1, right after the
    // uint8_t.
    EXPECT_EQ(b.pData[1], 0xFF);

    cssByteReader r(b);
    EXPECT_EQ(r.iSize, b.iSize);  // exactly the data, not the capacity
    EXPECT_EQ(r.tRead<uint8_t>(), 6);
    EXPECT_EQ(r.tRead<int32_t>(), -1);
    EXPECT_EQ(r.tRead<float>(), 2.5f);
    char text[16];
    r.vReadString(text);
    EXPECT_STREQ(text, "Hello");
    EXPECT_EQ(r.tRead<int16_t>(), 300);
    EXPECT_EQ(r.iRemaining(), 0);
    EXPECT_FALSE(r.bFailed());
}

TEST(ByteReader, ReadsPastTheEndFailCleanly) {
    const unsigned char block[] = {'a', 'b', 'c', 0, 'x', 'y', 1, 2};
    struct Case {
        const char* what;
        int start;
        bool (*read)(cssByteReader&);
    } cases[] = {
        {"int past the end", 6, [](cssByteReader& r) { return r.tRead<int32_t>() == 0; }},
        {"unterminated text", 4, [](cssByteReader& r) {
             // Starts at 'x', after the block's only zero byte, so no terminator is found.
             char t[16] = "old";
             return !r.bReadString(t, sizeof(t)) && t[0] == 0;
         }},
        {"text longer than the field", 0, [](cssByteReader& r) {
             char t[3] = "zz";
             return !r.bReadString(t, sizeof(t)) && t[0] == 0;
         }},
        {"read at the very end", 8, [](cssByteReader& r) {
             // Offset 8 equals the size, which vSetPos accepts; it is the read that fails.
             char t[4];
             return r.pRead(t, 1) == nullptr && t[0] == 0;
         }},
    };
    for (const Case& c : cases) {
        cssByteReader r(block, sizeof(block));
        r.vSetPos(c.start);
        EXPECT_TRUE(c.read(r)) << c.what;
        EXPECT_TRUE(r.bFailed()) << c.what;
        EXPECT_EQ(r.tRead<uint8_t>(), 0) << c.what;  // stays failed
    }
    cssByteReader r(block, sizeof(block));
    // One past the last allowed offset, so the move alone fails the reader.
    r.vSetPos(9);
    EXPECT_TRUE(r.bFailed());
    cssByteReader empty(nullptr, 0);
    char t[4];
    EXPECT_FALSE(empty.bReadString(t, sizeof(t)));
}

}  // namespace
