#include "game/world/worldbodylist.h"

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodylisthook.h"
#include "game/bodies/doors.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/starfield.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/worldpause.h"
#include "game/bodies/zone.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/reference.h"
#include "game/models/effects.h"
#include "game/models/object.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/bodies/computer.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/scene/viewport.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"
#include "game/world/worldcollisions.h"

#include <utility>
#include <algorithm>
#include <vector>

cssBodyList* g_pBodyList = nullptr;
int g_iGetNthIndex = 0;
int32_t& bWorldFrozen = g_Settings.bScenarioEditorPause;
float fTimeFactor = 1.0f;

void* const cssBodyList::kRemovedEntry = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

namespace {

constexpr int kParticleSystemKind = 36;
constexpr int kNavPointKind = 41;

bool bFastMode() { return g_Settings.Debug.fast_update_list != 0; }

bool bIsEffectKind(int kind) { return kind >= TRANSFORMTYPE_BEAM && kind <= TRANSFORMTYPE_IMPACT; }

cssBodyTransform* pBodyOf(const cssNode* node) {
    if (!node->pData || node->pData == cssBodyList::kRemovedEntry) return nullptr;
    return static_cast<cssBodyTransform*>(node->pData);
}

// The walks of the list so far; each body keeps the number of the last walk
// that handed it over (uListWalk).
uint32_t g_uListWalks = 0;

int32_t iMissionAt(const cssBodyTransform* b, size_t i) {
    const cssMission* m = b->Missions().ptr(i);
    return m ? m->iType : -1;
}

// While the world is frozen: zones and nav points move, and so do bodies
// snapped to a carrier or a formation by their belong mission.
bool bMovesWhileFrozen(const cssBodyTransform* b) {
    const int kind = b->iTransformType;
    if (kind == TRANSFORMTYPE_ZONE || kind == kNavPointKind) return true;
    if (b->bDestroyed) return false;
    const int32_t first = iMissionAt(b, 0);
    if (first == MISSION_BELONG_POSsnap_FACEsnap || first == MISSION_BELONG_POSsnap_FACEno) return true;
    return first == MISSION_ESCORT && iMissionAt(b, 1) == MISSION_BELONG_POSsnap_FACEsnap;
}

void vMoveNormal(cssBodyTransform* b) {
    if (!bWorldFrozen || bMovesWhileFrozen(b)) b->vUpdate(fTimeFactor, nullptr);
}

void vUpdAliasesOf(cssBody* body, float dt) {
    if (body) body->vUpdAliases(dt);
}

// The first command of the first order of the first mission, if any.
const cssCommand* pFirstCommand(const cssBodyTransform* b) {
    const cssMission* m = b->Missions().ptr(0);
    const cssOrder* o = m ? m->orders.ptr(0) : nullptr;
    return o ? o->commands.ptr(0) : nullptr;
}

int iCompareUpdateClass(const void* first, const void* second) {
    const int a = iBodyUpdateClass(static_cast<const cssBodyTransform*>(first));
    const int b = iBodyUpdateClass(static_cast<const cssBodyTransform*>(second));
    return a > b ? 1 : (a < b ? -1 : 0);
}

template <class T, class Fn>
void vForEachOfList(const std::vector<T*>& list, Fn&& fn) {
    // A snapshot: a body may leave its kind's list while it is handed over.
    const std::vector<T*> bodies = list;
    for (T* body : bodies)
        if (body && !body->bDestroyed) fn(static_cast<cssBodyTransform*>(body));
}

// The world's list as the bodies reach it.
class WorldBodyListHook : public BodyListHook {
public:
    void vBodyAdded(cssBodyTransform* body) override {
        if (g_pBodyList) g_pBodyList->iAdd(body);
    }
    void vBodyRemoved(cssBodyTransform* body) override {
        if (g_pBodyList) g_pBodyList->iRemove(body);
    }
};
WorldBodyListHook g_BodyListHook;

}  // namespace

