#include "game/scripting/unitindex.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "game/bodies/body.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/zone.h"
#include "game/foundation/handlecuts.h"
#include "game/players/player.h"
#include "game/scene/motion/movejournal.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptworld.h"

namespace {

// The bodies of the list whose position lies inside a zone, with the
// zone's shape and the place of the move journal they were found at (the
// moves read since then included).
struct stcZoneEntry {
    const cssZone* pZone = nullptr;
    stcZoneShape shape{};
    uint32_t uRound = 0, uMoves = 0;
    uint64_t uNoted = 0;  // the journal's moves noted ever, at that place
    std::vector<uint32_t> places;
    UnitIndexPlaces shared;  // `places` as handed out; reset whenever they change
};

// The place of each body of the taken list, by its address as the move
// journal lists it (a body listed twice: its first place); filled when
// first asked after a take. Places are filed counted from the list's end,
// which they keep while bodies are only put in front of the list.
class PlaceTable {
public:
    void vClear() { bFilled = false; }
    bool bFilled = false;
    void vFill(const std::vector<cssBodyTransform*>& world) {
        size_t size = 16;
        while (size < world.size() * 2) size *= 2;
        slots.assign(size, Slot{});
        uFiled = 0;
        const uint32_t count = static_cast<uint32_t>(world.size());
        for (uint32_t p = 0; p < count; ++p) vFile(world[p], count - 1 - p, false);
        bFilled = true;
    }
    // The list now has `added` put in front of it (`count` bodies in all):
    // they are filed before the bodies already filed, or the table is
    // filled again at its next use when they would crowd it.
    void vPutInFront(const std::vector<cssBodyTransform*>& added, size_t count) {
        if (!bFilled) return;
        if ((uFiled + added.size()) * 2 > slots.size()) {
            bFilled = false;
            return;
        }
        // From the back, so that a body listed twice ends with its first place.
        for (size_t p = added.size(); p-- > 0;) vFile(added[p], static_cast<uint32_t>(count - 1 - p), true);
    }
    // The place of the body at that address in the list of `count` bodies;
    // -1 when the list holds none.
    int64_t iPlaceOf(const cssTranslation* key, size_t count) const {
        for (size_t at = uHome(key); slots[at].pKey; at = (at + 1) & (slots.size() - 1))
            if (slots[at].pKey == key) return static_cast<int64_t>(count) - 1 - slots[at].uFromEnd;
        return -1;
    }

private:
    struct Slot {
        const cssTranslation* pKey = nullptr;
        uint32_t uFromEnd = 0;
    };
    // Files the body; one filed already keeps its place unless `replace`.
    void vFile(const cssTranslation* key, uint32_t fromEnd, bool replace) {
        if (!key) return;
        size_t at = uHome(key);
        while (slots[at].pKey && slots[at].pKey != key) at = (at + 1) & (slots.size() - 1);
        if (!slots[at].pKey) {
            slots[at] = Slot{key, fromEnd};
            ++uFiled;
        } else if (replace) {
            slots[at].uFromEnd = fromEnd;
        }
    }
    size_t uFiled = 0;
    size_t uHome(const cssTranslation* key) const {
        const uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & (slots.size() - 1);
    }
    std::vector<Slot> slots;
};

// The first eight bytes of every name of the taken list, side by side: a
// look for a name not found before compares its own first eight bytes with
// these and asks only the bodies whose first bytes agree (and every planet,
// which may bear a special name too) whether they bear it, instead of
// reading the name of every body of the world. The bytes after a name's
// end count as zero. Filled when first asked after a take.
class NameHeads {
public:
    static uint64_t uHead(const char* name, size_t size) {
        unsigned char head[8] = {};
        for (size_t i = 0; i < sizeof head && i < size && name[i]; ++i) head[i] = static_cast<unsigned char>(name[i]);
        uint64_t value = 0;
        std::memcpy(&value, head, sizeof value);
        return value;
    }
    void vClear() { bFilled = false; }
    // Fills the table for the list.
    void vFill(const std::vector<cssBodyTransform*>& world) {
        heads.resize(world.size());
        always.resize(world.size());
        for (size_t p = 0; p < world.size(); ++p) vFile(world[p], p);
        bFilled = true;
    }
    // Files the bodies `added` put in front of the list, when the table is filled.
    void vPutInFront(const std::vector<cssBodyTransform*>& added) {
        if (!bFilled) return;
        heads.insert(heads.begin(), added.size(), 0);
        always.insert(always.begin(), added.size(), 0);
        for (size_t p = 0; p < added.size(); ++p) vFile(added[p], p);
    }
    // The bodies of the list that bear the name, in list order.
    void vFind(const std::vector<cssBodyTransform*>& world, const char* name, std::vector<cssBodyTransform*>& found) {
        if (!name[0]) return;  // an empty name names no body
        if (!bFilled) vFill(world);
        const uint64_t head = uHead(name, 8);
        for (size_t p = 0; p < world.size(); ++p)
            if ((heads[p] == head || always[p]) && world[p] && bUnitBearsName(world[p], name))
                found.push_back(world[p]);
    }

private:
    // The head of a body's name, read as one word (the name's buffer is
    // longer than a word) with the bytes from its first zero on cleared.
    static uint64_t uBodyHead(const cssBodyTransform* body) {
        static_assert(sizeof body->acName >= sizeof(uint64_t) && std::endian::native == std::endian::little);
        uint64_t word = 0;
        std::memcpy(&word, body->acName, sizeof word);
        const uint64_t zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
        if (zeros == 0) return word;
        const int end = std::countr_zero(zeros) / 8;  // the first zero byte
        return end == 0 ? 0 : word & (~0ull >> (64 - 8 * end));
    }
    void vFile(const cssBodyTransform* body, size_t place) {
        heads[place] = body ? uBodyHead(body) : 0;
        always[place] = body && body->iTransformType == TRANSFORMTYPE_PLANET;
    }
    bool bFilled = false;
    std::vector<uint64_t> heads;
    std::vector<unsigned char> always;
};

// A player's list as a walk takes it, with the count of its changes it was
// taken at.
struct stcListEntry {
    const PlayerBodyList* pList = nullptr;
    uint32_t uChanges = 0;
    std::vector<cssBodyTransform*> bodies;
};

struct stcUnitIndex {
    int iPasses = 0;
    bool bEnabled = true;
    // What the found lists rest on: the world list's count when it was
    // taken, and the count of names given since the pass began.
    bool bTaken = false;
    uint64_t uListStamp = 0;
    uint64_t uRenamesAtTake = 0;
    uint64_t uRenames = 0;
    // The world's list as taken, handed out as it is: while another holds
    // it, it is never changed (a list taken anew goes into a new one).
    std::shared_ptr<std::vector<cssBodyTransform*>> pWorld = std::make_shared<std::vector<cssBodyTransform*>>();
    std::vector<cssBodyTransform*> fresh;  // the list taken anew, to compare
    std::map<std::string, std::vector<cssBodyTransform*>, std::less<>> named;
    // The heads of the names of `world`'s bodies (see NameHeads), taken at
    // the first look for a name not found before; kept in step with `world`
    // while bodies are only put in front of it.
    NameHeads heads;
    bool bDockedTaken = false;
    uint64_t uDockingStamp = 0;
    std::vector<cssBodyTransform*> docked;
    std::vector<stcZoneEntry> zones;
    PlaceTable places;
    // The players' lists taken in this pass (the first iLists entries; the
    // rest keep their storage), all taken while uHandleCuts was uListCuts.
    std::vector<stcListEntry> lists;
    size_t iLists = 0;
    uint64_t uListCuts = 0;
};

stcUnitIndex& rIndex() {
    static stcUnitIndex index;
    return index;
}

const std::vector<cssBodyTransform*>& rWorld(const stcUnitIndex& index) { return *index.pWorld; }

// The world's list to take the world into or change: the kept one while
// nobody else holds it, else a new one (a walk holding the old one keeps it
// as it was).
std::vector<cssBodyTransform*>& rOwnWorld(stcUnitIndex& index) {
    if (index.pWorld.use_count() > 1) index.pWorld = std::make_shared<std::vector<cssBodyTransform*>>();
    return *index.pWorld;
}

void vForget(stcUnitIndex& index) {
    index.bTaken = false;
    rOwnWorld(index).clear();
    index.named.clear();
    index.heads.vClear();
    index.bDockedTaken = false;
    index.docked.clear();
    index.zones.clear();
    index.places.vClear();
    index.iLists = 0;
}

// The bodies of `bodies` (in their order) that the list of found ones must
// hold too, put before them.
template <class Holds>
void vPutInFront(std::vector<cssBodyTransform*>& found, const std::vector<cssBodyTransform*>& bodies, Holds&& holds) {
    std::vector<cssBodyTransform*> front;
    for (cssBodyTransform* body : bodies)
        if (body && holds(body)) front.push_back(body);
    found.insert(found.begin(), front.begin(), front.end());
}

bool bDocked(const cssBodyTransform* t) {
    const cssBody* body = t->pBodyOrNull();
    return body && static_cast<const cssBody*>(body->pDockedIn);
}

// A body made in the world goes to the front of its list. When the list
// taken anew is the kept one with bodies only put before it, what was found
// holds on with the new bodies that belong to it put in front.
bool bTakeNewFront(stcUnitIndex& index, uint64_t stamp) {
    RunnerServices& services = Runner_Services();
    services.vGetWorldBodies(index.fresh);
    if (services.uWorldBodiesStamp() != stamp) return false;
    const std::vector<cssBodyTransform*>& kept = rWorld(index);
    if (index.fresh.size() < kept.size()) return false;
    const auto tail = index.fresh.end() - static_cast<std::ptrdiff_t>(kept.size());
    if (!std::equal(kept.begin(), kept.end(), tail)) return false;
    const std::vector<cssBodyTransform*> added(index.fresh.begin(), tail);
    for (auto& [name, found] : index.named)
        vPutInFront(found, added, [&](const cssBodyTransform* body) { return bUnitBearsName(body, name.c_str()); });
    if (index.bDockedTaken) vPutInFront(index.docked, added, bDocked);
    index.heads.vPutInFront(added);
    // The places move back by the bodies put in front, those of the new
    // bodies inside a zone come first.
    const uint32_t shift = static_cast<uint32_t>(added.size());
    for (stcZoneEntry& entry : index.zones) {
        std::vector<uint32_t> places;
        const ZonePointTest inside(*entry.pZone);
        for (uint32_t p = 0; p < shift; ++p)
            if (added[p] && inside.bHolds(added[p]->TranslationVector)) places.push_back(p);
        for (uint32_t p : entry.places) places.push_back(p + shift);
        entry.places.swap(places);
        entry.shared.reset();
    }
    index.places.vPutInFront(added, index.fresh.size());
    rOwnWorld(index).swap(index.fresh);
    index.uListStamp = stamp;
    return true;
}

// Whether the index may answer now; the world's list is taken anew when it
// changed since it was taken (and all that was found in it goes, unless
// bodies were only put in front of it).
bool bReady(stcUnitIndex& index) {
    if (index.iPasses <= 0 || !index.bEnabled) return false;
    RunnerServices& services = Runner_Services();
    const uint64_t stamp = services.uWorldBodiesStamp();
    if (stamp == 0) return false;
    if (index.bTaken && index.uRenames == index.uRenamesAtTake) {
        if (stamp == index.uListStamp) return true;
        if (bTakeNewFront(index, stamp)) return true;
    }
    vForget(index);
    services.vGetWorldBodies(rOwnWorld(index));
    // Taking the list must leave it as it is: a list that counts itself
    // while it is handed out is not one to keep anything of.
    if (services.uWorldBodiesStamp() != stamp) return false;
    index.bTaken = true;
    index.uListStamp = stamp;
    index.uRenamesAtTake = index.uRenames;
    return true;
}

// The world's list as it was taken, handed out as one shared list until it
// is taken anew.
UnitIndexBodies rSharedWorld(stcUnitIndex& index) { return index.pWorld; }

}  // namespace

