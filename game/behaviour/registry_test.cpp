// The registry of missions, orders and commands, walked row by row: every
// type that has a class is made by its row, saved in a queue in both forms,
// loaded by its own class and saved again byte for byte; every placeholder
// and classless type is listed as such and refused by the loader; and the
// recipes make the classes the rows load.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "game/behaviour/recipes.h"
#include "game/behaviour/recipes_test_support.h"
#include "game/behaviour/registry.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai_pools.h"
#include "game/scene/motion/transformai_registry.h"

namespace {

// Every order a recipe builds, and every mission a plan makes, saved in a
// queue in both forms: each entry comes back as the class that saved it (the
// class the registry's row loads for every command type is the one the
// recipes make), and the queue saves again byte for byte. The orders whose commands cannot
// be saved yet (their classes are placeholders that refuse to be saved) are
// listed as such.
class SavedQueues : public RecipeWorld {
protected:
    // The queue's entries: each mission, order and command by its class and type.
    static std::string Classes(const cssTransformAI& t) {
        std::string out;
        for (const cssMission& m : t.Missions()) {
            out += std::string(typeid(m).name()) + ":" + std::to_string(m.iType) + "[";
            for (const cssOrder& o : m.orders) {
                out += std::string(typeid(o).name()) + ":" + std::to_string(o.iType) + "(";
                for (const cssCommand& c : o.commands)
                    out += std::string(typeid(c).name()) + ":" + std::to_string(c.iType) + " ";
                out += ")";
            }
            out += "]";
        }
        return out;
    }
    static bool bSave(const cssTransformAI& t, bool compact, std::string& out) {
        cssStream s(1 << 14);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        t.vSaveMissions(s);
        if (s.bFailed()) return false;
        out = sStreamWritten(s);
        return true;
    }
    static bool bLoad(cssTransformAI& t, const std::string& data, bool compact) {
        cssStream s(16);
        s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        return t.bLoadMissions(s, true);
    }
    // What the queue of S gives when saved, loaded and saved again; "" when
    // it went round unchanged, "unsaved" when it cannot be saved.
    std::string RoundTrip() {
        std::string failures;
        const std::string classes = Classes(*S);
        for (bool compact : {true, false}) {
            std::string data, again;
            if (!bSave(*S, compact, data)) return "unsaved";
            if (!bLoad(*S, data, compact)) {
                failures += std::string(compact ? " compact" : " text") + " refused: " + pcLastBehaviourReport();
                continue;
            }
            if (Classes(*S) != classes) failures += std::string(compact ? " compact" : " text") + " loaded " + Classes(*S) + " for " + classes;
            if (!bSave(*S, compact, again) || again != data) failures += compact ? " compact saved again differs" : " text saved again differs";
        }
        return failures;
    }
};

// Whether a queued mission holds a command that refuses to be saved (a
// placeholder of a class still to come; the registry lists none).
bool bHoldsPlaceholder(const cssMission& m) {
    for (const cssOrder& o : m.orders)
        for (const cssCommand& c : o.commands)
            if (const CommandRow* r = pCommandRow(c.iType); r && r->eRecord == SavedRecord::Placeholder) return true;
    return false;
}

TEST_F(SavedQueues, EveryOrderLoadsAsTheClassesThatSavedItAndSavesAgainByteForByte) {
    for (int type = 0; type < ORDER_TYPE_COUNT; ++type) {
        // The fast-docking orders are made by their missions (below), not by a recipe.
        if (type == ORDER_FAST_DOCK || type == ORDER_FAST_UNDOCK) continue;
        S->vClearMissions(true);
        auto* m = new cssMission(MISSION_NONE);
        m->iAddOrder(type == ORDER_FREE ? prSharedFreeOrder() : Behaviour_prMakeOrder(type, A, B, {}, S));
        S->iAddMission(m);
        EXPECT_EQ(RoundTrip(), bHoldsPlaceholder(*m) ? "unsaved" : "") << pcOrderName(type);
    }
    S->vClearMissions(true);
}

TEST_F(SavedQueues, EveryMissionLoadsAsTheClassesThatSavedItAndSavesAgainByteForByte) {
    for (int type = 0; type < MISSION_TYPE_COUNT; ++type) {
        S->vClearMissions(true);
        auto* m = type == MISSION_FREE ? prSharedFreeMission() : prNewMission(type, A, B, {}, S);
        S->iAddMission(m);
        const bool placeholder = bHoldsPlaceholder(*m);
        EXPECT_EQ(RoundTrip(), placeholder ? "unsaved" : "") << pcMissionName(type);
    }
    S->vClearMissions(true);
}


// The class of an object as written in the source.
std::string ClassName(const std::type_info& t) {
    int status = 0;
    char* readable = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && readable ? readable : t.name();
    std::free(readable);
    return out;
}

// The faults of one row against its type and its name tables.
template <class Row>
std::string RowFaults(const Row& r, int type, const char* (*name)(int), int (*find)(const char*)) {
    std::string faults;
    if (r.iType != type) faults += " type " + std::to_string(r.iType);
    if (!r.pcName || std::strcmp(r.pcName, name(type)) != 0 || find(r.pcName) != type) faults += " name";
    if (r.iPool < -1 || r.iPool >= POOL_COUNT) faults += " pool " + std::to_string(r.iPool);
    switch (r.eRecord) {
        case SavedRecord::Own:
        case SavedRecord::Shared:
            if (!r.pcClass || !r.pMake) faults += " a class without its class or constructor";
            break;
        case SavedRecord::Placeholder:
            if (!r.pcClass || r.pMake || r.iPool != -1) faults += " a placeholder with a constructor or pool";
            break;
        case SavedRecord::None:
            if (r.pcClass || r.pMake || r.iPool != -1) faults += " no class but a class, constructor or pool";
            break;
    }
    return faults;
}

class RegistryRows : public SavedQueues {
protected:
    // The queue of S: one mission holding one order holding the command.
    void vQueueCommand(cssCommand* c, cssOrder* o) {
        S->vClearMissions(true);
        o->iAddCommand(c);
        auto* m = new cssMission(MISSION_NONE);
        m->iAddOrder(o);
        S->iAddMission(m);
    }
    void vQueueOrder(cssOrder* o) {
        S->vClearMissions(true);
        auto* m = new cssMission(MISSION_NONE);
        m->iAddOrder(o);
        S->iAddMission(m);
    }
    void vQueueMission(cssMission* m) {
        S->vClearMissions(true);
        S->iAddMission(m);
    }
    // The queued entry of the row checked against it, then the queue sent
    // round; "" when all is well. A shared entry must come back as the
    // shared object itself.
    template <class Row, class Entry>
    std::string Checked(const Row& r, Entry* e, const char* cls, Entry* shared, Entry* (RegistryRows::*head)() const) {
        std::string faults;
        if (e->iType != r.iType) faults += " type " + std::to_string(e->iType);
        if (ClassName(typeid(*e)) != cls) faults += " class " + ClassName(typeid(*e));
        faults += RoundTrip();
        if (e == shared && (this->*head)() != shared) faults += " the shared object did not come back";
        return faults;
    }

public:
    // The head mission of S, its first order and that order's first command.
    cssMission* pHead() const { return S->pGetMission(0); }
    cssOrder* pHeadOrder() const { return pHead() ? pHead()->orders.ptr(0) : nullptr; }
    cssCommand* pHeadCommand() const { return pHeadOrder() ? pHeadOrder()->commands.ptr(0) : nullptr; }
};

TEST_F(RegistryRows, EveryRowNamesItsTypeAndTheClassItsRecordNeeds) {
    ASSERT_EQ(&qel::Installed<MissionRegistry>::get(), &Behaviour_rRegistry());
    for (int t = 0; t < COMMAND_TYPE_COUNT; ++t)
        EXPECT_EQ(RowFaults(*pCommandRow(t), t, &pcCommandName, &iFindCommandName), "") << pcCommandName(t);
    for (int t = 0; t < ORDER_TYPE_COUNT; ++t)
        EXPECT_EQ(RowFaults(*pOrderRow(t), t, &pcOrderName, &iFindOrderName), "") << pcOrderName(t);
    for (int t = 0; t < MISSION_TYPE_COUNT; ++t)
        EXPECT_EQ(RowFaults(*pMissionRow(t), t, &pcMissionName, &iFindMissionName), "") << pcMissionName(t);
    EXPECT_EQ(pCommandRow(-1), nullptr);
    EXPECT_EQ(pCommandRow(COMMAND_TYPE_COUNT), nullptr);
    EXPECT_EQ(pOrderRow(ORDER_TYPE_COUNT), nullptr);
    EXPECT_EQ(pMissionRow(MISSION_TYPE_COUNT), nullptr);
}

TEST_F(RegistryRows, ThePlaceholderAndClasslessTypesAreListedAsSuch) {
    std::string placeholders, classless, shared;
    for (int t = 0; t < COMMAND_TYPE_COUNT; ++t) {
        const CommandRow& r = *pCommandRow(t);
        if (r.eRecord == SavedRecord::Placeholder) placeholders += std::string(r.pcName) + " ";
        if (r.eRecord == SavedRecord::None) classless += std::string(r.pcName) + " ";
        if (r.eRecord == SavedRecord::Shared) shared += std::string(r.pcName) + " ";
    }
    for (int t = 0; t < ORDER_TYPE_COUNT; ++t)
        if (pOrderRow(t)->eRecord == SavedRecord::Shared) shared += std::string(pcOrderName(t)) + " ";
    for (int t = 0; t < MISSION_TYPE_COUNT; ++t)
        if (pMissionRow(t)->eRecord == SavedRecord::Shared) shared += std::string(pcMissionName(t)) + " ";
    EXPECT_EQ(placeholders, "");
    // The script camera commands are the interface's: without it they have
    // no class (the interface's own registry test lists them with it).
    EXPECT_EQ(classless, "COMMAND_CAMERA_MOVE COMMAND_CAMERA_SET COMMAND_CAMERA_TRACK COMMAND_CAMERA_ORBIT COMMAND_PARK ");
    EXPECT_EQ(shared, "COMMAND_FREE ORDER_FREE MISSION_FREE ");
}

TEST_F(RegistryRows, EveryTypeWithAClassIsMadeSavedAndLoadedByItsOwnClassInBothForms) {
    for (int t = 0; t < COMMAND_TYPE_COUNT; ++t) {
        const CommandRow& r = *pCommandRow(t);
        if (r.eRecord != SavedRecord::Own && r.eRecord != SavedRecord::Shared) continue;
        // The tow reach is a nav point move inside a tow-to-nav-point order.
        for (int32_t orderType : {int32_t{ORDER_NONE}, int32_t{ORDER_TOW_REACH_NAVPOINT}}) {
            if (orderType != ORDER_NONE && t != COMMAND_TOW_REACH) continue;
            auto* o = new cssOrder(orderType);
            cssCommand* c = r.eRecord == SavedRecord::Shared ? prSharedFreeCommand() : r.pMake(t, iNextCommandId, 0, *o);
            vQueueCommand(c, o);
            const char* cls = orderType == ORDER_TOW_REACH_NAVPOINT ? "cssCommandMoveNavPoint" : r.pcClass;
            EXPECT_EQ(Checked(r, c, cls, prSharedFreeCommand(), &RegistryRows::pHeadCommand), "")
                << r.pcName << " in " << pcOrderName(orderType);
        }
    }
    for (int t = 0; t < ORDER_TYPE_COUNT; ++t) {
        const OrderRow& r = *pOrderRow(t);
        cssOrder* o = r.eRecord == SavedRecord::Shared ? prSharedFreeOrder() : r.pMake(t, 0);
        vQueueOrder(o);
        EXPECT_EQ(Checked(r, o, r.pcClass, prSharedFreeOrder(), &RegistryRows::pHeadOrder), "") << r.pcName;
    }
    for (int t = 0; t < MISSION_TYPE_COUNT; ++t) {
        const MissionRow& r = *pMissionRow(t);
        cssMission* m = r.eRecord == SavedRecord::Shared ? prSharedFreeMission() : r.pMake(t);
        vQueueMission(m);
        EXPECT_EQ(Checked(r, m, r.pcClass, prSharedFreeMission(), &RegistryRows::pHead), "") << r.pcName;
    }
    S->vClearMissions(true);
}

TEST_F(RegistryRows, EveryClassGivesItsObjectsBackToTheRowsPool) {
    // The pools (by index) that hold a block after one object of the row was
    // made and destroyed.
    auto pools = [](auto destroyMade) {
        vCreateItemServers();
        destroyMade();
        std::string held;
        for (int p = 0; p < POOL_COUNT; ++p)
            if (apItemServers[p]->iCount > 0)
                held += std::to_string(p) + "=" + std::to_string(apItemServers[p]->iCount) + " ";
        vDestroyItemServers();
        return held;
    };
    auto expected = [](int32_t pool) {
        return pool < 0 ? std::string() : std::to_string(pool) + "=1 ";
    };
    cssOrder holder(ORDER_NONE);
    for (int t = 0; t < COMMAND_TYPE_COUNT; ++t) {
        const CommandRow& r = *pCommandRow(t);
        if (r.eRecord != SavedRecord::Own) continue;
        // (An attack makes its manoeuvre sub-command, which goes back to its own pool.)
        const std::string held = pools([&] { delete r.pMake(t, iNextCommandId, 0, holder); });
        if (r.iPool < 0)
            EXPECT_EQ(held, "") << r.pcName;
        else
            EXPECT_NE((" " + held).find(" " + expected(r.iPool)), std::string::npos) << r.pcName << ": " << held;
    }
    for (int t = 0; t < ORDER_TYPE_COUNT; ++t) {
        const OrderRow& r = *pOrderRow(t);
        if (r.eRecord != SavedRecord::Own) continue;
        EXPECT_EQ(pools([&] { delete r.pMake(t, 0); }), expected(r.iPool)) << r.pcName;
    }
    for (int t = 0; t < MISSION_TYPE_COUNT; ++t) {
        const MissionRow& r = *pMissionRow(t);
        if (r.eRecord != SavedRecord::Own) continue;
        EXPECT_EQ(pools([&] { delete r.pMake(t); }), expected(r.iPool)) << r.pcName;
    }
}

TEST_F(RegistryRows, TheLoaderRefusesAPlaceholderOrClasslessCommandAndLeavesTheQueueAsItWas) {
    vQueueCommand(new cssCommandNone(), new cssOrder(ORDER_NONE));
    const std::string classes = Classes(*S);
    for (bool compact : {true, false}) {
        std::string data;
        ASSERT_TRUE(bSave(*S, compact, data));
        // The name decides on loading (the number only warns).
        const size_t at = data.find("COMMAND_NONE");
        ASSERT_NE(at, std::string::npos);
        for (int t = 0; t < COMMAND_TYPE_COUNT; ++t) {
            const CommandRow& r = *pCommandRow(t);
            if (r.eRecord != SavedRecord::Placeholder && r.eRecord != SavedRecord::None) continue;
            std::string edited = data;
            edited.replace(at, std::strlen("COMMAND_NONE"), r.pcName);
            EXPECT_FALSE(bLoad(*S, edited, compact)) << r.pcName;
            EXPECT_NE(std::string(pcLastBehaviourReport()).find(std::string(r.pcName) + " has no command class"),
                      std::string::npos)
                << pcLastBehaviourReport();
            EXPECT_EQ(Classes(*S), classes) << r.pcName;
        }
    }
    S->vClearMissions(true);
}

TEST_F(RegistryRows, APendingCommandNamesItsRowsClassAndRefusesToBeSaved) {
    for (int t = 0; t < COMMAND_TYPE_COUNT; ++t) {
        const CommandRow& r = *pCommandRow(t);
        if (r.eRecord != SavedRecord::Placeholder) continue;
        auto* p = new cssCommandPending(t);
        EXPECT_STREQ(p->pcClass, r.pcClass);
        vQueueCommand(p, new cssOrder(ORDER_NONE));
        EXPECT_EQ(RoundTrip(), "unsaved") << r.pcName;
        EXPECT_NE(std::string(pcLastBehaviourReport()).find(r.pcClass), std::string::npos) << pcLastBehaviourReport();
    }
    S->vClearMissions(true);
}

// The recipes and the loader agree: every command a recipe makes is of the
// class its row's constructor makes for it (a pending one names its row's
// class).
TEST_F(RegistryRows, EveryRecipeMakesTheClassItsRowLoads) {
    for (int type = 0; type < ORDER_TYPE_COUNT; ++type) {
        if (type == ORDER_FAST_DOCK || type == ORDER_FAST_UNDOCK) continue;
        cssOrder* o = type == ORDER_FREE ? prSharedFreeOrder() : Behaviour_prMakeOrder(type, A, B, {}, S);
        for (const cssCommand& c : o->commands) {
            const CommandRow& r = *pCommandRow(c.iType);
            if (const auto* p = dynamic_cast<const cssCommandPending*>(&c)) {
                EXPECT_STREQ(p->pcClass, r.pcClass) << pcOrderName(type) << " " << r.pcName;
                continue;
            }
            ASSERT_NE(r.pMake, nullptr) << pcOrderName(type) << " " << r.pcName;
            cssCommand* loaded = r.pMake(c.iType, iNextCommandId, 0, *o);
            EXPECT_EQ(ClassName(typeid(c)), ClassName(typeid(*loaded))) << pcOrderName(type) << " " << r.pcName;
            delete loaded;
        }
        vDestroyEntry(o);
    }
}

}  // namespace