void cssBodyList::vBuildFlat() {
    flat.clear();
    for (cssNode* n = pHeads[0]; n; n = n->pNext)
        if (cssBodyTransform* b = pBodyOf(n)) flat.push_back({n, b, b->pBodyOrNull(), &b->uListWalk, b->iTransformType});
    uFlatShape = uShape;
}

// Every live body along the chain is handed over once; each entry's successor
// is as it was before the body was handed over, so that a body may be moved,
// added or removed inside fn. A body moved to a deeper level is linked again
// ahead of the walk: the walk's stamp on it keeps it from being handed over a
// second time. Bodies of other kinds are passed by, unstamped: a pass never
// hands them over however often it meets them.
template <class Fn>
void cssBodyList::vWalkLive(Kinds kinds, Fn&& fn) {
    if (!pHeads[0]) return;
    const auto bKindWalked = [kinds](int kind) {
        return kinds == Kinds::All || bIsEffectKind(kind) == (kinds == Kinds::Effects);
    };
    if (++g_uListWalks == 0) g_uListWalks = 1;  // 0 is no walk's
    const uint32_t walk = g_uListWalks;
    if (uFlatShape != uShape) vBuildFlat();
    const uint64_t shape = uShape;
    cssNode* rest = nullptr;
    constexpr size_t kAhead = 4;  // the stamps a few bodies on are fetched while this one moves
    for (size_t i = 0; i < flat.size(); ++i) {
        if (i + kAhead < flat.size() && bKindWalked(flat[i + kAhead].iKind)) __builtin_prefetch(flat[i + kAhead].pWalk, 1);
        const FlatEntry entry = flat[i];
        if (!bKindWalked(entry.iKind) || *entry.pWalk == walk) continue;
        *entry.pWalk = walk;
        fn(entry);
        if (uShape != shape) {
            // The chain changed under the walk (the array may be rebuilt
            // inside fn): the rest of the walk follows the chain.
            rest = entry.pNode->pNext;
            break;
        }
    }
    for (cssNode* n = rest; n;) {
        cssNode* next = n->pNext;
        cssBodyTransform* b = pBodyOf(n);
        if (b && bKindWalked(b->iTransformType) && b->uListWalk != walk) {
            b->uListWalk = walk;
            fn(FlatEntry{n, b, b->pBodyOrNull(), &b->uListWalk, b->iTransformType});
        }
        n = next;
    }
}

cssBodyList::cssBodyList(int capacityHint, cssBodyTransform** chain) {
    // The nodes come from the pool; the index is sized by the hint.
    places.reserve(static_cast<size_t>(capacityHint > 0 ? capacityHint : 0));
    for (int i = 0; i < kHeads; ++i) {
        pHeads[i] = new cssNode(nullptr);
        if (i > 0) pHeads[i]->vInsertAfter(pHeads[i - 1]);
    }
    if (chain) {
        for (cssBodyTransform** p = chain; *p && static_cast<void*>(*p) != kRemovedEntry; ++p) iAdd(*p);
    }
    iBodyCount = 0;
}

cssBodyList::~cssBodyList() { vFree(); }

void cssBodyList::vFree() {
    cssNode* n = pHeads[0];
    while (n) {
        cssNode* next = n->pNext;
        n->pPrev = n->pNext = nullptr;
        delete n;
        n = next;
    }
    for (cssNode*& head : pHeads) head = nullptr;
    iBodyCount = 0;
    iSorted = 0;
    places.clear();
    flat.clear();
    marked.clear();
    releveled.clear();
    held.clear();
    ++uShape;
}

int cssBodyList::iHeadIndex(int level) const {
    if (level < 0) return 0;
    return (level > kLevelHeads - 1 ? kLevelHeads - 1 : level) + 1;
}

void cssBodyList::vLink(cssBodyTransform* body, int level) {
    const int head = iHeadIndex(level);
    auto* node = new cssNode(body);
    node->vInsertAfter(pHeads[head]);
    places[body] = Place{node, head};
    ++uShape;
}

