/*
 * Builds, updates, saves and hashes the suns and planets of the world. The constructors share
 * vSetUp, which takes a serial number, names the body and puts it at the front of its class's
 * list; the destructor takes it out again. A sun's update just rebuilds its world matrix, while a
 * planet's also runs the base update and then drags in and destroys ships and satellites that come
 * too close. The atmosphere's look is worked out apart from that, in vUpdAliases, and stays out of
 * the hash. Saving and loading go through one static record description per class.
 */
#include "game/bodies/planets.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "game/bodies/bodyorbit.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/defences.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"

// One value shared by all suns, though each sun's record carries it: loading any sun overwrites it
// for the others.
float fSunDamage = 0.0f;

namespace {
constexpr int kSunVersion = 1;
constexpr int kPlanetVersion = 1;

const BodiesSettings& Bodies() { return g_Settings.Bodies; }

// Both destructors end here. A body missing from the list is no error: the "removed" line is
// skipped and just "destroyed" is logged.
template <class T>
void vLeaveList(std::vector<T*>& list, T* body, const char* kind, int owner, int id) {
    auto it = std::find(list.begin(), list.end(), body);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("%s removed: owner = %d, ID = %d", kind, owner, id);
    }
    StuffOut("%s destroyed: owner = %d, ID = %d", kind, owner, id);
}

}  // namespace

// --- Sun ----------------------------------------------------------------------------------------

int32_t cssSun::iSunCounter = 0;

std::vector<cssSun*>& cssSun::SunList() {
    // Built on the first call, so the list exists by the time any constructor or destructor asks
    // for it, whatever the order of static initialisation.
    static std::vector<cssSun*> list;
    return list;
}

// The facing is a direction here, added to the position to give the base a point to look at:
// position (10, 0, 0) with facing (0, 0, 1) looks at (10, 0, 1). The placed cssPlanet constructor
// hands its facing to the base unchanged.
cssSun::cssSun(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position, const D3DVECTOR& facing)
    : cssBody(model, unitType, -1, 1, position, position + facing) {
    rPositionOld = position;
    vUpdWorldMatrix();
    vSetUp();
}

cssSun::cssSun(const cssBodyModel* model, cssUnitType* unitType, int owner)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vSetUp();
}

void cssSun::vSetUp() {
    iTransformType = TRANSFORMTYPE_SUN;
    bIsClickable = 1;
    // The serial must be taken before the name, which carries it. It counts suns ever made, so a
    // destroyed sun's number is not used again.
    iClassSerial = iSunCounter++;
    bIsCenterOfWorld = 1;
    vAppendNameNumber(iClassSerial);
    vSetDisplayed(Bodies().flag_sun);
    SunList().insert(SunList().begin(), this);
    pSunLight = cssBodyComponentLookup::pvGetComponent(&model, "", MESHALIAS_LIGHT, -1);
}

cssSun::~cssSun() { vLeaveList(SunList(), this, "Sun", iOwner, iIdentity); }

// The base update is not called, so nothing that cssBody::vUpd does happens to a sun.
void cssSun::vUpd(float, D3DMATRIX*) {
    if (bDestroyed) return;
    vUpdWorldMatrix();
}

void cssSun::vUpdAliases(float dt) {
    if (bDestroyed) return;
    cssBody::vUpdAliases(dt);
}

namespace {
// The sun passed in is ignored; these two only give the global the getter and setter shape that a
// record value needs.
float fGetSunDamage(const cssSun&) { return fSunDamage; }
void vSetSunDamage(cssSun&, const float& value) { fSunDamage = value; }

const qel::RecordDescription<cssSun>& SunRecord() {
    static const qel::RecordDescription<cssSun> record(
        kSunVersion, heldBaseRecord<cssSun, cssBody>(false),
        {
            qel::value<cssSun, float>("SunDamage: ", &fGetSunDamage, &vSetSunDamage, qel::kRecordEndsLine),
            qel::field<&cssSun::bIsCenterOfWorld>("bIsCenterOfWorld: ", qel::kRecordEndsLine),
        });
    return record;
}
}  // namespace

void cssSun::vDump(cssStream& s) { SunRecord().vDump(*this, s); }

void cssSun::vLoad(cssStream& s) {
    if (!SunRecord().bLoad(*this, s)) s.vSetFailed();
}

void cssSun::vSaveReferences(cssStream& s) const { vSaveOwnReferences(*this, s); }
void cssSun::vLoadReferences(cssStream& s) { vLoadOwnReferences(*this, s); }

void cssSun::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(bIsCenterOfWorld);
}

// --- Planet -------------------------------------------------------------------------------------

