/*
 * Recycles short-lived effect bodies through per-kind pools and holds helpers for shots,
 * orientation and saved references. A spawn asks its server for a matching pooled body and
 * respawns it, or constructs a new one; bDestroyPooled offers an ending body to the server and
 * otherwise marks it for deletion. While pooled, a body is out of the play lists, flagged
 * destroyed and held by one reference of the server. vCreateBodyServers must run before pooling
 * can happen, and vUpdateBodyServers, called once per tick, shrinks the pools.
 */
#include "game/bodies/servers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/bodies/asteroid.h"
#include "game/bodies/beam.h"
#include "game/bodies/bodies.h"
#include "game/bodies/blaster.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodylisthook.h"
#include "game/bodies/character.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/mine.h"
#include "game/bodies/missile.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/planets.h"
#include "game/bodies/portal.h"
#include "game/bodies/satellite.h"
#include "game/bodies/scanner.h"
#include "game/bodies/ship.h"
#include "game/bodies/starfield.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"

int32_t g_iBodyUpdateTick = 0;
int32_t g_bDestroyingBodies = 0;

// Null until vCreateBodyServers runs and again after vFreeBodyServers; the spawns then construct
// new bodies instead of looking in a pool.
cssShieldServer* ShieldServer = nullptr;
cssImpactServer* ImpactServer = nullptr;
cssExplosionServer* ExplosionServer = nullptr;
cssScannerServer* ScannerServer = nullptr;
cssBeamServer* BeamServer = nullptr;
cssBlasterServer* BlasterServer = nullptr;

namespace {
// The recycling switches of the six servers; all on.
struct RecycleSwitches {
    int32_t bShields = 1, bImpacts = 1, bExplosions = 1, bScanners = 1, bBeams = 1, bBlasters = 1;
};
// A switch set to 0 makes that server's bRecycleBody refuse each body, so the kind is deleted in
// the common way while its spawns still work.
constexpr RecycleSwitches kRecycleSwitches{};

// Erases the first match and keeps the order of the rest, which the newest-first lists rely on. A
// body that is not listed changes nothing.
void removeFrom(std::vector<cssBodyTransform*>& list, cssBodyTransform* b) {
    auto it = std::find(list.begin(), list.end(), b);
    if (it != list.end()) list.erase(it);
}
}  // namespace

// The lists are function statics, constructed on first call, so even code running during static
// initialisation gets a usable list.
BodyKindList& ShieldList() { static BodyKindList l; return l; }
BodyKindList& ImpactList() { static BodyKindList l; return l; }
BodyKindList& ExplosionList() { static BodyKindList l; return l; }
BodyKindList& ScannerList() { static BodyKindList l; return l; }
BodyKindList& BeamList() { static BodyKindList l; return l; }
BodyKindList& BlasterList() { static BodyKindList l; return l; }

cssBodyServer::cssBodyServer(int minimum, int capacity, int keep, int recycling, BodyKindList* kindList)
    : ppKindList(kindList), iMinFree(minimum), iMaxFree(capacity), iKeep(keep), bRecycle(recycling) {
    // A negative capacity is taken as 0 here, because cast to size_t it would become a huge
    // reservation and throw.
    m_Free.reserve(static_cast<size_t>(capacity > 0 ? capacity : 0));
}

cssBodyServer::~cssBodyServer() {
    // Whatever holds them still, the pooled bodies end with the server,
    // through the deferred deletions: their handles read null before any
    // destructor runs.
    while (!m_Free.empty()) {
        cssBodyTransform* b = m_Free.back().pBody;
        m_Free.pop_back();
        --iFreeCount;
        bQueueForDeletion(b);
    }
    iFlushDeferredDeletes();
}

// With the default period of 250, calls 1 to 250 return false while iTick climbs from 0 to 250;
// call 251 returns true and restarts the count. vTrim and vUpdateBodyServers advance this same
// counter, so using both on one server shortens the interval.
bool cssBodyServer::bTick() {
    if (iTick < iTickPeriod) {
        ++iTick;
        return false;
    }
    iTick = 0;
    return true;
}