void cssBodyList::vMarkRemoved(cssNode* node, cssBodyTransform* body) {
    if (node->pData != kRemovedEntry) marked.push_back(node);
    node->pData = kRemovedEntry;
    ++uShape;
    if (!body) return;
    const auto at = places.find(body);
    if (at != places.end() && at->second.pNode == node) places.erase(at);
}

cssNode* cssBodyList::pLevelHead(int level) const { return pHeads[iHeadIndex(level)]; }

int cssBodyList::iAdd(cssBodyTransform* body) {
    if (!body || !pHeads[0]) return -1;
    vLink(body, body->iListLevel);
    ++iBodyCount;
    return 0;
}

int cssBodyList::iRemove(cssBodyTransform* body) {
    if (!body || !pHeads[0]) return -1;
    // A body made later at the same address starts with no moves.
    releveled.erase(body);
    held.erase(body);
    // The indexed node is the body's newest; when it follows the head of the
    // body's level it is the first entry of the body in that segment (each
    // node goes right after its head), the one the walk below would find.
    const auto at = places.find(body);
    if (at != places.end() && at->second.iHead == iHeadIndex(body->iListLevel) && at->second.pNode->pData == body) {
        vMarkRemoved(at->second.pNode, body);
        --iBodyCount;
        return 0;
    }
    for (cssNode* n = pLevelHead(body->iListLevel)->pNext; n && n->pData; n = n->pNext) {
        if (n->pData == body) {
            vMarkRemoved(n, body);
            --iBodyCount;
            break;
        }
    }
    return 0;
}

int cssBodyList::iMove(cssBodyTransform* body, int level) {
    if (bFastMode() || !body || !pHeads[0]) return 0;
    if (body->iTransformType == TRANSFORMTYPE_WORLDTRANSFORM || body->iListLevel == level) return 0;
    // A body in the last list going to another level of it stays as it is.
    // Inside that list levels give no order (a moved body and its followers
    // are only linked again at its front), and bodies whose references run
    // in a cycle the re-levelling does not see (an orbit under a first
    // command that refers elsewhere) would otherwise climb a few levels
    // every tick, each climb walking the whole chain again.
    if (body->iListLevel >= kLevelHeads - 1 && level >= kLevelHeads - 1) return 0;
    for (cssNode* n = pLevelHead(body->iListLevel)->pNext; n && n->pData; n = n->pNext) {
        if (n->pData != body) continue;
        vMarkRemoved(n, body);
        vLink(body, level);
        body->iListLevel = level;
        // Placed by hand: what the re-levelling gave it before is gone.
        releveled.erase(body);
        vRelevelAttached(body, body);
        break;
    }
    return 0;
}

int cssBodyList::iAttach(cssBodyTransform* body, cssBodyTransform* parent) {
    if (bFastMode() || !body || !parent) return 0;
    iMove(body, parent->iListLevel + 1);
    // A body whose first command refers to the parent moves along with it
    // whenever the re-levelling moves the parent. Any other attach (a level
    // check of a later command) is a link the re-levelling cannot see: the
    // parent keeps its place for the rest of the tick instead.
    const cssCommand* c = pFirstCommand(body);
    if (bTickRound && !(c && c->bRefersTo(parent))) held.insert(parent);
    return 0;
}

namespace {
// The parents being re-levelled, outermost first: a body among them is not
// moved again, so that followers that refer to each other in a ring end.
std::vector<cssBodyTransform*> g_ReleveledParents;
}  // namespace

void cssBodyList::vOpenTickRound() {
    // A round starts as empty as the last one left it.
    vCloseTickRound();
    bTickRound = true;
}

void cssBodyList::vCloseTickRound() {
    releveled.clear();
    held.clear();
    bTickRound = false;
}

