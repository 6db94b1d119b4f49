// The world body list: levels and their order, the re-levelling of
// followers, the frozen world, the passes with bodies made and destroyed
// inside them, the fast mode's sort and cap, and the flush of destroyed
// objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/starfield.h"
#include "game/foundation/reference.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/battle.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldservices.h"

namespace {

// A body that notes its moves and alias steps in one shared trace, and may
// run a deed inside its move.
struct Probe : cssBodyTransform {
    explicit Probe(std::vector<Probe*>* trace, int kind = TRANSFORMTYPE_BODYTRANSFORM, int level = -1)
        : cssBodyTransform(-1, 1), pTrace(trace) {
        iTransformType = kind;
        iListLevel = level;
    }
    void vUpdate(float dt, D3DMATRIX*) override {
        ++iMoves;
        fLastStep = dt;
        if (pTrace) pTrace->push_back(this);
        if (deed) std::exchange(deed, nullptr)();
    }
    std::vector<Probe*>* pTrace;
    std::function<void()> deed;
    int iMoves = 0;
    float fLastStep = 0.0f;
    ~Probe() override { ++iDeleted; }
    static inline int iDeleted = 0;
};

// Gives the body a mission whose first command is the one given.
void vGiveFirstCommand(cssBodyTransform* body, cssCommand* c) {
    auto* m = new cssMission(MISSION_CAMERA_MOVE);
    auto* o = new cssOrder(ORDER_CAMERA_MOVE);
    o->iAddCommand(c);
    m->iAddOrder(o);
    body->iAddMission(m);
}

// Gives the body a first command that refers to the leader (a plain
// command, whatever the behaviour has installed for the type).
void vFollow(cssBodyTransform* body, cssBodyTransform* leader) {
    auto* c = new cssCommandStandin(COMMAND_FOLLOW);
    c->vTakePushed(0, leader, body);
    vGiveFirstCommand(body, c);
    ASSERT_TRUE(body->Missions().front().orders.front().commands.front().bRefersTo(leader));
}

// A world list for one test: installed as the world's, every test body made
// in the test goes into it; the settings and world state come back after.
struct BodyList : ::testing::Test {
    BodyList() {
        World_vCreateBodyList();
        list = g_pBodyList;
    }
    ~BodyList() override {
        for (Probe* p : made)
            if (!p->bDestroyed) p->bDestroy(true);
        iFlushDeferredDeletes();
        World_vDestroyBodyList();
        g_Settings.Debug = savedDebug;
        bWorldFrozen = 0;
        fTimeFactor = 1.0f;
    }
    // The body is linked at the level it is made with.
    Probe* pMake(int kind = TRANSFORMTYPE_BODYTRANSFORM, int level = -1) {
        auto* p = new Probe(&trace, kind, -1);
        if (level != -1) {
            // Made at level -1; the list then moves it as the loader would.
            list->iRemove(p);
            p->iListLevel = level;
            list->iAdd(p);
        }
        made.push_back(p);
        return p;
    }
    // The live bodies along the chain.
    std::vector<cssBodyTransform*> Order() {
        std::vector<cssBodyTransform*> out;
        for (cssBodyTransform* b; (b = list->pGetNth(static_cast<int>(out.size())));) out.push_back(b);
        return out;
    }
    int iEntries() {
        int n = 0;
        for (cssNode* node = list->pStart(); node; node = node->pNext) ++n;
        return n;
    }
    DebugSettings savedDebug = g_Settings.Debug;
    cssBodyList* list = nullptr;
    std::vector<Probe*> trace;
    std::vector<Probe*> made;
};

TEST_F(BodyList, LevelsOrderTheChainAndNewestComeFirstInALevel) {
    Probe* zero = pMake(TRANSFORMTYPE_BODYTRANSFORM, 0);
    Probe* three = pMake(TRANSFORMTYPE_BODYTRANSFORM, 3);
    Probe* unplaced = pMake();
    Probe* zero2 = pMake(TRANSFORMTYPE_BODYTRANSFORM, 0);
    Probe* deep = pMake(TRANSFORMTYPE_BODYTRANSFORM, 40);
    Probe* unplaced2 = pMake();
    EXPECT_EQ(Order(), (std::vector<cssBodyTransform*>{unplaced2, unplaced, zero2, zero, three, deep}));
    EXPECT_EQ(list->iCount(), 6);
    EXPECT_EQ(deep->iListLevel, 40);
    // Past the last body there is none.
    EXPECT_EQ(list->iGetNth(6), -1);
    EXPECT_EQ(g_iGetNthIndex, 6);
    EXPECT_EQ(list->iGetNth(-1), -1);
    EXPECT_EQ(list->iGetNth(0), reinterpret_cast<intptr_t>(unplaced2));
    // Null bodies are refused.
    EXPECT_EQ(list->iAdd(nullptr), -1);
    EXPECT_EQ(list->iRemove(nullptr), -1);
}

TEST_F(BodyList, RemovalMarksUntilThePurgeAndWantsTheRecordedLevel) {
    Probe* a = pMake(TRANSFORMTYPE_BODYTRANSFORM, 2);
    Probe* b = pMake(TRANSFORMTYPE_BODYTRANSFORM, 2);
    list->vPurge();
    const int entries = iEntries();
    ASSERT_EQ(entries, cssBodyList::kHeads + 2);
    // A level changed behind the list's back: the body is not found.
    b->iListLevel = 5;
    list->iRemove(b);
    EXPECT_EQ(list->iCount(), 2);
    b->iListLevel = 2;
    list->iRemove(b);
    EXPECT_EQ(list->iCount(), 1);
    EXPECT_EQ(Order(), (std::vector<cssBodyTransform*>{a}));
    EXPECT_EQ(iEntries(), entries);
    list->vPurge();
    EXPECT_EQ(iEntries(), entries - 1);
    // Again: nothing left to remove.
    list->iRemove(b);
    EXPECT_EQ(list->iCount(), 1);
    list->iAdd(b);
}

// Removal goes through the list's index of the bodies' newest entries; it
// must take the entry the walk of the level would: the first one.
TEST_F(BodyList, RemovalTakesTheFirstEntryAfterDoubleLinksMovesAndRelinks) {
    using Bodies = std::vector<cssBodyTransform*>;
    Probe* a = pMake(TRANSFORMTYPE_BODYTRANSFORM, 1);
    Probe* b = pMake(TRANSFORMTYPE_BODYTRANSFORM, 1);
    // Linked twice in its level: the newest entry goes first, then the older.
    list->iAdd(a);
    EXPECT_EQ(Order(), (Bodies{a, b, a}));
    list->iRemove(a);
    EXPECT_EQ(Order(), (Bodies{b, a}));
    list->vPurge();
    list->iRemove(a);
    EXPECT_EQ(Order(), (Bodies{b}));
    EXPECT_EQ(list->iCount(), 1);
    // Moved to another level: its entry there goes.
    list->iMove(b, 4);
    list->vPurge();
    list->iRemove(b);
    EXPECT_EQ(Order(), Bodies{});
    EXPECT_EQ(list->iCount(), 0);
    // Relinked as a loaded world is: each comes out of its new entry.
    Probe* c = pMake(TRANSFORMTYPE_BODYTRANSFORM, 0);
    list->iAdd(a);
    list->iAdd(b);
    cssBodyTransform* saved[] = {c, a, b};
    list->vRelink(saved, 3);
    list->vPurge();
    EXPECT_EQ(Order(), (Bodies{c, a, b}));
    list->iRemove(a);
    list->vPurge();
    list->iRemove(c);
    EXPECT_EQ(Order(), (Bodies{b}));
    EXPECT_EQ(list->iCount(), 1);
    EXPECT_EQ(iEntries(), cssBodyList::kHeads + 2);
}

TEST_F(BodyList, AttachToLevel31KeepsTheFieldAndUsesList31) {
    Probe* parent = pMake(TRANSFORMTYPE_BODYTRANSFORM, 31);
    Probe* other31 = pMake(TRANSFORMTYPE_BODYTRANSFORM, 31);
    Probe* body = pMake();
    list->iAttach(body, parent);
    EXPECT_EQ(body->iListLevel, 32);
    EXPECT_EQ(Order(), (std::vector<cssBodyTransform*>{body, other31, parent}));
    EXPECT_EQ(list->iCount(), 3);
    // Without a parent, to its own level, or a world transform: nothing.
    list->iAttach(body, nullptr);
    list->iMove(body, 32);
    Probe* world = pMake(TRANSFORMTYPE_WORLDTRANSFORM);
    list->iMove(world, 4);
    EXPECT_EQ(world->iListLevel, -1);
    EXPECT_EQ(body->iListLevel, 32);
    // The attached body still leaves the list when deleted.
    body->bDestroy(true);
    iFlushDeferredDeletes();
    EXPECT_EQ(list->iCount(), 3);
    EXPECT_EQ(Order(), (std::vector<cssBodyTransform*>{world, other31, parent}));
    made.erase(std::find(made.begin(), made.end(), body));
}

TEST_F(BodyList, RelevellingFollowsTheFirstCommandsDown) {
    // Q, then P follows Q, R follows P, S follows R.
    Probe* q = pMake(TRANSFORMTYPE_BODYTRANSFORM, 4);
    Probe* p = pMake();
    Probe* r = pMake();
    Probe* s = pMake();
    Probe* free = pMake();
    vFollow(r, p);
    vFollow(s, r);
    list->iAttach(p, q);
    EXPECT_EQ(p->iListLevel, 5);
    EXPECT_EQ(r->iListLevel, 6);
    EXPECT_EQ(s->iListLevel, 7);
    EXPECT_EQ(free->iListLevel, -1);
    EXPECT_EQ(Order(), (std::vector<cssBodyTransform*>{free, q, p, r, s}));
    EXPECT_EQ(list->iCount(), 5);
    // Moving P back to the top takes its followers along.
    list->iMove(p, 0);
    EXPECT_EQ(r->iListLevel, 1);
    EXPECT_EQ(s->iListLevel, 2);
    EXPECT_EQ(Order(), (std::vector<cssBodyTransform*>{free, p, r, s, q}));
}

TEST_F(BodyList, FollowersInARingEnd) {
    // A follows B and B follows A: attaching A re-levels B, which stops at A.
    Probe* a = pMake();
    Probe* b = pMake();
    vFollow(a, b);
    vFollow(b, a);
    list->iAttach(a, b);
    EXPECT_EQ(a->iListLevel, 0);
    EXPECT_EQ(b->iListLevel, 1);
    // A chain: C follows P, D follows C. Moving P re-levels C, then D.
    Probe* p = pMake(TRANSFORMTYPE_BODYTRANSFORM, 2);
    Probe* c = pMake();
    Probe* d = pMake();
    vFollow(c, p);
    vFollow(d, c);
    list->iMove(p, 3);
    EXPECT_EQ(c->iListLevel, 4);
    EXPECT_EQ(d->iListLevel, 5);
    // A ring away from the origin: X follows Y and Y follows X; re-levelling
    // the bodies attached to X (origin P) moves Y under X and stops at X.
    Probe* x = pMake(TRANSFORMTYPE_BODYTRANSFORM, 6);
    Probe* y = pMake();
    vFollow(x, y);
    vFollow(y, x);
    list->vRelevelAttached(x, p);
    EXPECT_EQ(x->iListLevel, 6);
    EXPECT_EQ(y->iListLevel, 7);
    EXPECT_EQ(list->iCount(), 7);
}

// A command that follows two leaders at once, as an attack on a list of
// targets refers to each of them.
struct FollowsTwo : cssCommandStandin {
    const cssWorldTransform* pFirst;
    const cssWorldTransform* pSecond;
    FollowsTwo(const cssWorldTransform* first, const cssWorldTransform* second)
        : cssCommandStandin(COMMAND_FOLLOW), pFirst(first), pSecond(second) {}
    bool bRefersTo(const cssWorldTransform* object) const override {
        return object && (object == pFirst || object == pSecond);
    }
};

// A ladder of followers, each following the two before it (as ships in a
// battle attack lists of targets that follow others in turn): the number of
// chains from the top doubles every two rungs. Re-levelling walks each body
// a bounded number of times and leaves every rung one level below the
// deeper of its two leaders; a walk along every chain would not end.
TEST_F(BodyList, FollowersOfSeveralLeadersAreWalkedOnce) {
    constexpr int kRungs = 80;
    Probe* top = pMake(TRANSFORMTYPE_BODYTRANSFORM, 1);
    std::vector<Probe*> rungs{top, pMake()};
    vFollow(rungs[1], top);
    for (int k = 2; k < kRungs; ++k) {
        Probe* body = pMake();
        vGiveFirstCommand(body, new FollowsTwo(rungs[static_cast<size_t>(k - 1)], rungs[static_cast<size_t>(k - 2)]));
        rungs.push_back(body);
    }
    list->iMove(top, 2);
    for (int k = 0; k < kRungs; ++k) EXPECT_EQ(rungs[static_cast<size_t>(k)]->iListLevel, 2 + k) << "rung " << k;
    EXPECT_EQ(list->iCount(), kRungs);
}

// A follower whose every reference test is counted: the re-levelling's
// walks ask each body's first command once per entry they pass.
struct CountedFollow : cssCommandStandin {
    const cssWorldTransform* pLeader;
    explicit CountedFollow(const cssWorldTransform* leader) : cssCommandStandin(COMMAND_FOLLOW), pLeader(leader) {}
    bool bRefersTo(const cssWorldTransform* object) const override {
        ++iAsked;
        return object && object == pLeader;
    }
    static inline long iAsked = 0;
};

// Bodies that keep themselves one level below a reference their first
// command does not name (an orbit under another first command checks its
// level every tick), in a cycle with followers that the re-levelling does
// see: no levels satisfy them all. Each tick every checker attaches again
// when its level is off. The levels climb to the last list and stop there;
// from then on no tick moves a body or walks the chain.
TEST_F(BodyList, LevelChecksInACycleSettleInTheLastList) {
    struct Case {
        const char* name;
        int iBodies;
        std::vector<std::pair<int, int>> follows;  // (body, leader) by first command
        std::vector<std::pair<int, int>> checks;   // (body, reference) by a level check
    };
    const Case cases[] = {
        // E checks G; G follows F; F follows E.
        {"one check", 3, {{1, 2}, {2, 0}}, {{0, 1}}},
        // E checks G, M checks F; G follows M; F follows E.
        {"two checks", 4, {{1, 2}, {3, 0}}, {{0, 1}, {2, 3}}},
        // Two checkers that only check each other.
        {"checks only", 2, {}, {{0, 1}, {1, 0}}},
    };
    constexpr int kTicks = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Probe*> bodies;
        for (int i = 0; i < c.iBodies; ++i) bodies.push_back(pMake());
        for (auto [body, leader] : c.follows)
            vGiveFirstCommand(bodies[static_cast<size_t>(body)], new CountedFollow(bodies[static_cast<size_t>(leader)]));
        const int entriesBefore = iEntries();
        int entriesAtHalf = 0;
        long askedAtHalf = 0;
        for (int tick = 0; tick < kTicks; ++tick) {
            if (tick == kTicks / 2) {
                entriesAtHalf = iEntries();
                askedAtHalf = CountedFollow::iAsked;
            }
            for (auto [body, ref] : c.checks) {
                Probe* b = bodies[static_cast<size_t>(body)];
                Probe* r = bodies[static_cast<size_t>(ref)];
                if (b->iListLevel != r->iListLevel + 1) list->iAttach(b, r);
            }
        }
        // Every move links one node (nothing is purged here): a few per
        // level up to the last list, none once there.
        EXPECT_LT(entriesAtHalf - entriesBefore, 4 * cssBodyList::kLevelHeads);
        EXPECT_EQ(iEntries(), entriesAtHalf);
        EXPECT_EQ(CountedFollow::iAsked, askedAtHalf);
        for (Probe* b : bodies) EXPECT_LT(b->iListLevel, 2 * cssBodyList::kLevelHeads);
        list->vPurge();
        for (Probe* b : bodies) b->vClearMissions(true);
    }
    EXPECT_EQ(list->iCount(), 9);
}