bool cssBodyServer::bMatches(const cssBodyTransform* b, const cssBodyModel* model, const cssUnitType* unitType,
                             int inWorld) const {
    // Only types from TRANSFORMTYPE_BODY up are treated as cssBody, so the cast and the model test
    // stay behind this check. Models are compared by name, not by address; a null model asks for a
    // body whose model name is empty.
    if (b->iTransformType >= TRANSFORMTYPE_BODY) {
        const auto* body = static_cast<const cssBody*>(b);
        const std::string& want = model ? model->name : std::string();
        if (body->model.name != want) return false;
    }
    return b->pUnitType == unitType && b->iInWorld == inWorld;
}

// Takes the body out of the general list, the list of full bodies and its kind list, so that walks
// over them do not meet pooled bodies. vPutBackInPlay undoes each step, and a step added to one
// belongs in the other.
void cssBodyServer::vTakeOutOfPlay(cssBodyTransform* b, BodyKindList* kindList) {
    removeFrom(cssBodyTransform::AllBodyTransforms(), b);
    Bodies_vNoteListChanged();
    Bodies_ListHook().vBodyRemoved(b);
    if (b->iTransformType >= TRANSFORMTYPE_BODY) cssBody::bLeaveAllBodies(static_cast<cssBody*>(b));
    if (kindList) removeFrom(*kindList, b);
}

void cssBodyServer::vPutBackInPlay(cssBodyTransform* b, BodyKindList* kindList) {
    auto& all = cssBodyTransform::AllBodyTransforms();
    // Inserted at the front because the lists run newest first: a reused body counts as new.
    all.insert(all.begin(), b);
    Bodies_vNoteListChanged();
    Bodies_ListHook().vBodyAdded(b);
    if (b->iTransformType >= TRANSFORMTYPE_BODY) cssBody::vEnterAllBodies(static_cast<cssBody*>(b));
    if (kindList) kindList->insert(kindList->begin(), b);
}

bool cssBodyServer::bRecycleBody(cssBodyTransform* b) {
    // These tests come before anything is changed, so on false the body is untouched and the
    // caller can still delete it. The bDestroyed test also keeps a body from being pooled twice,
    // since pooled bodies carry that flag.
    if (!bRecycle || g_bDestroyingBodies || iFreeCount >= iMaxFree || b->bDestroyed) return false;
    vTakeOutOfPlay(b, ppKindList);
    // The collision record as constructed.
    b->pContacts = nullptr;
    b->vClearProximities();
    b->pStrongestContact = nullptr;
    b->prStrongestOther = nullptr;
    b->iContactCount = -1;
    b->usStrongestKind = 0;
    b->fStrongestDist2 = 0.0f;
    b->bDestroyed = true;
    // The count now tells whether anyone else holds the body: 1 means the server alone. A body
    // with two other holders enters at 3 and cannot be reused until both have let go.
    ++b->iRefCount;  // the server's own reference
    iAddFree(b, g_iBodyUpdateTick);
    return true;
}

// Keeps iFreeCount in step with m_Free. It neither takes a reference nor unlists the body;
// bRecycleBody has done both before calling.
int cssBodyServer::iAddFree(cssBodyTransform* b, int32_t stamp) {
    m_Free.push_back({b, stamp});
    return ++iFreeCount;
}

// Searches from the newest entry to the oldest and returns the first that fits, or null. The owner
// is ignored, so a body may be reused for another player.
cssBodyTransform* cssBodyServer::pTakeRecycled(const cssBodyModel* model, const cssUnitType* unitType, int,
                                               int inWorld) {
    // The index is tested before it is decremented, which suits an unsigned counter: three entries
    // are visited as 2, 1, 0, and an empty list ends at once.
    for (size_t k = m_Free.size(); k-- > 0;) {
        const FreeEntry e = m_Free[k];
        // A body pooled in this very tick is passed over, so it is not reborn while the tick that
        // ended it still runs; one with other holders is passed over because they would suddenly
        // be pointing at a different effect.
        if (e.iStamp == g_iBodyUpdateTick || e.pBody->iRefCount != 1) continue;
        if (!bMatches(e.pBody, model, unitType, inWorld)) continue;
        m_Free.erase(m_Free.begin() + static_cast<std::ptrdiff_t>(k));
        --iFreeCount;
        cssBodyTransform* b = e.pBody;
        if (b->iInWorld) vPutBackInPlay(b, ppKindList);
        b->iStaggerPhase = 0;
        b->bDestroyed = false;
        // The server's reference is dropped by hand, from 1 to 0, without queueing a deletion: the
        // caller is about to use the body.
        --b->iRefCount;
        return b;
    }
    return nullptr;
}