void cssBodyList::vRelevelAttached(cssBodyTransform* parent, cssBodyTransform* origin) {
    if (bFastMode() || !parent || !pHeads[0]) return;
    // Outside a tick every re-levelling is a round of its own.
    if (g_ReleveledParents.empty() && !bTickRound) releveled.clear();
    g_ReleveledParents.push_back(parent);
    for (cssNode* n = pHeads[0]; n;) {
        cssNode* entry = n;
        n = n->pNext;
        cssBodyTransform* b = pBodyOf(entry);
        if (!b || b == origin) continue;
        const cssCommand* c = pFirstCommand(b);
        if (!c || !c->bRefersTo(parent)) continue;
        bool inRing = false;
        for (const cssBodyTransform* p : g_ReleveledParents) inRing = inRing || p == b;
        if (inRing || held.count(b)) continue;
        const int level = parent->iListLevel + 1;
        const auto [moved, first] = releveled.try_emplace(b, level);
        if (!first) {
            if (moved->second >= level) continue;
            moved->second = level;
        }
        vMarkRemoved(entry, b);
        b->iListLevel = parent->iListLevel + 1;
        vLink(b, b->iListLevel);
        vRelevelAttached(b, origin);
    }
    g_ReleveledParents.pop_back();
}

void cssBodyList::vRelink(cssBodyTransform* const* bodies, int count) {
    if (!pHeads[0]) return;
    for (cssNode* n = pHeads[0]->pNext; n; n = n->pNext)
        if (cssBodyTransform* b = pBodyOf(n)) vMarkRemoved(n, b);
    vPurge();
    iBodyCount = 0;
    // Each goes right after its level's head: the last one first.
    for (int i = count; i-- > 0;) iAdd(bodies[i]);
}

void cssBodyList::vPurge() {
    if (marked.empty()) return;
    for (cssNode* n : marked) delete n;  // the node unlinks itself
    marked.clear();
    ++uShape;
}

void cssBodyList::vCollectLive(std::vector<cssBodyTransform*>& out) {
    out.clear();
    if (!pHeads[0]) return;
    if (uFlatShape != uShape) vBuildFlat();
    for (const FlatEntry& e : flat) out.push_back(e.pTransform);
}

void cssBodyList::vSortBodies() {
    iSorted = 0;
    iLeftOut = 0;
    for (cssNode* n = pHeads[0]; n; n = n->pNext) {
        cssBodyTransform* b = pBodyOf(n);
        if (!b || b->bDestroyed) continue;
        if (b->iTransformType == TRANSFORMTYPE_FOG || b->iTransformType == TRANSFORMTYPE_STARFIELD) continue;
        if (iSorted < kMaxSorted)
            apSorted[iSorted++] = b;
        else
            ++iLeftOut;
    }
    if (iLeftOut > 0 && !bLeftOutReported) {
        bLeftOutReported = true;
        StuffOut("World body list: %d bodies beyond the first %d are not moved in the fast update mode\n", iLeftOut,
                 kMaxSorted);
    }
    SortPointers(reinterpret_cast<void**>(apSorted), iSorted, iCompareUpdateClass);
}

void cssBodyList::vUpdMotionSorted() {
    for (int i = 0; i < iSorted; ++i) {
        cssBodyTransform* b = apSorted[i];
        if (!bWorldFrozen || b->iTransformType == TRANSFORMTYPE_ZONE || b->iTransformType == kNavPointKind)
            b->vUpdate(1.0f, nullptr);
    }
}

void cssBodyList::vUpdMotionOthers() {
    auto move = [](cssBodyTransform* b) { b->vUpdate(1.0f, nullptr); };
    vForEachOfList(cssStarField3D::StarFieldList(), move);
    vForEachOfList(cssFog::FogList(), move);
}

void cssBodyList::vUpdAliasesSection() {
    for (int i = 0; i < iSorted; ++i) vUpdAliasesOf(apSorted[i]->pBodyOrNull(), 1.0f);
    auto animate = [](cssBodyTransform* b) { vUpdAliasesOf(b->pBodyOrNull(), 1.0f); };
    vForEachOfList(cssStarField3D::StarFieldList(), animate);
    vForEachOfList(cssFog::FogList(), animate);
}

void cssBodyList::vUpdPassA() {
    vWalkLive(Kinds::Others, [](const FlatEntry& e) { vMoveNormal(e.pTransform); });
}

