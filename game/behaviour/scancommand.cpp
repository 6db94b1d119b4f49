/*
 * Runs one scan as a sequence driven by bUpd: a tick with a live target that is not yet known
 * makes a scanner body, later ticks count up, and the last one removes the scanner and marks the
 * target. A true result means the command is over, whether the scan was completed or there was
 * nothing to do. The command is responsible for the scanner held in prScanner, so the normal end
 * and the destructor both go through vEndScanner.
 */
#include "game/behaviour/scancommand.h"

#include <vector>

#include "game/behaviour/commandrecord.h"
#include "game/behaviour/missionclasses.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/playertable.h"
#include "game/bodies/scanner.h"
#include "game/bodies/servers.h"
#include "game/foundation/record.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/transformai_names.h"
#include "game/tables/tables.h"

cssCommandScan::cssCommandScan(int32_t type, cssWorldTransform* scanned) : cssCommand(type) { prScanRef.vSet(scanned); }

cssCommandScan::cssCommandScan(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

cssCommandScan::~cssCommandScan() {
    prScanRef.vSet(nullptr);
    vEndScanner();
}

void cssCommandScan::vEndScanner() {
    cssWorldTransform* scanner = prScanner.pGet();
    // The handle is emptied before the body is destroyed, so bRefersTo no longer answers yes for
    // the scanner while it goes.
    prScanner.vSet(nullptr);
    if (auto* body = dynamic_cast<cssBodyTransform*>(scanner); body && !body->bDestroyed) body->bDestroy(false);
}

bool cssCommandScan::bRefersTo(const cssWorldTransform* object) const {
    return object && (object == prScanRef.pGet() || object == prScanner.pGet());
}

bool cssCommandScan::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    auto* scanned = dynamic_cast<cssBodyTransform*>(prScanRef.pGet());
    if (!scanned || scanned->iTransformType <= TRANSFORMTYPE_SCRIPT || scanned->bDestroyed) return true;
    body->vUpdMotion(dt, nullptr);
    auto* scanning = dynamic_cast<cssBodyTransform*>(body);
    const int owner = scanning ? scanning->iOwner : -1;
    // Tested on each tick, so a teammate's scan that finishes first ends this one too; the
    // destructor then removes the scanner.
    if (owner >= 0 && owner < 8 && (scanned->aiScanned[owner] & 1)) return true;
    if (!prScanner.pGet()) {
        // The race's own scanner for race 1, when it has one.
        const cssBodyModel* model = Body_Effects().pGetModel(BodyEffects::MODEL_SCANNER, 0);
        if (scanning && scanning->iRaceId == 1)
            if (const cssBodyModel* own = Body_Effects().pGetModel(BodyEffects::MODEL_SCANNER, 1)) model = own;
        cssUnitType* type = model ? pGetUnitTypeByModelName(model->name.c_str(), kWorldObjectCategory) : nullptr;
        if (model && scanning) prScanner.vSet(cssBodyServer::pSpawnScanner(model, type, owner, scanned, scanning));
        return false;
    }
    // Counts ticks, not seconds: dt plays no part. The tick that made the scanner has returned
    // above, so 100 further ticks are needed and the 101st call ends the scan.
    fScanTime += 1.0f;
    if (fScanTime < kScanTicks) return false;
    vEndScanner();
    if (owner < 0) return true;
    PlayerTable& players = Players_Table();
    const int team = players.iTeam(owner);
    for (int p = 0; p < 8; ++p)
        if (players.bHasPlayer(p) && players.iTeam(p) == team) scanned->aiScanned[p] = 1;
    // Enemies hiding at the scanned body are flushed out.
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* b : all) {
        // The scanning body is not null here: without it the owner is -1, and that case has
        // returned above.
        if (!b || b == scanning || b->bDestroyed || b->iTeamId == scanning->iTeamId) continue;
        const cssWorldTransform* place = Mission_pHidingPlace(b);
        if (place && place == scanned) b->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
    }
    return true;
}

const qel::RecordDescription<cssCommandScan>& cssCommandScan::Record() {
    using C = cssCommandScan;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(
            1, CommandBaseParent<C>(false),
            {HandleReference<C, &C::prScanRef>(" prScanRef: ", E), HandleReference<C, &C::prScanner>(" prScanner: ", E),
             qel::value<C, float>(
                 " fScanTime: ", [](const C& c) { return c.fScanTime; }, [](C& c, const float& v) { c.fScanTime = v; },
                 E)});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandScan::vSave(cssStream& s) const { Record().vDump(*this, s); }

void cssCommandScan::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}