void cssBodyServer::vReleaseBodies(int n) {
    // A zero or negative n releases nothing, so callers can pass iFreeCount - iKeep without
    // checking its sign. vReleaseAll passes the count by value, so the decrements below do not cut
    // the loop short.
    for (int k = 0; k < n && !m_Free.empty(); ++k) {
        cssBodyTransform* b = m_Free.back().pBody;
        m_Free.pop_back();
        --iFreeCount;
        if (b->iRefCount <= 1) {
            // Gone with the next deletion pass, not at once: walks of this
            // tick may still hold it in their snapshots.
            b->iRefCount = 0;
            bQueueForDeletion(b);
        } else {
            // Others still refer to it: back into the lists, destroyed, and
            // deleted when the last of them lets go.
            vPutBackInPlay(b, ppKindList);
            b->vReleaseRefDebug();
        }
    }
}

// Acts only on the call where bTick comes due. A negative n trims down to iKeep; otherwise up to n
// bodies go, but iMinFree stay. With 25 free, a minimum of 10 and n = 20, 25 - 20 = 5 is below 10,
// so 15 are released and 10 remain.
void cssBodyServer::vTrim(int n) {
    if (!bTick()) return;
    if (n < 0)
        vReleaseBodies(iFreeCount - iKeep);
    else
        vReleaseBodies(iFreeCount - n < iMinFree ? iFreeCount - iMinFree : n);
}

// --- Spawns ---------------------------------------------------------------------------------

namespace {
// A pooled body of the server when one matches (re-initialised and freed of
// its missions), else a new one. Without its server (no scene) the new body
// ends the common way.
template <class B, class... Args>
B* spawnOn(cssBodyServer* server, const cssBodyModel* model, cssUnitType* unitType, int owner, Args... args) {
    // The downcast holds only while each server pools a single class, so a body must be handed to
    // the server of its own kind.
    if (server)
        if (auto* b = static_cast<B*>(server->pTakeRecycled(model, unitType, owner, 1))) {
            b->vRespawn(args...);
            b->prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, true, true);
            return b;
        }
    return new B(args...);
}
}  // namespace

cssShield* cssBodyServer::pSpawn(const cssBodyModel* model, cssUnitType* unitType, int owner,
                                 cssBodyTransform* parent, float x, float y, float z, cssBodyTransform* attacker,
                                 cssBodyTransform* source) {
    // Model, unit type and owner are passed twice: the first set picks the pooled body, the second
    // begins the arguments for vRespawn or the constructor, which therefore must accept the same
    // list. The other spawns through spawnOn follow this pattern.
    return spawnOn<cssShield>(ShieldServer, model, unitType, owner, model, unitType, owner, parent, x, y, z, attacker,
                              source);
}

cssImpact* cssBodyServer::pSpawnAt(const cssBodyModel* model, cssUnitType* unitType, int owner,
                                   cssBodyTransform* parent, float x, float y, float z, cssBodyTransform* attacker,
                                   cssBodyTransform* source) {
    return spawnOn<cssImpact>(ImpactServer, model, unitType, owner, model, unitType, owner, parent, x, y, z, attacker,
                              source);
}

cssExplosion* cssBodyServer::pSpawnExplosion(const cssBodyModel* model, cssUnitType* unitType, int owner,
                                             cssBodyTransform* parent, float x, float y, float z, float damage) {
    return spawnOn<cssExplosion>(ExplosionServer, model, unitType, owner, model, unitType, owner, parent, x, y, z,
                                 damage);
}