// An attack on a list of targets: the command refers to each of them.
struct AttacksAll : cssCommandStandin {
    std::vector<const cssWorldTransform*> targets;
    explicit AttacksAll(std::vector<const cssWorldTransform*> all)
        : cssCommandStandin(COMMAND_ATTACK), targets(std::move(all)) {}
    bool bRefersTo(const cssWorldTransform* object) const override {
        ++iAsked;
        return object && std::find(targets.begin(), targets.end(), object) != targets.end();
    }
    static inline long iAsked = 0;
};

// Formations in a battle: each formation's first command attacks the
// members of every other formation, and each member keeps its place in its
// formation under a first command that refers to nothing (a defend), so
// that only its own level check, once a tick, ties it to its formation.
// A member's attach moves the formations attacking it, which puts the other
// formations' members off their formations in turn: the checks would chase
// each other round every tick. Within a tick the re-levelling moves each
// formation only deeper than it already put it, never a formation that a
// member's attach has named in that tick: the checks settle in a tick or
// two. Now and then a formation is put back near the top by hand (as a
// formation that docks would be) and they settle again.
TEST_F(BodyList, LevelChecksOfFormationsInABattleSettleInATickOrTwo) {
    constexpr int kFormations = 4;
    constexpr int kMembers = 8;
    constexpr int kTicks = 300;
    std::vector<Probe*> formations;
    std::vector<std::vector<Probe*>> members(kFormations);
    for (int f = 0; f < kFormations; ++f) {
        formations.push_back(pMake(TRANSFORMTYPE_FORMATION, 0));
        for (int m = 0; m < kMembers; ++m) {
            Probe* member = pMake(TRANSFORMTYPE_SHIP);
            vGiveFirstCommand(member, new cssCommandStandin(COMMAND_DEFEND));
            members[static_cast<size_t>(f)].push_back(member);
        }
    }
    for (int f = 0; f < kFormations; ++f) {
        std::vector<const cssWorldTransform*> enemies;
        for (int g = 0; g < kFormations; ++g)
            if (g != f) enemies.insert(enemies.end(), members[static_cast<size_t>(g)].begin(), members[static_cast<size_t>(g)].end());
        vGiveFirstCommand(formations[static_cast<size_t>(f)], new AttacksAll(enemies));
    }
    constexpr int kKnockEvery = 50;
    int lastKnock = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        if (tick % kKnockEvery == kKnockEvery / 2) {
            list->iMove(formations[static_cast<size_t>(tick / kKnockEvery % kFormations)], 0);
            lastKnock = tick;
        }
        const int entriesBefore = iEntries();
        const long askedBefore = AttacksAll::iAsked;
        int attaches = 0;
        list->vOpenTickRound();
        for (int f = 0; f < kFormations; ++f) {
            Probe* formation = formations[static_cast<size_t>(f)];
            for (Probe* member : members[static_cast<size_t>(f)]) {
                const int level = member->iListLevel;
                if (level == formation->iListLevel + 1) continue;
                list->iAttach(member, formation);
                if (member->iListLevel != level) ++attaches;
            }
        }
        list->vCloseTickRound();
        // Each move links one node and marks the old one, which stays until
        // the purge.
        const int releveled = iEntries() - entriesBefore - attaches;
        list->vPurge();
        // Every formation at most once for each other formation's members.
        EXPECT_LE(releveled, kFormations * (kFormations - 1)) << "tick " << tick;
        // Settled: no move, and no walk asks a formation's attack anything.
        if (tick >= lastKnock + 2) {
            EXPECT_EQ(attaches + releveled, 0) << "tick " << tick;
            EXPECT_EQ(AttacksAll::iAsked, askedBefore) << "tick " << tick;
        }
    }
    // Every member ends after its formation.
    const std::vector<cssBodyTransform*> order = Order();
    auto at = [&order](const cssBodyTransform* b) { return std::find(order.begin(), order.end(), b) - order.begin(); };
    for (int f = 0; f < kFormations; ++f)
        for (Probe* member : members[static_cast<size_t>(f)])
            EXPECT_GT(at(member), at(formations[static_cast<size_t>(f)])) << "formation " << f;
}

