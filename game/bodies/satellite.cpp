#include "game/bodies/satellite.h"

#include <algorithm>

#include "game/bodies/playertable.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/playerview.h"
#include "game/bodies/bodyorbit.h"
#include "game/bodies/bodytuning.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/orbit.h"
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

cssSatellite::cssSatellite(const cssBodyModel* model, cssUnitType* unitType, int owner, cssWorldTransform* orbited,
                           const D3DVECTOR& startAngles, float distance, const D3DVECTOR& angularSpeed,
                           const D3DVECTOR& position, const D3DVECTOR* scale)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    iTransformType = TRANSFORMTYPE_SATELLITE;
    if (orbited) {
        // The orbit is built from its angles and distance (not from where the
        // satellite stands when it begins), the satellite on its orbit point.
        Body_prGiveOrbit(*this, orbited, startAngles, distance, angularSpeed);
        // The satellite keeps the distance it was given (not the one it
        // stands at when the orbit begins), and its orbit point is not
        // turned with the body it circles: a satellite of a spinning planet
        // does not spin round with it.
        if (auto* command = dynamic_cast<cssOrbit*>(prFindActiveCommand(COMMAND_ORBIT_POSsnap_FACEno))) {
            command->bCreateRefRelativePos = 0;
            command->bHasPos = 1;
        }
    }
    vSetPosition(*this, position);
    rPositionOld = position;
    vUpdTranslationMatrix();
    vConstruct(owner, scale);
}

cssSatellite::cssSatellite(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
                           const D3DVECTOR& facing, const D3DVECTOR& angles, const D3DVECTOR* scale)
    : cssBody(model, unitType, owner, 1, position, facing) {
    iTransformType = TRANSFORMTYPE_SATELLITE;
    vSetPosition(*this, position);
    rPositionOld = position;
    vUpdTranslationMatrix();
    RotationVector = angles;
    rAnglesOld = angles;
    vConstruct(owner, scale);
}

void cssSatellite::vConstruct(int owner, const D3DVECTOR* scale) {
    iClassSerial = iSatelliteCounter++;
    if (pComputer) pComputer->iChangeDoctrine(DOCTRINE_NONE);
    // Known to every player of the owner's team (the marks are per player).
    if (owner >= 0 && iTeamId >= 0) {
        PlayerTable& players = Players_Table();
        for (int p = 0; p < players.iPlayerCount() && p < 8; ++p)
            if (players.iTeam(p) == iTeamId) aiScanned[p] = 1;
    }
    vAppendNameNumber(owner);
    vUpdRotationMatrix();
    if (scale) vSetScale(*scale);  // the radius follows the scale
    vSetDisplayed(g_BodySettings.bSatellites);
    bIsInPlace = 0;
    vUpdWorldMatrix();
    Satellites().insert(Satellites().begin(), this);
}

cssSatellite::~cssSatellite() {
    // Out of its player first, however it ended: no player list keeps a
    // deleted satellite.
    Players_Units().vRemoveBody(iOwner, this, 0);
    // Its lines go out however it leaves: destroyed first or not.
    vLeaveList();
    StuffOut("Satellite destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssSatellite::vLeaveList() {
    auto& list = Satellites();
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    StuffOut("Satellite removed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssSatellite::vOnDestroy() {
    vLeaveList();
    cssBody::vOnDestroy();
}

void cssSatellite::vUpd(float dt, D3DMATRIX* frame) {
    if (!g_BodySettings.bSatellites || bDestroyed) return;
    cssBody::vUpd(dt, frame);
    if (g_Settings.Bodies.flag_ship_collision)
        for (stcContact* c = pContacts; c && !bDestroyed; c = c->pNext)
            if (c->prOther && c->prOther->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS && bCollisionAnswered(this, c))
                vCollide(c);
    vUpdWorldMatrix();
}

void cssSatellite::vUpd(float dt) {
    cssTransformAI::vUpd(dt);
    // Every satellite looks at the key; a player with a starter ship gets no
    // second one, so one press makes one ship however many satellites see it.
    DeveloperKeys& keys = qel::Installed<DeveloperKeys>::get();
    if (bDestroyed || keys.bNetworkGame() || !keys.bCommandPressed(kStarterShipKeyCommand)) return;
    const int viewer = Players_View().iViewingPlayer();
    if (Players_Table().bHasPlayer(viewer)) Players_Units().iSpawnStarterShip(viewer);
}

void cssSatellite::vUpdAliases(float dt) {
    if (!g_BodySettings.bSatellites || bDestroyed) return;
    cssBody::vUpdAliases(dt);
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