void cssBodyList::vUpdPassB() {
    vWalkLive(Kinds::Effects, [](const FlatEntry& e) { vMoveNormal(e.pTransform); });
    vPurge();
}

void cssBodyList::vUpdAliasesOthers() {
    vWalkLive(Kinds::Others, [](const FlatEntry& e) { vUpdAliasesOf(e.pBody, fTimeFactor); });
}

void cssBodyList::vUpdAliasesRange() {
    vWalkLive(Kinds::Effects, [](const FlatEntry& e) { vUpdAliasesOf(e.pBody, fTimeFactor); });
}

void cssBodyList::vForEachUpdAliases(cssAliasContext* context) {
    if (!context) {
        vWalkLive(Kinds::All, [](const FlatEntry& e) { vUpdAliasesOf(e.pBody, fTimeFactor); });
        return;
    }
    // Only the drawn model's aliases of the one kind step, for the viewer;
    // the bodies' own alias steps (effect bodies' node frames, the systems)
    // wait like their motion while the world is paused.
    stcAliasUpdate viewer;
    cssMeshAlias::vInitCursor(viewer, nullptr);
    viewer.iMode = context->iKind;
    viewer.prCamera = context->pCamera;
    viewer.prViewBody = context->pCurrentBody ? context->pCurrentBody->pBodyOrNull() : nullptr;
    viewer.prSun = context->pSun;
    viewer.pViewport = context->pScene ? context->pScene->pViewport : nullptr;
    vWalkLive(Kinds::All, [&viewer](const FlatEntry& e) {
        cssBody* body = e.pBody;
        if (!body || body->bDestroyed || !body->pInstance) return;
        stcAliasUpdate record = viewer;
        record.prBody = body;
        record.bPaused = g_iWorldPause & 1;
        body->pInstance->bUpdAliases(&record, fTimeFactor);
    });
}

cssBodyTransform* cssBodyList::pGetNth(int n) {
    g_iGetNthIndex = n;
    if (n < 0) return nullptr;
    int i = 0;
    for (cssNode* node = pHeads[0]; node; node = node->pNext) {
        cssBodyTransform* b = pBodyOf(node);
        if (b && i++ == n) return b;
    }
    return nullptr;
}

intptr_t cssBodyList::iGetNth(int n) {
    cssBodyTransform* b = pGetNth(n);
    return b ? reinterpret_cast<intptr_t>(b) : -1;
}

int iBodyUpdateClass(const cssBodyTransform* b) {
    const int kind = b->iTransformType;
    if (kind >= TRANSFORMTYPE_FOG && kind <= TRANSFORMTYPE_SPACEPORT && kind != TRANSFORMTYPE_PARTICLE_DEBRIS) return 1;
    if (kind == TRANSFORMTYPE_SHIP) {
        const cssUnitType* type = b->pUnitType;
        if (type && type->pFrame && bIsTroopPod(type->pFrame->iSpecType)) return 5;
        const cssBody* body = b->pBodyOrNull();
        const cssBodyDoor* door = body ? body->pDoor : nullptr;
        if (door && door->pDockManager && door->pDockManager->iNumDoors > 0) return 2;
        return 4;
    }
    switch (kind) {
        case TRANSFORMTYPE_SATELLITE: return 2;
        case TRANSFORMTYPE_FORMATION: return 3;
        case TRANSFORMTYPE_CHARACTER: return 6;
        case TRANSFORMTYPE_PARTICLE_DEBRIS: return 7;
        case TRANSFORMTYPE_SCRIPT: return 8;
        case kParticleSystemKind: return 9;
        default: return 10;
    }
}