int32_t cssPlanet::iPlanetCounter = 0;

std::vector<cssPlanet*>& cssPlanet::PlanetList() {
    static std::vector<cssPlanet*> list;
    return list;
}

// The list has the newest planet first, so of several planets with the same key the one made last
// is found. Planets with a moon id and destroyed ones still in the list are passed over; null when
// none is left.
cssPlanet* prFindPlanet(int raceKey) {
    for (cssPlanet* p : cssPlanet::PlanetList())
        if (!p->bDestroyed && p->iRaceId == raceKey && p->iMoonId == -1) return p;
    return nullptr;
}

// Falls in a straight line from 1 at the surface to 0 at sixteen radii above it, capped at the
// maximum. With radius 10 the reach t is 160: at distance 90 the height is 80 and the result 0.5.
// Below the surface the height is negative and the line passes 1, so only the cap limits it. A
// zero or negative radius gives 0 and avoids the division.
float fAtmosphereIntensity(float distance, float radius, float maximum) {
    const float h = distance - radius, t = 16.0f * radius;
    if (!(t > 0.0f) || h > t) return 0.0f;
    const float v = (t - h) / t;
    return std::min(v, maximum);
}

// The planet is no player's body: it is made without an owner, and the race
// key only chooses its looks and lets the world find it.
cssPlanet::cssPlanet(const cssBodyModel* model, cssUnitType* unitType, int raceKey, cssBodyTransform* centre,
                     const D3DVECTOR& orbitAngles, float orbitDistance, const D3DVECTOR& angularSpeed,
                     const D3DVECTOR& spin)
    : cssBody(model, unitType, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vSetUp(raceKey, spin);
    if (centre) {
        // The orbit comes first because it sets the position that the facing below is worked out
        // from.
        Body_prGiveOrbit(*this, centre, orbitAngles, orbitDistance, angularSpeed);
        const D3DVECTOR& c = centre->TranslationVector;
        // A planet exactly on its centre has no direction to face, so it keeps the angles it was
        // made with.
        if (!(c.x == TranslationVector.x && c.y == TranslationVector.y && c.z == TranslationVector.z)) {
            vSetAnglesToPoint(TranslationVector, c);
            // Old and current angles are made equal, so the turn towards the centre leaves no
            // difference between them.
            rAnglesOld = RotationVector;
            vUpdRotationMatrix();
            vUpdWorldMatrix();
        }
    }
    // Has to follow vSetUp, since the switch is chosen by the serial number given there.
    vSetDisplayed(iDisplaySwitch());
}

cssPlanet::cssPlanet(const cssBodyModel* model, cssUnitType* unitType, int raceKey, const D3DVECTOR& position,
                     const D3DVECTOR& facing, const D3DVECTOR& spin)
    : cssBody(model, unitType, -1, 1, position, facing) {
    vSetUp(raceKey, spin);
    rPositionOld = position;
    vUpdTranslationMatrix();
    vUpdWorldMatrix();
    vSetDisplayed(1);
}

void cssPlanet::vSetUp(int raceKey, const D3DVECTOR& spin) {
    iTransformType = TRANSFORMTYPE_PLANET;
    iClassSerial = iPlanetCounter++;
    iMoonId = -1;
    iOwner = -1;
    iTeamId = -1;
    iRaceId = raceKey;
    const std::string& n = model.name;
    // Compares the first four letters without regard to case, so "Planet01" matches "PLAN".
    // Shorter names fail before any letter is read, and the cast keeps toupper defined for
    // characters above 127.
    auto prefix = [&](const char* p) {
        if (n.size() < 4) return false;
        for (int i = 0; i < 4; ++i)
            if (std::toupper(static_cast<unsigned char>(n[static_cast<size_t>(i)])) != p[i]) return false;
        return true;
    };
    bIsStandardModel = prefix("PLAN") || prefix("MOON") ? 1 : 0;
    vAppendNameNumber(iClassSerial);
    bIsAccelerated = 0;
    bIsBreaked = 0;
    rRotationSpeed = spin;
    pAtmosphereNode = cssBodyComponentLookup::pvGetComponent(&model, "ATMO", MESHALIAS_TRANSLUSCENT, 0);
    // The looks by race: a player of race 0 in the key's slot gets its own
    // surface and materials. Keys name player slots 0..7 only.
    PlayerTable& players = Players_Table();
    // The range tests stand first, so the player table is asked only about slots it counts. With a
    // race 0 player in slot 2, key 2 gives surfaces 4 and 5 and material 0; otherwise they are 0,
    // 1 and 1.
    const bool race0 = raceKey >= 0 && raceKey < 8 && raceKey < players.iPlayerCount() &&
                       players.bHasPlayer(raceKey) && players.iRace(raceKey) == 0;
    iSurfaceTextureIndex[0] = race0 ? 4 : 0;
    iSurfaceTextureIndex[1] = race0 ? 5 : 1;
    iCloudMaterial = iAtmosphereMaterial = race0 ? 0 : 1;
    PlanetList().insert(PlanetList().begin(), this);
}

