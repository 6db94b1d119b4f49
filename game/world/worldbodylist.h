// The world body list: every body of the running world in the order the
// update tick moves them. A body whose first command refers to another body
// sits one attachment level below it, so a leader moves before the bodies
// that follow it, dock with it or belong to it, and they read its new place
// in the same tick.
//
// The list is one doubly linked chain of nodes from the node pool: a start
// head, then one head for each level 0 to 31. A body's node is linked right
// after the head of its level (newest first inside a level), so one walk from
// the start head visits level -1, then 0, 1, ... 31. Levels above 31 stay in
// the body's field but the body goes to the list of level 31. Removal only
// marks the entry (kRemovedEntry) so that a pass can go on while bodies are
// destroyed and made inside it; the marks are purged later.
//
// With the Debug setting "fast_update_list" on, the level bookkeeping stops
// and the tick instead sorts the live bodies into a fixed array by update
// class (SortPointers below) before moving them.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct cssNode;
class cssBodyTransform;

class cssBody;
class cssScene;

// What an alias pass for a viewer hands each body (a paused world's, a
// player's view): the one alias kind it animates and the viewer's
// references (the player's camera and current body, the first sun; the
// scene the view draws into, whose viewport the lights attach to, when the
// pass is a view's). Only aliases of that kind step.
struct cssAliasContext {
    int iKind = -1;
    cssBodyTransform* pCamera = nullptr;
    cssBodyTransform* pCurrentBody = nullptr;
    cssBody* pSun = nullptr;
    cssScene* pScene = nullptr;
};
// The alias kinds a paused world animates, in the order it runs them.
constexpr int kPausedAliasKinds[] = {34, 32, 40, 38, 36, 42, 9, 1, 4, 3, 28, 29};

class cssBodyList {
public:
    // Levels 0 to 31 have heads of their own.
    static constexpr int kLevelHeads = 32;
    // The start head and the level heads.
    static constexpr int kHeads = kLevelHeads + 1;
    // The sorted array of the fast mode holds at most this many bodies.
    static constexpr int kMaxSorted = 16000;

    // Builds the 33 chained heads, then adds each body of the chain (null-
    // terminated, or ended by a kRemovedEntry entry; null: none). The body
    // count is 0 afterwards in every case. The world creation passes 4096.
    explicit cssBodyList(int capacityHint, cssBodyTransform** chain = nullptr);
    ~cssBodyList();
    cssBodyList(const cssBodyList&) = delete;
    cssBodyList& operator=(const cssBodyList&) = delete;

    // Gives every node of the chain, heads included, back to the node pool.
    void vFree();

    // -1 for a null body; otherwise links a new node after the head of the
    // body's level, counts it and returns 0.
    int iAdd(cssBodyTransform* body);
    // -1 for a null body; otherwise marks the first live entry of the body in
    // its recorded level's segment and uncounts it; returns 0.
    int iRemove(cssBodyTransform* body);
    // Moves the body to another level (clamped to list 31, kept whole in the
    // field) and re-levels the bodies attached to it. Nothing in the fast
    // mode, for a world transform, for the same level, or for a body in
    // list 31 going to another level of list 31. Returns 0.
    int iMove(cssBodyTransform* body, int level);
    // iMove to the parent's level plus 1 (nothing without a parent or in the
    // fast mode). In a tick round, when the body's first command does not
    // refer to the parent, the parent then stays where it is for the rest of
    // the round. Returns 0.
    int iAttach(cssBodyTransform* body, cssBodyTransform* parent);
    // Every live body whose first command refers to the parent, except the
    // origin, goes to the parent's level plus 1, and so on down. A body the
    // re-levelling moved earlier in the same round goes again only to a
    // deeper level than it was given; a parent named by an attach of the
    // round is not moved.
    void vRelevelAttached(cssBodyTransform* parent, cssBodyTransform* origin);
    // A world tick is one round of re-levelling. Level checks keep a body
    // one level below a reference that its first command need not name (a
    // formation member's orbit under a defend), which the re-levelling does
    // not see: where other bodies' commands lead back round (formations
    // attacking each other's members), each member's attach moved the
    // other formations off their members, whose attaches moved the first
    // formation off its own, every tick, each move walking the whole chain.
    // In a round a formation is moved once per level, not once per member
    // that checks, and the parent of such an attach keeps the place the
    // attach measured from, so the checks hold at the end of the tick.
    // Outside a tick each re-levelling is a round of its own and no parent
    // is kept.
    void vOpenTickRound();
    void vCloseTickRound();
    // Unlinks and frees every marked entry.
    void vPurge();
    // The body of every live entry, in walk order.
    void vCollectLive(std::vector<cssBodyTransform*>& out);
    // Empties the list, then links the bodies so that a walk meets them in
    // the given order, each at its own level (iListLevel): a saved world
    // comes back in its saved order when that order keeps the levels
    // ascending, as the list always does.
    void vRelink(cssBodyTransform* const* bodies, int count);

    // Fast mode: fills the sorted array with the live bodies (not destroyed,
    // no fog, no star field; at most kMaxSorted) in ascending update class.
    void vSortBodies();
    // Fast mode passes: the sorted bodies' motion (time step 1.0; a frozen
    // world moves only zones and nav points), their aliases then the star
    // fields' and fogs', and the star fields' and fogs' motion.
    void vUpdMotionSorted();
    void vUpdMotionOthers();
    void vUpdAliasesSection();