void SortPointers(void** items, int count, SortPointersCompare compare) {
    constexpr int kSmallRange = 8;
    constexpr int kStackDepth = 30;
    if (!items || count < 2) return;
    auto swap = [items](int a, int b) { std::swap(items[a], items[b]); };
    int aiLow[kStackDepth];
    int aiHigh[kStackDepth];
    int iDepth = 0;
    int lo = 0;
    int hi = count - 1;
    for (;;) {
        const int size = hi - lo + 1;
        if (size <= kSmallRange) {
            // The greatest entry (the first of equal ones) to the end, again
            // and again.
            for (int end = hi; end > lo; --end) {
                int max = lo;
                for (int p = lo + 1; p <= end; ++p)
                    if (compare(items[p], items[max]) > 0) max = p;
                swap(max, end);
            }
        } else {
            swap(lo, lo + size / 2);
            int left = lo;
            int right = hi + 1;
            for (;;) {
                do ++left;
                while (left <= hi && compare(items[left], items[lo]) <= 0);
                do --right;
                while (right > lo && compare(items[right], items[lo]) >= 0);
                if (right < left) break;
                swap(left, right);
            }
            swap(lo, right);
            // lo..right-1 compare <= the pivot, left..hi >= it. The larger
            // part waits on the stack (at most log2 of the count deep), the
            // smaller goes on now.
            if (right - 1 - lo >= hi - left) {
                if (lo + 1 < right) {
                    aiLow[iDepth] = lo;
                    aiHigh[iDepth++] = right - 1;
                }
                if (left < hi) {
                    lo = left;
                    continue;
                }
            } else {
                if (left < hi) {
                    aiLow[iDepth] = left;
                    aiHigh[iDepth++] = hi;
                }
                if (lo + 1 < right) {
                    hi = right - 1;
                    continue;
                }
            }
        }
        if (iDepth == 0) return;
        --iDepth;
        lo = aiLow[iDepth];
        hi = aiHigh[iDepth];
    }
}

namespace {
// The bodies reach the world's list while it exists (off: the default hook
// that keeps nothing).
void World_vInstallBodyListHook(bool on) { qel::Installed<BodyListHook>::install(on ? &g_BodyListHook : nullptr); }
}  // namespace

void World_vCreateBodyList() {
    if (g_pBodyList) return;
    g_pBodyList = new cssBodyList(4096);
    World_vInstallBodyListHook(true);
}

void World_vDestroyBodyList() {
    if (!g_pBodyList) return;
    World_vInstallBodyListHook(false);
    delete std::exchange(g_pBodyList, nullptr);
}

void vFlushDestroyedObjects() {
    // The collision counters of a tick start from zero.
    World_rCollisions().vResetCounters();
    // Clearing missions lets go of bodies: the walks go over snapshots, taken
    // only in a tick that has destroyed bodies at all.
    auto anyDestroyed = [](const auto& list) {
        for (const auto* b : list)
            if (b->bDestroyed) return true;
        return false;
    };
    if (anyDestroyed(cssBodyTransform::AllBodyTransforms())) {
        const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
        for (cssBodyTransform* b : all)
            if (b->bDestroyed) b->vClearMissions(true);
    }
    if (anyDestroyed(ZoneList.Zones())) {
        const std::vector<cssZone*> zones = ZoneList.Zones();
        for (cssZone* z : zones)
            if (z->bDestroyed) z->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
    }
    // A destroyed key body stays filed with its player (as it is), until it
    // is deleted here: its entry goes with it, so the list holds only bodies
    // that exist, as a reloaded world's does.
    if (iFlushDeferredDeletes() > 0)
        for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p)
            if (aprPlayers[p]) aprPlayers[p]->vCompactBodyTransforms();
}

void vSpreadAuraBonuses() {
    // The players' lists are kept from tick to tick, so that the pass
    // allocates nothing once they have grown.
    static std::vector<std::vector<cssBodyTransform*>> players;
    players.resize(static_cast<size_t>(iNumPlayers > 0 ? iNumPlayers : 0));
    for (size_t p = 0; p < players.size(); ++p) {
        players[p].clear();
        if (!aprPlayers[p]) continue;
        // Newest first.
        const std::vector<BodyHandle>& filed = aprPlayers[p]->prBodyTransforms;
        for (auto h = filed.rbegin(); h != filed.rend(); ++h)
            if (cssBodyTransform* b = h->pGet()) players[p].push_back(b);
    }
    cssBodyComputer::vRunAuraPass(cssBodyTransform::AllBodyTransforms(), players);
}