const std::vector<cssBodyTransform*>* UnitIndex_pNamed(const char* text, const stcUnitSpecifier& parsed) {
    if (!text || parsed.iAll != -1 || parsed.iClass != -1 || parsed.iType != -1 || parsed.iDetected != -1 ||
        parsed.iAttacked != -1)
        return nullptr;
    stcUnitIndex& index = rIndex();
    if (!bReady(index)) return nullptr;
    if (auto it = index.named.find(text); it != index.named.end()) return &it->second;
    std::vector<cssBodyTransform*>& found = index.named[text];
    index.heads.vFind(rWorld(index), text, found);
    return &found;
}

const std::vector<cssBodyTransform*>* UnitIndex_pDocked() {
    stcUnitIndex& index = rIndex();
    if (!bReady(index)) return nullptr;
    const uint64_t docking = Bodies_uDockingChanges();
    if (index.bDockedTaken && index.uDockingStamp == docking) return &index.docked;
    index.docked.clear();
    for (cssBodyTransform* t : rWorld(index))
        if (t && bDocked(t)) index.docked.push_back(t);
    index.bDockedTaken = true;
    index.uDockingStamp = docking;
    return &index.docked;
}

const std::vector<cssBodyTransform*>* UnitIndex_pListSnapshot(const PlayerBodyList& list) {
    stcUnitIndex& index = rIndex();
    if (index.iPasses <= 0 || !index.bEnabled) return nullptr;
    // An object deleted since the lists were taken may be one of their
    // bodies, which the list now reads as none: they are all taken again.
    if (index.uListCuts != uHandleCuts) {
        index.iLists = 0;
        index.uListCuts = uHandleCuts;
    }
    stcListEntry* entry = nullptr;
    for (size_t i = 0; i < index.iLists && !entry; ++i)
        if (index.lists[i].pList == &list) entry = &index.lists[i];
    if (entry && entry->uChanges == list.uChanges()) return &entry->bodies;
    if (!entry) {
        if (index.iLists == index.lists.size()) index.lists.emplace_back();
        entry = &index.lists[index.iLists++];
        entry->pList = &list;
    }
    list.vSnapshotInto(entry->bodies);
    entry->uChanges = list.uChanges();
    return &entry->bodies;
}

