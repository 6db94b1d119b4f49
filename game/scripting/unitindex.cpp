#include "game/scripting/unitindex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "game/bodies/body.h"
#include "game/bodies/dockmanager.h"
#include "game/scripting/runnerservices.h"

namespace {

struct stcUnitIndex {
    int iPasses = 0;
    bool bEnabled = true;
    // What the found lists rest on: the world list's count when it was
    // taken, and the count of names given since the pass began.
    bool bTaken = false;
    uint64_t uListStamp = 0;
    uint64_t uRenamesAtTake = 0;
    uint64_t uRenames = 0;
    std::vector<cssBodyTransform*> world;
    std::vector<cssBodyTransform*> fresh;  // the list taken anew, to compare
    std::map<std::string, std::vector<cssBodyTransform*>, std::less<>> named;
    bool bDockedTaken = false;
    uint64_t uDockingStamp = 0;
    std::vector<cssBodyTransform*> docked;
};

stcUnitIndex& rIndex() {
    static stcUnitIndex index;
    return index;
}

void vForget(stcUnitIndex& index) {
    index.bTaken = false;
    index.world.clear();
    index.named.clear();
    index.bDockedTaken = false;
    index.docked.clear();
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
    const std::vector<cssBodyTransform*>& kept = index.world;
    if (index.fresh.size() < kept.size()) return false;
    const auto tail = index.fresh.end() - static_cast<std::ptrdiff_t>(kept.size());
    if (!std::equal(kept.begin(), kept.end(), tail)) return false;
    const std::vector<cssBodyTransform*> added(index.fresh.begin(), tail);
    for (auto& [name, found] : index.named)
        vPutInFront(found, added, [&](const cssBodyTransform* body) { return bUnitBearsName(body, name.c_str()); });
    if (index.bDockedTaken) vPutInFront(index.docked, added, bDocked);
    index.world.swap(index.fresh);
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
    services.vGetWorldBodies(index.world);
    // Taking the list must leave it as it is: a list that counts itself
    // while it is handed out is not one to keep anything of.
    if (services.uWorldBodiesStamp() != stamp) return false;
    index.bTaken = true;
    index.uListStamp = stamp;
    index.uRenamesAtTake = index.uRenames;
    return true;
}

}  // namespace

const std::vector<cssBodyTransform*>* UnitIndex_pNamed(const char* text, const stcUnitSpecifier& parsed) {
    if (!text || parsed.iAll != -1 || parsed.iClass != -1 || parsed.iType != -1 || parsed.iDetected != -1 ||
        parsed.iAttacked != -1)
        return nullptr;
    stcUnitIndex& index = rIndex();
    if (!bReady(index)) return nullptr;
    if (auto it = index.named.find(text); it != index.named.end()) return &it->second;
    std::vector<cssBodyTransform*>& found = index.named[text];
    for (cssBodyTransform* body : index.world)
        if (body && bUnitBearsName(body, text)) found.push_back(body);
    return &found;
}

const std::vector<cssBodyTransform*>* UnitIndex_pDocked() {
    stcUnitIndex& index = rIndex();
    if (!bReady(index)) return nullptr;
    const uint64_t docking = Bodies_uDockingChanges();
    if (index.bDockedTaken && index.uDockingStamp == docking) return &index.docked;
    index.docked.clear();
    for (cssBodyTransform* t : index.world)
        if (t && bDocked(t)) index.docked.push_back(t);
    index.bDockedTaken = true;
    index.uDockingStamp = docking;
    return &index.docked;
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
