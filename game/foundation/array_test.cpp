/*
 * Pins down how the pointer array and the key-text records behave at their edges. The array tests
 * store small integers cast to pointers, so an entry's value shows where it came from and nothing
 * is dereferenced. Each test builds its own array and checks returned indices, iLast and raw slots
 * after a chain of edits, so later expectations depend on the earlier calls. The last test writes
 * a record with the append functions and reads it back.
 */
#include "game/foundation/array.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void* p(intptr_t v) { return reinterpret_cast<void*>(v); }

// The caller owns the array and must delete it. Slot i holds 100 + i, so p(103) found in slot 2
// means the entries moved down by one.
cssArray* full8(bool compact) {
    auto* a = new cssArray(8, compact);
    for (int i = 0; i < 8; ++i) a->iAdd(p(100 + i));
    return a;
}

TEST(PointerArray, FullArrayReusesOrSqueezesHolesBeforeGrowing) {
    cssArray* reuse = full8(false);
    EXPECT_EQ(reuse->pRemoveAt(2, false), p(102));
    EXPECT_EQ(reuse->ppData[2], CSS_ARRAY_HOLE);
    EXPECT_EQ(reuse->iAdd(p(7)), 2);
    EXPECT_EQ(reuse->iCapacity, 8);
    EXPECT_EQ(reuse->iAdd(p(8)), 8);  // no hole: doubles
    EXPECT_EQ(reuse->iCapacity, 16);
    delete reuse;

    cssArray* compact = full8(true);
    compact->pRemoveAt(2, false);
    // Squeezing out the hole leaves seven entries in slots 0 to 6, so the new one lands at 7
    // without doubling.
    EXPECT_EQ(compact->iAdd(p(7)), 7);
    EXPECT_EQ(compact->ppData[2], p(103));
    EXPECT_EQ(compact->iCapacity, 8);
    delete compact;

    // Doubling a capacity of 0 gives no room, so the add must fail and leave the array empty.
    cssArray none(0, false);
    EXPECT_EQ(none.iAdd(p(1)), -1);
    EXPECT_EQ(none.iLast, -1);
}

TEST(PointerArray, RemovingTheLastEntryShortensAndHolesAreSkipped) {
    cssArray a(4, false);
    for (int i = 0; i < 4; ++i) a.iAdd(p(i + 1));
    a.pRemoveAt(2, false);  // hole
    EXPECT_EQ(a.pRemoveAt(3, false), p(4));
    EXPECT_EQ(a.iLast, 2);  // once, even though slot 2 is a hole
    EXPECT_EQ(a.ppData[3], nullptr);
    EXPECT_EQ(a.iCount(), 2);
    // The array is not full yet, so the hole at 2 stays and the entry goes behind it.
    a.iAdd(p(9));  // slot 3
    EXPECT_EQ(a.pGetAt(2, true), p(9));  // the hole at 2 is skipped: third entry
    EXPECT_EQ(a.pGetAt(1, true), p(2));
    EXPECT_EQ(a.pRemoveAt(2, true), p(9));
    EXPECT_EQ(a.iRemove(p(77)), -1);
    EXPECT_EQ(a.iRemove(nullptr), -1);
    EXPECT_EQ(a.iCompact(), 1);
    EXPECT_EQ(a.iFind(p(2)), 1);
}

TEST(PointerArray, InsertShiftAndDelete) {
    cssArray a(3, false);
    a.iAdd(p(1));
    a.iAdd(p(3));
    EXPECT_TRUE(a.bInsertAt(p(2), 1));
    // A negative index inserts at the front, and this fourth entry also exceeds the capacity of 3.
    EXPECT_TRUE(a.bInsertAt(p(0), -5));
    EXPECT_EQ(a.iLast, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.ppData[i], p(i));
    a.vShift(1, 2, -1);  // open a gap of two
    EXPECT_EQ(a.iLast, 5);
    EXPECT_EQ(a.ppData[3], p(1));
    a.vShift(3, 2, 1);  // close it again
    EXPECT_EQ(a.iLast, 3);
    EXPECT_EQ(a.ppData[1], p(1));
    EXPECT_EQ(a.iDelete(p(1)), 2);
    EXPECT_EQ(a.ppData[1], p(2));
    EXPECT_EQ(a.iDelete(p(99)), 2);
}

TEST(KeyText, ReadAndAppendRecords) {
    std::string record;
    vAppendKeyInt(record, "iCount", 12, " ");
    vAppendKeyFloat(record, "fSize", 1.5f, " ");
    vAppendKeyVector(record, "rPos", 1, 2, 3, " ");
    vAppendKeyText(record, "acName", "Dock", " ");
    EXPECT_EQ(record, "iCount 12 fSize 1.500000 rPos 1.000000 2.000000 3.000000 acName Dock ");
    EXPECT_EQ(iGetKeyInt(record.c_str(), "iCount"), 12);
    EXPECT_EQ(iGetKeyInt(record.c_str(), "iMissing"), 0);
    EXPECT_EQ(fGetKeyFloat(record.c_str(), "fSize"), 1.5f);
    float v[3];
    vGetKeyVector(record.c_str(), "rPos", v);
    EXPECT_EQ(v[2], 3.0f);
    // The returned text runs on to the end of the record, separator included.
    EXPECT_STREQ(pGetKeyValueText(record.c_str(), "acName"), "Dock ");
    EXPECT_EQ(iGetKeyInt("5", nullptr), 5);

    char small[12] = "ab";
    // 2 + 6 characters and the terminator take 9 of 12 bytes; 11 more would not fit.
    EXPECT_TRUE(bAppendToRecord(small, sizeof(small), "cdefgh"));
    EXPECT_FALSE(bAppendToRecord(small, sizeof(small), "overflowing"));
    EXPECT_STREQ(small, "abcdefgh");
}

}  // namespace