cssBeam* cssBodyServer::pSpawnProjectile(const cssBodyModel* model, cssUnitType* unitType, int owner,
                                         cssBodyTransform* shooter, const BodyNode* mount, float damage,
                                         float damageValue, int weaponId, cssBodyTransform* target) {
    // Beams do not go through spawnOn because their respawn can fail, and so can pCreate; callers
    // must be ready for null.
    if (auto* b = BeamServer ? static_cast<cssBeam*>(BeamServer->pTakeRecycled(model, unitType, owner, 1)) : nullptr) {
        if (!b->bRespawn(model, unitType, owner, shooter, mount, damage, damageValue, weaponId, target, 0)) {
            // The beam has already left the pool and rejoined the play lists, so it has to be
            // destroyed again, not merely forgotten.
            b->bDestroy(false);
            return nullptr;
        }
        b->prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, true, true);
        return b;
    }
    return cssBeam::pCreate(model, unitType, owner, shooter, mount, damage, damageValue, weaponId, target);
}

cssBlaster* cssBodyServer::pSpawnBlaster(int owner, cssBodyTransform* shooter, float x, float y, float z, float dx,
                                         float dy, float dz, float damage, float damageValue, int mount) {
    // Bolts are matched with a null model and unit type, so a pooled bolt fits when its unit type
    // is null too and, as a full body, its model name is empty.
    return spawnOn<cssBlaster>(BlasterServer, nullptr, nullptr, owner, owner, shooter, x, y, z, dx, dy, dz, damage,
                               damageValue, mount);
}

cssScanner* cssBodyServer::pSpawnScanner(const cssBodyModel* model, cssUnitType* unitType, int owner,
                                         cssBodyTransform* scanned, cssBodyTransform* scanning) {
    return spawnOn<cssScanner>(ScannerServer, model, unitType, owner, model, unitType, owner, scanned, scanning);
}

// --- Scene life cycle -------------------------------------------------------------------------

// A references record of its own version line, then the body's references.
void vSaveOwnReferences(const cssBody& b, cssStream& s) {
    s << static_cast<int32_t>(1) << "\n";
    // The qualified call skips virtual dispatch. A plain call would land in an override of a
    // derived class, and would recurse without end if that override uses this helper.
    b.cssBody::vSaveReferences(s);
    s.vSaveEnd();
}
void vLoadOwnReferences(cssBody& b, cssStream& s) {
    if (!bReadVersion(s, 1)) return;
    b.cssBody::vLoadReferences(s);
    // The failure is not returned; it stays in the stream, where the caller has to test for it.
    if (s.bFailed()) return;
    s.vLoadEnd();
}

void vResetBodyClassCounters() {
    cssShip::iShipCounter = 0;
    cssShield::iShieldCounter = 0;
    cssImpact::iImpactCounter = 0;
    cssExplosion::iExplosionCounter = 0;
    cssScanner::iScannerCounter = 0;
    cssFog::iFogCounter = 0;
    cssDust::iDustCounter = 0;
    cssStarField3D::iStarFieldCounter = 0;
    cssBeam::iBeamCounter = 0;
    cssBlaster::iBlasterCounter = 0;
    cssMissile::iMissileCounter = 0;
    cssSatellite::iSatelliteCounter = 0;
    cssNavPoint::iNavPointCounter = 0;
    cssCharacter::iCharacterCounter = 0;
    cssAsteroid::iAsteroidCounter = 0;
    cssSun::iSunCounter = 0;
    cssPlanet::iPlanetCounter = 0;
    cssPortal::iPortalCounter = 0;
    cssMineGroup::iGroupCounter = 0;
    cssMine::iMineCounter = 0;
    // A new world has no sun damage until a sun's record or the editor gives it.
    fSunDamage = 0.0f;
}