// In a tick: R attaches to P, then P's leader Q goes deeper. When R's first
// command refers to P the re-levelling carries R along with P, and P follows
// Q as ever; when it does not (a level check of a later command) P keeps the
// place R's attach measured from until the tick ends. Outside a tick no
// parent is kept.
TEST_F(BodyList, AnAttachTheRelevellingCannotSeeKeepsItsParentForTheTick) {
    struct Case {
        const char* name;
        bool bFollowsParent;
        bool bInTick;
        int iParentLevel;  // P's level after Q went to level 5
    };
    const Case cases[] = {
        {"follower", true, true, 6},
        {"level check", false, true, 1},
        {"level check outside a tick", false, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* q = pMake(TRANSFORMTYPE_BODYTRANSFORM, 0);
        Probe* p = pMake(TRANSFORMTYPE_BODYTRANSFORM, 1);
        Probe* r = pMake();
        vFollow(p, q);
        if (c.bFollowsParent)
            vFollow(r, p);
        else
            vGiveFirstCommand(r, new cssCommandStandin(COMMAND_DEFEND));
        if (c.bInTick) list->vOpenTickRound();
        list->iAttach(r, p);
        EXPECT_EQ(r->iListLevel, 2);
        list->iMove(q, 5);
        EXPECT_EQ(p->iListLevel, c.iParentLevel);
        EXPECT_EQ(r->iListLevel, c.bFollowsParent ? 7 : 2);
        list->vCloseTickRound();
        // The next tick's round starts afresh: the check puts R after P.
        list->vOpenTickRound();
        list->iMove(q, 6);
        list->iAttach(r, p);
        list->vCloseTickRound();
        EXPECT_EQ(p->iListLevel, 7);
        EXPECT_EQ(r->iListLevel, 8);
        for (Probe* b : {q, p, r}) b->vClearMissions(true);
    }
}

TEST_F(BodyList, FastModeStopsTheLevelBookkeeping) {
    g_Settings.Debug.fast_update_list = 1;
    Probe* parent = pMake(TRANSFORMTYPE_BODYTRANSFORM, 3);
    Probe* body = pMake();
    list->iAttach(body, parent);
    list->iMove(body, 7);
    EXPECT_EQ(body->iListLevel, -1);
    // The behaviour's answers go to the list too.
    World_rBodyList().vAttach(body, parent);
    EXPECT_EQ(body->iListLevel, -1);
    g_Settings.Debug.fast_update_list = 0;
    World_rBodyList().vAttach(body, parent);
    EXPECT_EQ(body->iListLevel, 4);
    EXPECT_EQ(Order(), (std::vector<cssBodyTransform*>{parent, body}));
    World_rBodyList().vMove(body, -1);
    EXPECT_EQ(Order(), (std::vector<cssBodyTransform*>{body, parent}));
}

TEST_F(BodyList, PassesSplitEffectsAndFrozenWorldMovesOnlySnappedBodies) {
    Probe* ship = pMake(TRANSFORMTYPE_SHIP);
    Probe* beam = pMake(TRANSFORMTYPE_BEAM);
    Probe* impact = pMake(TRANSFORMTYPE_IMPACT);
    Probe* scanner = pMake(TRANSFORMTYPE_SCANNER);
    fTimeFactor = 0.5f;
    list->vUpdPassA();
    EXPECT_EQ(trace, (std::vector<Probe*>{scanner, ship}));
    EXPECT_EQ(ship->fLastStep, 0.5f);
    trace.clear();
    list->vUpdPassB();
    EXPECT_EQ(trace, (std::vector<Probe*>{impact, beam}));
    trace.clear();

    bWorldFrozen = 1;
    Probe* docked = pMake(TRANSFORMTYPE_SHIP);
    docked->iAddMission(new cssMission(MISSION_BELONG_POSsnap_FACEsnap));
    Probe* escort = pMake(TRANSFORMTYPE_SHIP);
    escort->iAddMission(new cssMission(MISSION_ESCORT));
    escort->iAddMission(new cssMission(MISSION_BELONG_POSsnap_FACEsnap));
    Probe* zone = pMake(TRANSFORMTYPE_ZONE);
    Probe* nav = pMake(41);
    Probe* deadDocked = pMake(TRANSFORMTYPE_SHIP);
    deadDocked->iAddMission(new cssMission(MISSION_BELONG_POSsnap_FACEno));
    deadDocked->iRefCount = 1;  // held: destroyed but not deleted yet
    deadDocked->bDestroy(false);
    list->vUpdPassA();
    EXPECT_EQ(trace, (std::vector<Probe*>{nav, zone, escort, docked}));
    trace.clear();
    list->vUpdPassB();
    EXPECT_TRUE(trace.empty());
    deadDocked->vReleaseRefDebug();  // its last holder lets go: queued for deletion
}

TEST_F(BodyList, BodiesMadeAndDestroyedInsideAPass) {
    Probe* a = pMake();
    Probe* b = pMake();
    Probe* c = pMake();
    const int deletedBefore = Probe::iDeleted;
    // c (first) destroys b, which is still moved this pass (it is deleted at
    // the next flush); b makes a new body (linked before the walk's place:
    // not moved in this pass) and moves itself down to level 3, ahead of the
    // walk, where the same pass does not move it again.
    Probe* fresh = nullptr;
    c->deed = [&] { b->bDestroy(true); };
    b->deed = [&] {
        fresh = pMake();
        list->iMove(b, 3);
    };
    list->vUpdPassA();
    EXPECT_EQ(trace, (std::vector<Probe*>{c, b, a}));
    EXPECT_EQ(list->iCount(), 4);
    trace.clear();
    list->vUpdPassA();
    EXPECT_EQ(trace, (std::vector<Probe*>{fresh, c, a, b}));
    EXPECT_EQ(Probe::iDeleted, deletedBefore);
    vFlushDestroyedObjects();
    EXPECT_EQ(Probe::iDeleted, deletedBefore + 1);
    EXPECT_EQ(list->iCount(), 3);
    vFlushDestroyedObjects();
    EXPECT_EQ(Probe::iDeleted, deletedBefore + 1);
    made.erase(std::find(made.begin(), made.end(), b));
    // A pass after the flush meets only the bodies left, in the chain's order
    // (the passes keep the chain's entries from walk to walk).
    trace.clear();
    list->vUpdPassA();
    EXPECT_EQ(trace, (std::vector<Probe*>{fresh, c, a}));
    // The second motion pass purges the marks.
    list->vUpdPassB();
    EXPECT_EQ(iEntries(), cssBodyList::kHeads + 3);
    // A body added and one removed between two passes.
    Probe* late = pMake();
    list->iRemove(c);
    trace.clear();
    list->vUpdPassA();
    EXPECT_EQ(trace, (std::vector<Probe*>{late, fresh, a}));
    list->iAdd(c);
}

// A body re-linked at a deeper level inside a pass (by itself or by
// another, before or after its own turn) is moved once in that pass, and
// once again in the next.
TEST_F(BodyList, ABodyMovedDeeperInsideAPassMovesOnceInIt) {
    struct Case {
        const char* name;
        int iMover;  // the body whose move re-levels (0 a, 1 b, 2 c)
        int iMoved;
    };
    const Case cases[] = {
        {"itself after its move", 1, 1},
        {"by another before its move", 2, 0},
        {"by another after its move", 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        trace.clear();
        Probe* a = pMake();
        Probe* b = pMake();
        Probe* c = pMake();
        Probe* bodies[] = {a, b, c};
        Probe* moved = bodies[k.iMoved];
        bodies[k.iMover]->deed = [&] { list->iMove(moved, 3); };
        list->vUpdPassA();
        EXPECT_EQ(a->iMoves, 1);
        EXPECT_EQ(b->iMoves, 1);
        EXPECT_EQ(c->iMoves, 1);
        EXPECT_EQ(moved->iListLevel, 3);
        list->vUpdPassA();
        EXPECT_EQ(trace.size(), 6u);
        for (Probe* p : bodies) {
            EXPECT_EQ(p->iMoves, 2);
            p->bDestroy(true);
        }
        vFlushDestroyedObjects();
        for (Probe* p : bodies) made.erase(std::find(made.begin(), made.end(), p));
    }
}

TEST_F(BodyList, FastModeSortsByUpdateClassAndCapsTheArray) {
    g_Settings.Debug.fast_update_list = 1;
    Probe* other = pMake(TRANSFORMTYPE_MINE);
    Probe* script = pMake(TRANSFORMTYPE_SCRIPT);
    Probe* formation = pMake(TRANSFORMTYPE_FORMATION);
    Probe* planet = pMake(17);
    Probe* fog = pMake(TRANSFORMTYPE_FOG);
    Probe* stars = pMake(TRANSFORMTYPE_STARFIELD);
    Probe* zone = pMake(TRANSFORMTYPE_ZONE);
    Probe* sat = pMake(TRANSFORMTYPE_SATELLITE);
    list->vSortBodies();
    ASSERT_EQ(list->iSortedCount(), 6);
    EXPECT_EQ(list->iLeftOutCount(), 0);
    std::vector<int> classes;
    for (int i = 0; i < list->iSortedCount(); ++i) classes.push_back(iBodyUpdateClass(list->pSorted()[i]));
    EXPECT_EQ(classes, (std::vector<int>{1, 2, 3, 8, 10, 10}));
    EXPECT_EQ(list->pSorted()[0], planet);
    EXPECT_EQ(list->pSorted()[1], sat);
    EXPECT_EQ(list->pSorted()[2], formation);
    EXPECT_EQ(list->pSorted()[3], script);
    (void)other;
    (void)fog;
    (void)stars;
    bWorldFrozen = 1;
    list->vUpdMotionSorted();
    EXPECT_EQ(trace, (std::vector<Probe*>{zone}));
    bWorldFrozen = 0;
    trace.clear();

    // 16001 live bodies: the oldest (last along the chain) is left out.
    for (int i = list->iCount(); i < cssBodyList::kMaxSorted + 1 + 2; ++i) pMake();
    ASSERT_EQ(list->iCount(), cssBodyList::kMaxSorted + 3);
    list->vSortBodies();
    EXPECT_EQ(list->iSortedCount(), cssBodyList::kMaxSorted);
    EXPECT_EQ(list->iLeftOutCount(), 1);
    list->vUpdMotionSorted();
    EXPECT_EQ(static_cast<int>(trace.size()), cssBodyList::kMaxSorted);
    EXPECT_EQ(other->iMoves, 0);
    EXPECT_EQ(planet->iMoves, 1);
}

// The sort as its rules read, recursive: small ranges by moving the first
// greatest entry to the end, larger ones partitioned about their middle
// entry, then each part on its own.
void vReferenceSort(std::vector<int*>& a, int lo, int hi, int (*cmp)(const void*, const void*)) {
    if (hi - lo + 1 < 2) return;
    if (hi - lo + 1 <= 8) {
        for (int end = hi; end > lo; --end) {
            int max = lo;
            for (int i = lo + 1; i <= end; ++i)
                if (cmp(a[i], a[max]) > 0) max = i;
            std::swap(a[max], a[end]);
        }
        return;
    }
    std::swap(a[lo], a[lo + (hi - lo + 1) / 2]);
    int i = lo, j = hi + 1;
    for (;;) {
        for (++i; i <= hi && cmp(a[i], a[lo]) <= 0; ++i) {
        }
        for (--j; j > lo && cmp(a[j], a[lo]) >= 0; --j) {
        }
        if (j < i) break;
        std::swap(a[i], a[j]);
    }
    std::swap(a[lo], a[j]);
    vReferenceSort(a, lo, j - 1, cmp);
    vReferenceSort(a, i, hi, cmp);
}

int iCompareInts(const void* x, const void* y) {
    const int a = *static_cast<const int*>(x), b = *static_cast<const int*>(y);
    return a > b ? 1 : (a < b ? -1 : 0);
}

TEST(SortPointers, MatchesItsRulesOnRandomArrays) {
    struct Case {
        int count;
        int keys;  // distinct key values
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {8, 3}, {9, 3}, {10, 10}, {17, 2},
                          {100, 1}, {100, 4}, {257, 10}, {1000, 1000}, {5000, 3}, {16000, 10}};
    std::mt19937 random(1234);
    for (const Case& c : cases) {
        for (int round = 0; round < 4; ++round) {
            std::vector<int> keys(static_cast<size_t>(c.count));
            for (int& k : keys) k = static_cast<int>(random() % static_cast<unsigned>(c.keys));
            std::vector<int*> sorted, expected;
            for (int& k : keys) sorted.push_back(&k);
            expected = sorted;
            SortPointers(reinterpret_cast<void**>(sorted.data()), c.count, iCompareInts);
            vReferenceSort(expected, 0, c.count - 1, iCompareInts);
            ASSERT_EQ(sorted, expected) << c.count << " entries, " << c.keys << " keys";
            EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](int* x, int* y) { return *x < *y; }));
        }
    }
    // Already sorted and reversed inputs of every small size.
    for (int n = 0; n < 40; ++n) {
        std::vector<int> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = (i % 2 == 0) ? n - i : i / 3;
        std::vector<int*> sorted, expected;
        for (int& k : keys) sorted.push_back(&k);
        expected = sorted;
        SortPointers(reinterpret_cast<void**>(sorted.data()), n, iCompareInts);
        vReferenceSort(expected, 0, n - 1, iCompareInts);
        ASSERT_EQ(sorted, expected) << n;
    }
}

