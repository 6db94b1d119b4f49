// The mission objective record: both stream forms, older versions, long
// texts cut on reading and refused records that leave the objective alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/foundation/qelstream.h"
#include "game/players/objective.h"

namespace {

// The null check matters because building a std::string from a null pointer is undefined. The
// length comes from iGetLength, so zero bytes inside a compact record are kept.
std::string sSaved(const stcMissionObjective& o, bool compact) {
    cssStream s(4096);
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    o.vSave(s);
    std::string t(s.pcGetData() ? s.pcGetData() : "", size_t(s.iGetLength()));
    // Trailing zero bytes are dropped from the plain form only, so it can be compared with a text
    // literal. In the compact form a zero may belong to the record.
    if (!compact)
        while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

// Success needs both the result of bLoad and a stream that has not failed, so a record that is
// read but leaves the stream failed counts as a refusal.
bool bLoaded(stcMissionObjective& o, const std::string& data, bool compact) {
    cssStream s(16);
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    return o.bLoad(s) && !s.bFailed();
}

// bSaveOutOfSyncWarned outlives a single test. Clearing it before and after keeps a warning raised
// in one test from showing up in another.
class MissionObjective : public ::testing::Test {
protected:
    void SetUp() override { bSaveOutOfSyncWarned = false; }
    void TearDown() override { bSaveOutOfSyncWarned = false; }
};

TEST_F(MissionObjective, AnEmptyObjectiveIsUnnumberedAndOpen) {
    const stcMissionObjective o;
    EXPECT_EQ(o.iId, -1);
    EXPECT_EQ(o.bComplete + o.bSecret + o.bFailed, 0);
    EXPECT_EQ(o.acSummary[0] + o.acDescription[0], 0);
}

TEST_F(MissionObjective, RecordReSavesByteIdenticallyInBothForms) {
    // This repeats what vSave writes byte for byte, blanks before the line ends included, because
    // the saved text is compared with it whole.
    const std::string text =
        " 1\n iId: 3 \n bComplete: 1 \n bSecret: 0 \n bFailed: 1 \n acSummary: \"Hold the gate\" \n"
        " acDescription: \"Keep two destroyers inside the gate zone.\" \n\n";
    stcMissionObjective o;
    ASSERT_TRUE(bLoaded(o, text, false));
    EXPECT_EQ(o.iId, 3);
    EXPECT_EQ(o.bComplete, 1);
    EXPECT_EQ(o.bSecret, 0);
    EXPECT_EQ(o.bFailed, 1);
    EXPECT_STREQ(o.acSummary, "Hold the gate");
    EXPECT_STREQ(o.acDescription, "Keep two destroyers inside the gate zone.");
    EXPECT_EQ(sSaved(o, false), text);
    // The compact form made by the writer reads back and saves the same bytes.
    const std::string compact = sSaved(o, true);
    stcMissionObjective again;
    ASSERT_TRUE(bLoaded(again, compact, true));
    EXPECT_EQ(sSaved(again, true), compact);
    EXPECT_EQ(sSaved(again, false), text);
    // The record carries version 1, the one bLoad expects, so no reading above may have raised the
    // warning.
    EXPECT_FALSE(bSaveOutOfSyncWarned);
}

TEST_F(MissionObjective, OtherVersionsReadAndWarn) {
    struct Case {
        const char* record;
        int failed;
        int secret;
    };
    const Case cases[] = {
        // Version 0 has no bFailed: it stays 0 and the texts follow bSecret.
        {" 0\n iId: 4 \n bComplete: 0 \n bSecret: 1 \n acSummary: \"a\" \n acDescription: \"b\" \n\n", 0, 1},
        // A later version is read as the current one's fields without bFailed.
        {" 2\n iId: 4 \n bComplete: 0 \n bSecret: 1 \n acSummary: \"a\" \n acDescription: \"b\" \n\n", 0, 1},
    };
    for (const Case& c : cases) {
        // Without this reset the second case would pass on the warning left by the first.
        bSaveOutOfSyncWarned = false;
        stcMissionObjective o;
        o.bFailed = 0;
        ASSERT_TRUE(bLoaded(o, c.record, false)) << c.record;
        EXPECT_EQ(o.bFailed, c.failed);
        EXPECT_EQ(o.bSecret, c.secret);
        EXPECT_STREQ(o.acSummary, "a");
        EXPECT_STREQ(o.acDescription, "b");
        EXPECT_TRUE(bSaveOutOfSyncWarned);
    }
}

TEST_F(MissionObjective, LongTextsAreCutToTheirFields) {
    // Both texts overrun their fields: 6000 characters meet acSummary's 5000 bytes and leave 4999
    // plus the terminator, and 12000 meet acDescription's 10000 and leave 9999.
    const std::string summary(6000, 's'), description(12000, 'd');
    const std::string text = " 1\n iId: 1 \n bComplete: 0 \n bSecret: 0 \n bFailed: 0 \n acSummary: \"" + summary +
                             "\" \n acDescription: \"" + description + "\" \n\n";
    for (bool compact : {false, true}) {
        std::string data = text;
        if (compact) {
            // The same record in the compact form: five ints, two texts.
            cssStream s(32768);
            s.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
            // The order is that of vSave: version, iId, bComplete, bSecret, bFailed.
            s << int32_t{1} << int32_t{1} << int32_t{0} << int32_t{0} << int32_t{0};
            s.vWriteQuoted(summary.c_str());
            s.vWriteQuoted(description.c_str());
            data.assign(s.pcGetData(), size_t(s.iGetLength()));
        }
        stcMissionObjective o;
        ASSERT_TRUE(bLoaded(o, data, compact));
        EXPECT_EQ(std::strlen(o.acSummary), sizeof o.acSummary - 1);
        EXPECT_EQ(std::strlen(o.acDescription), sizeof o.acDescription - 1);
        // A 'd' here shows that the cut tail of the summary was consumed and did not run into the
        // description.
        EXPECT_EQ(o.acDescription[0], 'd');
    }
}

TEST_F(MissionObjective, CraftedRecordsAreRefusedAndLeaveTheObjectiveAsItWas) {
    // Each record breaks at another step: no version, an end after bComplete, a quote left open,
    // no description, and a word where iId should be a number.
    const char* records[] = {
        "",
        " 1\n iId: 1 \n bComplete: 0 \n",
        " 1\n iId: 1 \n bComplete: 0 \n bSecret: 0 \n bFailed: 0 \n acSummary: \"open",
        " 1\n iId: 1 \n bComplete: 0 \n bSecret: 0 \n bFailed: 0 \n acSummary: \"x\" \n",
        " 1\n iId: x \n",
    };
    for (const char* r : records) {
        stcMissionObjective o;
        // Both kept values differ from a new objective's and from those in the records, so a
        // partial write by bLoad would show.
        o.iId = 9;
        std::snprintf(o.acSummary, sizeof o.acSummary, "kept");
        EXPECT_FALSE(bLoaded(o, r, false)) << r;
        EXPECT_EQ(o.iId, 9) << r;
        EXPECT_STREQ(o.acSummary, "kept") << r;
    }
}

}  // namespace