void UnitIndex_vTakeList(const PlayerBodyList& list, std::vector<cssBodyTransform*>& out) {
    if (const std::vector<cssBodyTransform*>* kept = UnitIndex_pListSnapshot(list))
        out.assign(kept->begin(), kept->end());
    else
        list.vSnapshotInto(out);
}

stcZoneShape stcZoneShape::Of(const cssZone& zone) {
    return stcZoneShape{zone.RotationMatrix, zone.rCentre(), zone.rRadii()};
}

namespace {
// The same bits give the same answers (a zero of the other sign, or another
// NaN, counts as a change).
// The bits are folded together without a branch: a walk over a zone asks
// this after every visit.
template <size_t N>
uint64_t uDifferingBits(const void* a, const void* b) {
    static_assert(N % 4 == 0);
    uint64_t differ = 0;
    size_t at = 0;
    for (; at + 8 <= N; at += 8) {
        uint64_t x, y;
        std::memcpy(&x, static_cast<const char*>(a) + at, 8);
        std::memcpy(&y, static_cast<const char*>(b) + at, 8);
        differ |= x ^ y;
    }
    if constexpr (N % 8 != 0) {
        uint32_t x, y;
        std::memcpy(&x, static_cast<const char*>(a) + at, 4);
        std::memcpy(&y, static_cast<const char*>(b) + at, 4);
        differ |= x ^ y;
    }
    return differ;
}
bool bSameShapeBits(const stcZoneShape& s, const D3DMATRIX& rotation, const D3DVECTOR& centre, const D3DVECTOR& radii) {
    return (uDifferingBits<sizeof rotation>(&s.rotation, &rotation) | uDifferingBits<sizeof centre>(&s.centre, &centre) |
            uDifferingBits<sizeof radii>(&s.radii, &radii)) == 0;
}
}  // namespace