cssPlanet::~cssPlanet() { vLeaveList(PlanetList(), this, "Planet", iOwner, iIdentity); }

// The first planet made has serial 0 and its own flag; all later ones share the second. The flag
// gates more than drawing: at 0, vUpd returns before the base update and the crash burn.
int cssPlanet::iDisplaySwitch() const {
    return iClassSerial == 0 ? Bodies().flag_home_planet1 : Bodies().flag_home_planet2;
}

void cssPlanet::vUpd(float dt, D3DMATRIX* frame) {
    if (bDestroyed || !iDisplaySwitch()) return;
    cssBody::vUpd(dt, frame);
    vCrashBurn();
    vUpdWorldMatrix();
    // The step does not use dt, so the clouds turn by the number of updates, not by elapsed time.
    fCloudsAngle += fCloudsAngleDelta * fCloudSpeedFactor;
}

void cssPlanet::vCrashBurn() {
    const float R = fRadiusMax;
    // The bodies met are taken first: destroying one changes no proximity
    // record, but the walk stays clear of what the steps below do.
    std::vector<std::pair<cssBodyTransform*, float>> met;
    for (const stcProximity* p = pGetProximities(); p; p = p->pNext) {
        auto* b = dynamic_cast<cssBodyTransform*>(p->prOther);
        if (!b || b->bDestroyed) continue;
        if (b->iTransformType != TRANSFORMTYPE_SHIP && b->iTransformType != TRANSFORMTYPE_SATELLITE) continue;
        met.emplace_back(b, p->fDist2);
    }
    for (auto [b, e] : met) {
        if (b->bDestroyed) continue;
        const float r = b->fRadiusMax;
        // Both limits are measured from the planet's centre and widened by the body's own radius.
        // The proximity record holds a squared distance, so the limits are squared to match: with
        // R 100, a begin factor of 1.5 and r 5, the pull starts at 155, when e is at most 24025.
        const float begin = R * fCrashBurnBegin + r, end = R * fCrashBurnEnd + r;
        if (e <= begin * begin) {
            // Points from the planet to the body, so subtracting it pulls the body in. The pull is
            // added again on each update spent inside the limit.
            D3DVECTOR d = b->TranslationVector - TranslationVector;
            // A body at the very centre has no way in: passed over this update.
            if (std::fabs(d.x) <= 1e-8f && std::fabs(d.y) <= 1e-8f && std::fabs(d.z) <= 1e-8f) continue;
            fNormalize(d);
            b->rTranslationSpeed -= d * fCrashBurnSpeed;
            b->rTranslationAccel = D3DVECTOR(0, 0, 0);
            const cssMission* reach = b->prFindMission(MISSION_REACH);
            // Checks whether the body's first reach command already names this planet; without it
            // the mission would be given anew on each update.
            const bool headsHere = reach && !reach->orders.empty() && !reach->orders.front().commands.empty() &&
                                   reach->orders.front().commands.front().bRefersTo(this);
            if (!headsHere) b->prGiveMission(MISSION_REACH, this, this, {}, 1, 1);
            if (auto* ship = dynamic_cast<cssShip*>(b)) ++ship->iMagma;
            b->bSetPowerLevel(b, -1.0f, 0);
            // The body's own radius along the inward direction: the side turned to the planet.
            vShieldOnCrash(b, d * -r);
        }
        // Tested apart from the pull, and bDestroyed is read again because the steps above may
        // have ended the body.
        if (!b->bDestroyed && e <= end * end) cssBodySystems::iDestroyed(b, nullptr, 0.0f, nullptr);
    }
}

// Called on each update of the fall, so it leaves at once when the body already has a live shield.
// Bodies whose first defence is not a shield get none.
void cssPlanet::vShieldOnCrash(cssBodyTransform* b, const D3DVECTOR& at) {
    const cssDefenseStats* S = b->pDefence ? b->pDefence->pFirstStats() : nullptr;
    if (!S || S->iType != DEFENSE_SHIELD || !ShieldServer) return;
    for (cssBodyTransform* t : ShieldList())
        if (static_cast<cssShield*>(t)->prParent.get() == b && !t->bDestroyed) return;
    const cssBodyModel* model = Body_Effects().pGetModel(BodyEffects::MODEL_SHIELD, S->iShieldType);
    cssBodyServer::pSpawn(model, nullptr, b->iOwner, b, at.x, at.y, at.z, this, this);
}

