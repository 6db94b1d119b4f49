#include "game/bodies/satellite.h"

#include <algorithm>

#include "game/bodies/playertable.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/bodyservices.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/collide.h"
#include "game/bodies/computer.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/collisions.h"
#include "game/shell/config/settings.h"
#include "game/scene/motion/movejournal.h"

int32_t cssSatellite::iSatelliteCounter = 0;

std::vector<cssSatellite*>& cssSatellite::Satellites() {
    static std::vector<cssSatellite*> list;
    return list;
}

cssSatellite::cssSatellite(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
                           const D3DVECTOR& facing, const D3DVECTOR& angles, const D3DVECTOR* scale)
    : cssBody(model, unitType, owner, 1, position, facing) {
    iTransformType = TRANSFORMTYPE_SATELLITE;
    iClassSerial = iSatelliteCounter++;
    if (pComputer) pComputer->iChangeDoctrine(DOCTRINE_NONE);
    // Known to every player of the owner's team (the marks are per player).
    if (owner >= 0 && iTeamId >= 0) {
        PlayerTable& players = Players_Table();
        for (int p = 0; p < players.iPlayerCount() && p < 8; ++p)
            if (players.iTeam(p) == iTeamId) aiScanned[p] = 1;
    }
    vAppendNameNumber(owner);
    vSetPosition(*this, position);
    rPositionOld = position;
    vUpdTranslationMatrix();
    RotationVector = angles;
    rAnglesOld = angles;
    vUpdRotationMatrix();
    if (scale) ScaleVector = *scale;
    vUpdWorldMatrix();
    Satellites().insert(Satellites().begin(), this);
}

cssSatellite::~cssSatellite() {
    // Out of its player first, however it ended: no player list keeps a
    // deleted satellite.
    Players_Units().vRemoveBody(iOwner, this, 0);
    auto& list = Satellites();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
}

void cssSatellite::vOnDestroy() {
    auto& list = Satellites();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Satellite removed: owner = %d, ID = %d\n", iOwner, iBodyTransformId);
    }
    StuffOut("Satellite destroyed: owner = %d, ID = %d\n", iOwner, iBodyTransformId);
    cssBody::vOnDestroy();
}

void cssSatellite::vUpd(float dt, D3DMATRIX* frame) {
    if (!g_Settings.Bodies.flag_satellite || bDestroyed) return;
    cssBody::vUpd(dt, frame);
    if (g_Settings.Bodies.flag_ship_collision)
        for (stcContact* c = pContacts; c && !bDestroyed; c = c->pNext)
            if (c->prOther && c->prOther->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS && bCollisionAnswered(this, c))
                vCollide(c);
    vUpdWorldMatrix();
}

// --- Records --------------------------------------------------------------------------------------

namespace {
constexpr int kSatelliteVersion = 1;
constexpr int kSatelliteReferencesVersion = 1;
}  // namespace

const qel::RecordDescription<cssSatellite>& cssSatellite::Record() {
    static const qel::RecordDescription<cssSatellite> record(
        kSatelliteVersion, heldBaseRecord<cssSatellite, cssBody>(true),
        {
            qel::field<&cssSatellite::bIsInPlace>("bIsInPlace: ", qel::kRecordEndsLine),
            qel::field<&cssSatellite::iSpaceportId>("iSpaceportId: ", qel::kRecordEndsLine),
        });
    return record;
}

void cssSatellite::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssSatellite::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // Space ports stay out of their owner's lists.
    if (Players_Table().bHasPlayer(iOwner) && iGetUnitType() != SPACEPORT) Players_Units().vAddBodyTransform(this);
}

void cssSatellite::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kSatelliteReferencesVersion) << "\n";
    cssBody::vSaveReferences(s);
    s.vSaveEnd();
}

void cssSatellite::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, kSatelliteReferencesVersion)) return;
    cssBody::vLoadReferences(s);
    if (s.bFailed()) return;
    s.vLoadEnd();
}