void vCreateBodyServers() {
    // Frees the old servers first, so a second creation leaks nothing and their pooled bodies are
    // gone before the counters restart.
    vFreeBodyServers();
    vResetBodyClassCounters();
    // The numbers are minimum, capacity and keep. For the bolts below, 50, 400 and 200 mean that
    // pooling stops at 400 free bodies, the periodic trim goes down to 200, and vTrim with a count
    // leaves at least 50.
    ShieldServer = new cssShieldServer(10, 100, 30, kRecycleSwitches.bShields, &ShieldList());
    ImpactServer = new cssImpactServer(40, 100, 50, kRecycleSwitches.bImpacts, &ImpactList());
    ExplosionServer = new cssExplosionServer(10, 100, 20, kRecycleSwitches.bExplosions, &ExplosionList());
    ScannerServer = new cssScannerServer(10, 100, 20, kRecycleSwitches.bScanners, &ScannerList());
    BeamServer = new cssBeamServer(10, 100, 90, kRecycleSwitches.bBeams, &BeamList());
    BlasterServer = new cssBlasterServer(50, 400, 200, kRecycleSwitches.bBlasters, &BlasterList());
}

// Deleting a null pointer does nothing, so this may run before any creation or twice in a row.
void vFreeBodyServers() {
    delete ShieldServer;
    ShieldServer = nullptr;
    delete ImpactServer;
    ImpactServer = nullptr;
    delete ExplosionServer;
    ExplosionServer = nullptr;
    delete ScannerServer;
    ScannerServer = nullptr;
    delete BeamServer;
    BeamServer = nullptr;
    delete BlasterServer;
    BlasterServer = nullptr;
}

bool bBodyServersReady() {
    return ShieldServer && ImpactServer && ExplosionServer && ScannerServer && BeamServer && BlasterServer;
}

// Each server counts its own ticks and, when due, drops what exceeds iKeep: 260 free bolts with a
// keep of 200 lose the 60 newest, while 150 lose none.
void vUpdateBodyServers() {
    // A missing server (the scene did not start) has nothing to trim.
    for (cssBodyServer* s : std::initializer_list<cssBodyServer*>{ShieldServer, ImpactServer, ExplosionServer,
                                                                  ScannerServer, BeamServer, BlasterServer})
        if (s && s->bTick()) s->vReleaseBodies(s->iFreeCount - s->iKeep);
}

// Empties the pools at once, without waiting for the tick, and keeps the servers for further use.
// Bodies that others still hold return to the play lists, flagged destroyed.
void vPurgeBodyServers() {
    for (cssBodyServer* s : std::initializer_list<cssBodyServer*>{ShieldServer, ImpactServer, ExplosionServer,
                                                                  ScannerServer, BeamServer, BlasterServer})
        if (s) s->vReleaseAll();
}

bool bDestroyPooled(cssBodyTransform* b, cssBodyServer* server, bool force) {
    if (b->bDestroyed) return false;
    // Runs before the pool is tried, and bDestroyed stays false until after it, because
    // bRecycleBody refuses a body already flagged. The early return above limits this call to once
    // per life; pTakeRecycled clears the flag for the next one.
    b->vOnDestroy();
    if (server && server->bRecycleBody(b)) return true;
    // The common road (vOnDestroy has run).
    b->bDestroyed = true;
    // Without force, a body still referenced is only flagged and false is returned; with force it
    // is queued whatever its count.
    if (!force && b->iRefCount != 0) return false;
    bQueueForDeletion(b);
    return true;
}

void vReturnViewFromShot(cssBodyTransform* shot, cssBodyTransform* launcher) {
    if (!shot || shot->iOwner < 0) return;
    PlayerTable& players = Players_Table();
    PlayerView& view = Players_View();
    const int owner = shot->iOwner;
    // A view that follows something else is left alone.
    if (view.prGetCurrentBody(owner) != shot) return;
    cssBodyTransform* sun = nullptr;
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        if (t->iTransformType == TRANSFORMTYPE_SUN && !t->bDestroyed) {
            sun = t;
            break;
        }
    // The order in the braces is the order of preference. Null and destroyed candidates are passed
    // over, and if none is left the selection does not change.
    for (cssBodyTransform* next : {launcher, players.prGetKeyBody(owner), view.prGetDefaultBody(owner), sun})
        if (next && !next->bDestroyed) {
            qel::Installed<BodyEffects>::get().bSelectBody(next);
            return;
        }
}