TEST(SortPointers, EqualKeysAreNotKeptInOrder) {
    // The sort is not stable: among 9 equal keys the middle entry, taken as
    // the pivot, ends elsewhere than its place.
    std::vector<int> keys(9, 1);
    std::vector<int*> items;
    for (int& k : keys) items.push_back(&k);
    std::vector<int*> before = items;
    SortPointers(reinterpret_cast<void**>(items.data()), 9, iCompareInts);
    EXPECT_NE(items, before);
}

// A fighting battle with the world's list: ships die, bolts, shields,
// impacts and explosions are taken from their servers, pooled and deleted,
// and after every tick the list holds exactly the bodies in play, each once.
TEST(WorldBodyListHook, TheListFollowsABattlesBodiesAndTheirServers) {
    // Bodies other tests left behind are in no list (weak handles: such a
    // body may be deleted in the battle and its memory given to a new one).
    std::vector<cssHandle<cssBodyTransform>> earlier;
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) earlier.emplace_back().vSet(b);
    // The list goes after the battle, also when an assertion ends the test.
    struct ListScope {
        ListScope() { World_vCreateBodyList(); }
        ~ListScope() { World_vDestroyBodyList(); }
    } scope;
    {
        BattleScenario battle(2, 12, 2, 300.0f, 7);
        bool pooled = false;
        int before = 0;
        for (int t = 0; t < 400; ++t) {
            battle.vTick();
            if (t % 2 == 0) g_pBodyList->vPurge();
            std::vector<cssBodyTransform*> listed;
            for (cssNode* n = g_pBodyList->pStart(); n; n = n->pNext)
                if (n->pData && n->pData != cssBodyList::kRemovedEntry)
                    listed.push_back(static_cast<cssBodyTransform*>(n->pData));
            std::vector<cssBodyTransform*> left;
            for (const cssHandle<cssBodyTransform>& h : earlier)
                if (cssBodyTransform* b = h.pGet()) left.push_back(b);
            std::vector<cssBodyTransform*> all;
            for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
                if (std::find(left.begin(), left.end(), b) == left.end()) all.push_back(b);
            std::sort(listed.begin(), listed.end());
            std::sort(all.begin(), all.end());
            ASSERT_EQ(listed, all) << "tick " << t;
            ASSERT_EQ(g_pBodyList->iCount(), static_cast<int>(all.size())) << "tick " << t;
            for (const cssBodyTransform* b : all) pooled = pooled || b->iTransformType == TRANSFORMTYPE_BLASTER ||
                                                      b->iTransformType == TRANSFORMTYPE_SHIELD ||
                                                      b->iTransformType == TRANSFORMTYPE_IMPACT;
            if (t == 0) before = battle.iAliveAll();
        }
        EXPECT_TRUE(pooled);
        EXPECT_LT(battle.iAliveAll(), before);
    }
}

