#include "game/scripting/unitindex.h"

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

// Whether the index may answer now; the world's list is taken anew when it
// changed since it was taken (and all that was found in it goes).
bool bReady(stcUnitIndex& index) {
    if (index.iPasses <= 0 || !index.bEnabled) return false;
    RunnerServices& services = Runner_Services();
    const uint64_t stamp = services.uWorldBodiesStamp();
    if (stamp == 0) return false;
    if (index.bTaken && stamp == index.uListStamp && index.uRenames == index.uRenamesAtTake) return true;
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
    for (cssBodyTransform* t : index.world) {
        const cssBody* body = t ? t->pBodyOrNull() : nullptr;
        if (body && static_cast<const cssBody*>(body->pDockedIn)) index.docked.push_back(t);
    }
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