D3DVECTOR rUnitDirection(const D3DVECTOR& direction) {
    D3DVECTOR forward = direction;
    // A null vector has no length to divide by, so it gets a fixed direction instead of being
    // normalised.
    if (bIsNullVector(forward))
        forward = D3DVECTOR(0, 0, 1);
    else
        fNormalize(forward);
    return forward;
}

bool bOrientAcross(const D3DVECTOR& side, const D3DVECTOR& forward, D3DMATRIX* R) {
    D3DVECTOR right, up;
    rCrossProduct(right, side, forward);
    // For unit inputs this length is the sine of the angle between them, so 0.0001 rejects angles
    // under about 0.006 degrees, where the right axis would be mostly rounding noise. R has not
    // been written yet.
    if (Magnitude(right) < 0.0001f) return false;
    fNormalize(right);
    // Needs no normalising, as forward and right are perpendicular unit vectors. Side (0,1,0) with
    // forward (0,0,1) gives right (1,0,0) and up (0,1,0).
    rCrossProduct(up, forward, right);
    vSetRotationRows(R, right, up, forward);
    return true;
}

void vOrientFromDirection(const D3DVECTOR& direction, D3DMATRIX* R) {
    // Upright where it can be; straight up or down, the up axis leans to +Z.
    const D3DVECTOR forward = rUnitDirection(direction);
    if (bOrientAcross(D3DVECTOR(0, 1, 0), forward, R)) return;
    D3DVECTOR right, up;
    // Reached only with forward almost along the Y axis, so the product with Z cannot vanish.
    // Forward (0,1,0) gives up (1,0,0) and right (0,0,1); forward (0,-1,0) gives up (-1,0,0) and
    // the same right.
    rCrossProduct(up, forward, D3DVECTOR(0, 0, 1));
    rCrossProduct(right, up, forward);
    fNormalize(right);
    vSetRotationRows(R, right, up, forward);
}

// Writes just the 3x3 part; the fourth row and column, and with them any translation, keep the
// caller's values.
void vSetRotationRows(D3DMATRIX* R, const D3DVECTOR& right, const D3DVECTOR& up, const D3DVECTOR& forward) {
    R->_11 = right.x, R->_12 = right.y, R->_13 = right.z;
    R->_21 = up.x, R->_22 = up.y, R->_23 = up.z;
    R->_31 = forward.x, R->_32 = forward.y, R->_33 = forward.z;
}

cssObjectRef BodyReference(const cssBodyTransform* b) {
    cssObjectRef r;
    // The cast of a null pointer yields null, so no body is saved as type -1 and id -1, which
    // pFindBodyByReference turns back into null.
    const auto* body = dynamic_cast<const cssBody*>(b);
    r.iType = body ? 0 : -1;
    r.iId = body ? body->BodyId : -1;
    // A formation has no model: it is named by its body-transform serial.
    if (!body && b && b->iTransformType == TRANSFORMTYPE_FORMATION) {
        r.iType = 1;
        r.iId = b->iBodyTransformId;
    }
    return r;
}

cssBodyTransform* pFindBodyByReference(const cssObjectRef& r) {
    if (r.iType == 1) {
        // Only listed transforms can be found, so the formation must already be loaded when the
        // reference is resolved.
        for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
            if (t->iTransformType == TRANSFORMTYPE_FORMATION && t->iBodyTransformId == r.iId) return t;
        return nullptr;
    }
    return r.iType == 0 ? cssBody::pFindById(r.iId) : nullptr;
}

bool bSavedRangeValid(float range, float travelled) {
    // The finite tests reject NaN and infinity. The distance flown may be negative; the range may
    // not.
    if (std::isfinite(range) && range >= 0.0f && std::isfinite(travelled)) return true;
    WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: a shot's range %g (flown %g) is no distance",
                   static_cast<double>(range), static_cast<double>(travelled));
    return false;
}

bool bReadVersion(cssStream& s, int current) {
    int32_t v = 0;
    s >> v;
    // Tested before the version is compared, so a failed read is not also reported as a version
    // mismatch.
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, current);
    return true;
}
