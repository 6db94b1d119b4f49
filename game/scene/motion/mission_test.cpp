// The saved records of orders and missions: their layout in the text form,
// the same values back from both forms, and a refused record that leaves the
// order or mission as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"

namespace {

std::string Saved(int flags, void (*write)(cssStream&, const void*), const void* what) {
    cssStream s;
    s.bOpen(flags, nullptr, STREAM_SEPARATORS);
    write(s, what);
    std::string data(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
    if (!flags)
        while (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
}
std::string SavedOrder(int flags, const cssOrder& o) {
    return Saved(flags, [](cssStream& s, const void* p) { static_cast<const cssOrder*>(p)->vSave(s); }, &o);
}
std::string SavedMission(int flags, const cssMission& m) {
    return Saved(flags, [](cssStream& s, const void* p) { static_cast<const cssMission*>(p)->vSave(s); }, &m);
}

// An order of two commands at priorities 0 and 1, its own fields set.
cssOrder* MakeOrder(int32_t type, int32_t priority) {
    auto* o = new cssOrder(type, priority);
    o->iOrderOp = 2;
    o->iOrderFlow = FLOW_PROTECTED;
    o->bFirstUpd = 0;
    o->iAddCommand(new cssCommandNone(COMMAND_NONE));
    o->iAddCommand(new cssCommandNone(COMMAND_NONE));
    return o;
}

struct OrderShape {
    int32_t priority, op, flow, first;
    std::vector<const cssCommand*> commands;
    bool operator==(const OrderShape&) const = default;
};
OrderShape Shape(const cssOrder& o) {
    OrderShape s{o.iPriority, o.iOrderOp, o.iOrderFlow, o.bFirstUpd, {}};
    for (const cssCommand& c : o.commands) s.commands.push_back(&c);
    return s;
}

struct MissionShape {
    int32_t priority, op, flow, first, source;
    std::vector<const cssOrder*> orders;
    bool operator==(const MissionShape&) const = default;
};
MissionShape Shape(const cssMission& m) {
    MissionShape s{m.iPriority, m.iMissionOp, m.iMissionFlow, m.bFirstUpd, m.iMissionSource, {}};
    for (const cssOrder& o : m.orders) s.orders.push_back(&o);
    return s;
}

// Spoils a saved record in its last entry: cuts the stream short, or gives
// the entry's name (the last one written) a name no table holds.
bool bSpoil(std::string& data, bool cut, const std::string& lastName) {
    if (cut) {
        data.resize(data.size() - 6);
        return true;
    }
    const size_t at = data.rfind(lastName);
    if (at == std::string::npos) return false;
    data.replace(at, lastName.size(), "\"BOGUS\"");
    return true;
}

}  // namespace

TEST(MissionRecords, AnEmptyOrderAndMissionKeepTheirLabelledLines) {
    cssOrder o(ORDER_MOVETO, 3);
    EXPECT_EQ(SavedOrder(0, o), " 1\n  iPriority: 3\n  iOrderOp: 1\n  iOrderFlow: 0\n  bFirstUpd 1\n nbCommand: 0\n");
    cssMission m(MISSION_MOV);
    m.iPriority = 2;
    m.iMissionSource = 1;
    EXPECT_EQ(SavedMission(0, m),
              "1\n iPriority: 2\n  iMissionOp: 1\n  iMissionFlow: 0\n bFirstUpd: 1\n  nbOrders: 0\n iMissionSource: 1\n");
}

TEST(MissionRecords, AMissionWithItsOrdersAndCommandsComesBackAndSavesTheSameInBothForms) {
    for (int flags : {0, int{STREAM_COMPACT}}) {
        cssMission m(MISSION_MOV);
        m.iMissionOp = 4;
        m.iMissionFlow = FLOW_JOIN_HEAD;
        m.bFirstUpd = 0;
        m.iMissionSource = 2;
        m.iAddOrder(MakeOrder(ORDER_MOVETO, 0));
        m.iAddOrder(MakeOrder(ORDER_FACE, 0));
        const std::string data = SavedMission(flags, m);
        cssStream r;
        r.bOpenBuffer(flags, data.data(), data.size(), STREAM_SEPARATORS);
        cssMission back(MISSION_MOV);
        back.vLoad(r);
        ASSERT_FALSE(r.bFailed()) << flags;
        EXPECT_EQ(back.iMissionOp, 4);
        EXPECT_EQ(back.iMissionFlow, FLOW_JOIN_HEAD);
        EXPECT_EQ(back.bFirstUpd, 0);
        EXPECT_EQ(back.iMissionSource, 2);
        ASSERT_EQ(back.orders.size(), 2u);
        EXPECT_EQ(back.orders[1].iType, ORDER_FACE);
        EXPECT_EQ(back.orders[1].iOrderOp, 2);
        EXPECT_EQ(back.orders[1].commands.size(), 2u);
        EXPECT_EQ(SavedMission(flags, back), data) << flags;
    }
}

// A record refused half-way (an unknown name in its second entry, or a
// stream that ends inside it) changes nothing of the order or mission read.
TEST(MissionRecords, ARefusedRecordLeavesTheOrderOrMissionAsItWas) {
    struct Case {
        int flags;
        bool cut;  // cut the stream short; else rename the last entry
    };
    for (const Case& c : {Case{0, false}, Case{0, true}, Case{int{STREAM_COMPACT}, true}}) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " cut " << c.cut);
        // The order: its second command entry is refused.
        cssOrder* source = MakeOrder(ORDER_MOVETO, 0);
        source->iPriority = 7;
        std::string data = SavedOrder(c.flags, *source);
        delete source;
        ASSERT_TRUE(bSpoil(data, c.cut, "\"COMMAND_NONE\""));
        cssOrder order(ORDER_MOVETO, 1);
        order.iAddCommand(new cssCommandNone(COMMAND_NONE));
        const OrderShape before = Shape(order);
        cssStream r;
        r.bOpenBuffer(c.flags, data.data(), data.size(), STREAM_SEPARATORS);
        order.vLoad(r);
        EXPECT_TRUE(r.bFailed());
        EXPECT_TRUE(Shape(order) == before);

        // The mission: its second order entry is refused.
        cssMission full(MISSION_MOV);
        full.iPriority = 5;
        full.iMissionSource = 2;
        full.iAddOrder(MakeOrder(ORDER_MOVETO, 0));
        full.iAddOrder(MakeOrder(ORDER_FACE, 0));
        data = SavedMission(c.flags, full);
        ASSERT_TRUE(bSpoil(data, c.cut, "\"ORDER_FACE\""));
        cssMission mission(MISSION_MOV);
        mission.iAddOrder(MakeOrder(ORDER_MOVETO, 0));
        const MissionShape kept = Shape(mission);
        cssStream m;
        m.bOpenBuffer(c.flags, data.data(), data.size(), STREAM_SEPARATORS);
        mission.vLoad(m);
        EXPECT_TRUE(m.bFailed());
        EXPECT_TRUE(Shape(mission) == kept);
    }
}