TEST(WorldBodyListHook, WithoutAWorldListNothingIsKept) {
    ASSERT_EQ(g_pBodyList, nullptr);
    Probe* p = new Probe(nullptr);
    EXPECT_EQ(p->iListLevel, -1);
    World_rBodyList().vMove(p, 3);
    EXPECT_EQ(p->iListLevel, 3);
    p->bDestroy(true);
    iFlushDeferredDeletes();
}

}  // namespace

namespace {
// A fog and a star field that count their moves and alias steps.
struct CountingFog : cssFog {
    using cssFog::cssFog;
    void vUpdate(float, D3DMATRIX*) override { ++iMoves; }
    void vUpdAliases(float) override { ++iAliasSteps; }
    int iMoves = 0, iAliasSteps = 0;
};
struct CountingStars : cssStarField3D {
    using cssStarField3D::cssStarField3D;
    void vUpdate(float, D3DMATRIX*) override { ++iMoves; }
    void vUpdAliases(float) override { ++iAliasSteps; }
    int iMoves = 0, iAliasSteps = 0;
};

// The fast mode moves and animates the world's fogs and star fields apart
// from the sorted bodies: every live one of their kinds' lists, once a tick.
TEST_F(BodyList, FastModeMovesTheFogsAndStarFieldsApart) {
    g_Settings.Debug.fast_update_list = 1;
    const cssBodyModel model;
    auto* fog = new CountingFog(&model, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), 0);
    auto* stars = new CountingStars(&model, nullptr, -1);
    auto* gone = new CountingFog(&model, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), 0);
    gone->iRefCount = 1;  // held: destroyed, not deleted yet
    gone->bDestroy(false);
    list->vSortBodies();
    list->vUpdMotionOthers();
    list->vUpdAliasesSection();
    EXPECT_EQ(fog->iMoves, 1);
    EXPECT_EQ(stars->iMoves, 1);
    EXPECT_EQ(fog->iAliasSteps, 1);
    EXPECT_EQ(stars->iAliasSteps, 1);
    EXPECT_EQ(gone->iMoves, 0);
    g_Settings.Debug.fast_update_list = 0;
    fog->bDestroy(true);
    stars->bDestroy(true);
    gone->vReleaseRefDebug();  // its last holder lets go: queued for deletion
    vFlushDestroyedObjects();
    EXPECT_TRUE(cssFog::FogList().empty());
}

}  // namespace