void cssPlanet::vUpdAliases(float dt) {
    if (bDestroyed || !iDisplaySwitch()) return;
    D3DVECTOR eye;
    if (pAtmosphereNode && Players_View().bGetViewerEye(&eye)) {
        // Drawing only: the viewer's height over the surface.
        fAtmosphereIntensity =
            ::fAtmosphereIntensity(Magnitude(eye - TranslationVector), fRadiusMax, pAtmosphereNode->fx.fHigh);
        pAtmosphereNode->fx.fValue = fAtmosphereIntensity;
    }
    cssBody::vUpdAliases(dt);
}

namespace {
// One element of a pair of texture indexes, saved under its own label.
template <int32_t (cssPlanet::*A)[2], int I>
qel::RecordField<cssPlanet> element(const char* label) {
    // A member pointer cannot name a single array element, so each one gets its own getter and
    // setter. The array and index are template arguments, which leaves the lambdas without
    // captures.
    return qel::value<cssPlanet, int32_t>(
        label, [](const cssPlanet& p) -> int32_t { return (p.*A)[I]; },
        [](cssPlanet& p, const int32_t& v) { (p.*A)[I] = v; }, qel::kRecordEndsLine);
}

const qel::RecordDescription<cssPlanet>& PlanetRecord() {
    using P = cssPlanet;
    // Surface indexes and materials are part of the record, so a load replaces what vSetUp chose
    // by race.
    static const qel::RecordDescription<P> record(
        kPlanetVersion, heldBaseRecord<P, cssBody>(false),
        {
            qel::field<&P::iMoonId>(" iMoonId: "),
            qel::field<&P::acSpecialName>(" acSpecialName: ", qel::kRecordEndsLine),
            element<&P::iSurfaceTextureIndex, 0>("iSurfaceTextureIndex[0]"),
            element<&P::iSurfaceTextureIndex, 1>("iSurfaceTextureIndex[1]"),
            element<&P::iGlowTextureIndex, 0>("iGlowTextureIndex[0]"),
            element<&P::iGlowTextureIndex, 1>("iGlowTextureIndex[1]"),
            element<&P::iCloudsTextureIndex, 0>("iCloudsTextureIndex[0]"),
            element<&P::iCloudsTextureIndex, 1>("iCloudsTextureIndex[1]"),
            qel::field<&P::iCloudMaterial>("iCloudMaterial", qel::kRecordEndsLine),
            qel::field<&P::iAtmosphereMaterial>("iAtmosphereMaterial", qel::kRecordEndsLine),
            qel::field<&P::fCloudsAngle>("fCloudsAngle", qel::kRecordEndsLine),
            qel::field<&P::fCloudsAngleDelta>("fCloudsAngleDelta", qel::kRecordEndsLine),
            qel::field<&P::fCloudSpeedFactor>("fCloudSpeedFactor", qel::kRecordEndsLine),
            qel::field<&P::fCloudDistFactor>("fCloudDistFactor", qel::kRecordEndsLine),
            qel::field<&P::bCloudVisible>("bCloudVisible", qel::kRecordEndsLine),
            qel::field<&P::fCrashBurnSpeed>("fCrashBurnSpeed", qel::kRecordEndsLine),
            qel::field<&P::fCrashBurnBegin>("fCrashBurnBegin", qel::kRecordEndsLine),
            qel::field<&P::fCrashBurnEnd>("fCrashBurnEnd", qel::kRecordEndsLine),
        });
    return record;
}
}  // namespace

void cssPlanet::vDump(cssStream& s) { PlanetRecord().vDump(*this, s); }

void cssPlanet::vLoad(cssStream& s) {
    if (!PlanetRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // A planet belongs to no team, whatever the load left here.
    iTeamId = -1;
}

void cssPlanet::vSaveReferences(cssStream& s) const { vSaveOwnReferences(*this, s); }
void cssPlanet::vLoadReferences(cssStream& s) { vLoadOwnReferences(*this, s); }

void cssPlanet::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(iMoonId);
    // The angle counts towards the state although it looks like mere decoration, so it may change
    // only in step with the updates, never with drawing.
    h.vFloat(fCloudsAngle);
    h.vFloat(fCrashBurnSpeed);
    h.vFloat(fCrashBurnBegin);
    h.vFloat(fCrashBurnEnd);
}