bool stcZoneShape::bSame(const stcZoneShape& o) const { return bSameShapeBits(*this, o.rotation, o.centre, o.radii); }

bool stcZoneShape::bSameAs(const cssZone& zone) const {
    return bSameShapeBits(*this, zone.RotationMatrix, zone.rCentre(), zone.rRadii());
}

namespace {
// Whether what the entry found holds after the moves journalled since it
// was found: each body of the list moved since lies in the zone exactly
// when it is one of the entry's. The journal's entries are only compared as
// addresses (an object listed there may be gone); the bodies of the taken
// list are all still in it. A new round of the journal loses nothing when
// every move noted since the entry's place is in the new round (the notice
// index starts one at its first build of a tick, mostly with nothing moved
// in between): the entry then reads the round from its start.
bool bZoneEntryHolds(stcUnitIndex& index, stcZoneEntry& entry, const cssMoveJournal& journal) {
    uint32_t from = entry.uMoves;
    if (journal.uRound() != entry.uRound) {
        if (journal.uNotedEver() - entry.uNoted != journal.uCount()) return false;
        from = 0;
    } else if (journal.uCount() < entry.uMoves) {
        return false;
    }
    const auto caughtUp = [&] {
        entry.uRound = journal.uRound();
        entry.uMoves = journal.uCount();
        entry.uNoted = journal.uNotedEver();
        return true;
    };
    if (journal.uCount() == from) return caughtUp();
    if (!index.places.bFilled) index.places.vFill(rWorld(index));
    for (uint32_t i = from; i < journal.uCount(); ++i) {
        const int64_t place = index.places.iPlaceOf(journal.pAt(i), rWorld(index).size());
        if (place < 0) continue;
        const cssBodyTransform* body = rWorld(index)[static_cast<size_t>(place)];
        const bool listed =
            std::binary_search(entry.places.begin(), entry.places.end(), static_cast<uint32_t>(place));
        if (listed != bPointInZone(body->TranslationVector, entry.pZone)) return false;
    }
    return caughtUp();
}

void vFindInZone(stcUnitIndex& index, stcZoneEntry& entry, const cssZone& zone, const cssMoveJournal& journal) {
    entry.pZone = &zone;
    entry.shape = stcZoneShape::Of(zone);
    entry.uRound = journal.uRound();
    entry.uMoves = journal.uCount();
    entry.uNoted = journal.uNotedEver();
    entry.places.clear();
    entry.shared.reset();
    const ZonePointTest inside(zone);
    const std::vector<cssBodyTransform*>& world = rWorld(index);
    for (uint32_t p = 0; p < world.size(); ++p)
        if (world[p] && inside.bHolds(world[p]->TranslationVector)) entry.places.push_back(p);
}
}  // namespace