    // Normal mode passes with fTimeFactor: motion of the bodies that are not
    // effects (kinds outside 26..39), then of the effects followed by the
    // purge; the aliases of the others and of the effects; every body's
    // model aliases of the context's kind for a viewer (null: each body's
    // whole alias step, no viewer).
    void vUpdPassA();
    void vUpdPassB();
    void vUpdAliasesOthers();
    void vUpdAliasesRange();
    void vForEachUpdAliases(cssAliasContext* context);

    // The n-th live body along the chain (from 0), or null (-1 in the int
    // form). The index is noted for the internal tools.
    cssBodyTransform* pGetNth(int n);
    intptr_t iGetNth(int n);

    int iCount() const { return iBodyCount; }
    int iSortedCount() const { return iSorted; }
    // The bodies the last sort left out for want of room (not moved in that
    // tick); the first time it happens to a list it is written to the log.
    int iLeftOutCount() const { return iLeftOut; }
    cssBodyTransform* const* pSorted() const { return apSorted; }
    // The start head (the chain runs on through the level heads).
    cssNode* pStart() const { return pHeads[0]; }
    cssNode* pLevelHead(int level) const;

    // The data of a removed entry (never a body's address).
    static void* const kRemovedEntry;

private:
    int iBodyCount = 0;
    cssNode* pHeads[kHeads] = {};
    cssBodyTransform* apSorted[kMaxSorted] = {};
    int iSorted = 0;
    int iLeftOut = 0;
    bool bLeftOutReported = false;
    // Where each body was last linked (its newest node and the head that node
    // follows), so that removing a body needs no walk. A marked entry leaves
    // the index, so the index never names a node the purge frees.
    struct Place {
        cssNode* pNode;
        int iHead;
    };
    std::unordered_map<const cssBodyTransform*, Place> places;
    // The bodies moved by the re-levelling in this round, with the deepest
    // level each was given, and the parents the round's attaches named
    // (both only looked up, never walked).
    std::unordered_map<const cssBodyTransform*, int> releveled;
    std::unordered_set<const cssBodyTransform*> held;
    bool bTickRound = false;

    // The live entries along the chain, in walk order, kept from one walk to
    // the next while the chain does not change (uShape counts its changes:
    // links, marks, purged nodes), so that a pass reads a packed array
    // instead of chasing the nodes and asking each body its kind. A body's
    // kind and body part are fixed once it is made (and listed). A change
    // inside a walk sends the rest of that walk along the chain.
    struct FlatEntry {
        cssNode* pNode;
        cssBodyTransform* pTransform;
        cssBody* pBody;
        uint32_t* pWalk;
        int32_t iKind;
    };
    std::vector<FlatEntry> flat;
    // The marked entries not yet purged: the purge frees them without a walk.
    std::vector<cssNode*> marked;
    uint64_t uShape = 1;
    uint64_t uFlatShape = 0;
    enum class Kinds { All, Effects, Others };
    void vBuildFlat();
    // Hands every live body of the kinds over to fn(entry) once, in chain
    // order; see the file's notes on bodies moved, added and removed inside.
    template <class Fn>
    void vWalkLive(Kinds kinds, Fn&& fn);

    // Links a new node for the body after the head of its level and notes it.
    void vLink(cssBodyTransform* body, int level);
    // Marks the entry removed (and out of the index).
    void vMarkRemoved(cssNode* node, cssBodyTransform* body);
    int iHeadIndex(int level) const;
};

// The running world's one list (null without a world).
extern cssBodyList* g_pBodyList;
// The index the last iGetNth asked for.
extern int g_iGetNthIndex;
// Makes the world's list (capacity 4096) and lets the bodies add and remove
// themselves through it; the second frees it and stops that. Nothing when
// the list already exists, respectively does not.
void World_vCreateBodyList();
void World_vDestroyBodyList();

// The world's state the passes read: the world frozen (the editor, the
// movie scripter; only zones, nav points and snapped bodies move), the time
// step of one tick. (The star fields and fogs, which the fast mode moves and
// animates apart, are the lists their classes keep.) The frozen flag is the
// one the editor and the runner keep in the settings
// (g_Settings.bScenarioEditorPause): setting either name sets both.
extern int32_t& bWorldFrozen;
extern float fTimeFactor;

// Sorts an array of pointers in place without recursion and without keeping
// equal entries in order: the fast mode's update order, the same on every
// machine of a network game. compare returns 1, 0 or -1 for a greater, equal
// or smaller first entry.
using SortPointersCompare = int (*)(const void* first, const void* second);
void SortPointers(void** items, int count, SortPointersCompare compare);

// The update class the fast mode sorts by (1 to 10).
int iBodyUpdateClass(const cssBodyTransform* body);

// The first step of every tick, and wherever destroyed objects must be gone
// at once: the collision counters zeroed, destroyed bodies' missions
// cleared, destroyed zones freed, then the deferred deletions carried out.
void vFlushDestroyedObjects();
// The tick's aura step: every computer's engine bonus (clearing its auras),
// then each player's bodies take their own bonus and hand it to partners in
// their first sensor's range.
void vSpreadAuraBonuses();
