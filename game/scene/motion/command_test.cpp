// The saved records of the plain commands: the base block every command
// writes and the pending command's record, their bytes in both stream forms
// as saved games hold them, the same values back, and a record refused
// part-way that leaves the command as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/foundation/qelstream.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/missiontypes.h"

namespace {

std::string SavedCommand(int flags, const cssCommand& c) {
    cssStream s;
    s.bOpen(flags, nullptr, STREAM_SEPARATORS);
    c.vSave(s);
    std::string data(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
    if (!flags)
        while (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A pending command with every field away from its default.
cssCommandStandin* MakePending() {
    auto* c = new cssCommandStandin(COMMAND_FAST_DOCK, 41, 3);
    c->iCommandOp = 2;
    c->iCommandFlow = 5;
    c->bDoCheckLevel = 1;
    c->bFirstUpd = 0;
    c->iFacing = 0;
    c->rPoint = D3DVECTOR(1.5f, -2.0f, 300.25f);
    c->fRadius = 42.5f;
    return c;
}

struct Pin {
    const char* name;
    const cssCommand* command;
    const char* text;
    const char* compact;  // hex
};

TEST(CommandRecords, TheBaseBlockAndThePendingCommandWriteTheBytesSavedGamesHold) {
    cssCommandNone none(COMMAND_NONE, 17, 2);
    none.iCommandOp = 1;
    none.iCommandFlow = 4;
    none.bDoCheckLevel = 1;
    none.bFirstUpd = 0;
    cssCommandStandin* pending = MakePending();
    const Pin pins[] = {
        {"none", &none,
         " 1\n 1\n    Command: 17\n    iPriority: 2\n    iCommandOp: 1\n    iCommandFlow: 4\n    bDoCheckLevel: 1\n"
         "    bFirstUpd: 0\n",
         "010000000100000011000000020000000100000004000000010000000000000000"},
        {"pending", pending,
         " 2\n 1\n    Command: 41\n    iPriority: 3\n    iCommandOp: 2\n    iCommandFlow: 5\n    bDoCheckLevel: 1\n"
         "    bFirstUpd: 0\n  iFacing : 0\n  rPoint :  ( 1.5 , -2. , 300.25 ) \n  fRadius : 42.5\n"
         "  target_id :  [ Type: -1 Id: -1 ] \n",
         "0200000001000000290000000300000002000000050000000100000000000000000000000000c03f000000c00020964300002a42ffff"
         "ffffffffffff00"},
    };
    for (const Pin& p : pins) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(SavedCommand(0, *p.command), p.text);
        EXPECT_EQ(Hex(SavedCommand(STREAM_COMPACT, *p.command)), p.compact);
    }
    // Both forms load back into a fresh command that saves the same bytes.
    for (int flags : {0, int{STREAM_COMPACT}}) {
        SCOPED_TRACE(flags);
        const std::string data = SavedCommand(flags, *pending);
        cssCommandStandin back(COMMAND_FAST_DOCK);
        cssStream r;
        r.bOpenBuffer(flags, data.data(), data.size(), STREAM_SEPARATORS);
        back.vLoad(r);
        EXPECT_FALSE(r.bFailed());
        EXPECT_EQ(SavedCommand(flags, back), data);
        EXPECT_EQ(back.Command, 41);
        EXPECT_EQ(back.iFacing, 0);
        EXPECT_EQ(back.fRadius, 42.5f);
    }
    delete pending;
}

// A pending command whose record breaks off after its base block, or names a
// field it does not hold there, is refused and keeps its own values.
TEST(CommandRecords, ARefusedPendingRecordLeavesTheCommandAsItWas) {
    cssCommandStandin* source = MakePending();
    struct Case {
        int flags;
        std::string data;
    };
    const std::string text = SavedCommand(0, *source);
    const std::string compact = SavedCommand(STREAM_COMPACT, *source);
    std::string renamed = text;
    renamed.replace(renamed.find("iFacing"), 7, "iFading");
    const Case cases[] = {
        {0, text.substr(0, text.find("  iFacing"))},
        {0, renamed},
        {int{STREAM_COMPACT}, compact.substr(0, 4 * 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        cssCommandStandin kept(COMMAND_FAST_DOCK, 5, 1);
        kept.rPoint = D3DVECTOR(9.0f, 9.0f, 9.0f);
        const std::string before = SavedCommand(0, kept);
        cssStream r;
        r.bOpenBuffer(c.flags, c.data.data(), c.data.size(), STREAM_SEPARATORS);
        kept.vLoad(r);
        EXPECT_TRUE(r.bFailed());
        EXPECT_EQ(SavedCommand(0, kept), before);
    }
    delete source;
}

}  // namespace