bool UnitIndex_bInZone(const cssZone& zone, UnitIndexBodies& world, UnitIndexPlaces& places) {
    if (!Scripting_World().bMovesJournalled()) return false;
    stcUnitIndex& index = rIndex();
    if (!bReady(index)) return false;
    const cssMoveJournal& journal = cssMoveJournal::rGet();
    stcZoneEntry* entry = nullptr;
    for (stcZoneEntry& known : index.zones)
        if (known.pZone == &zone) entry = &known;
    if (!entry) {
        entry = &index.zones.emplace_back();
        vFindInZone(index, *entry, zone, journal);
    } else if (!entry->shape.bSameAs(zone) || !bZoneEntryHolds(index, *entry, journal)) {
        vFindInZone(index, *entry, zone, journal);
    }
    if (!entry->shared) entry->shared = std::make_shared<const std::vector<uint32_t>>(entry->places);
    world = rSharedWorld(index);
    places = entry->shared;
    return true;
}

UnitIndexBodies UnitIndex_World() {
    stcUnitIndex& index = rIndex();
    if (!bReady(index)) return nullptr;
    return rSharedWorld(index);
}

stcUnitIndexMark UnitIndex_Mark() {
    const cssMoveJournal& journal = cssMoveJournal::rGet();
    return stcUnitIndexMark{Runner_Services().uWorldBodiesStamp(), journal.uNotedEver()};
}

void UnitIndex_vNoteRenamed() { ++rIndex().uRenames; }

void UnitIndex_vSetEnabled(bool enabled) { rIndex().bEnabled = enabled; }

void UnitIndex_vBeginPass() {
    stcUnitIndex& index = rIndex();
    ++index.iPasses;
    vForget(index);
}

void UnitIndex_vEndPass() {
    stcUnitIndex& index = rIndex();
    --index.iPasses;
    vForget(index);
}
