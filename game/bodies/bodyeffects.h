// The effects and interface services the body code calls. The effects
// install their implementation; the defaults do nothing, so a body works alone.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"
#include "game/foundation/vecmath.h"

class cssBodyTransform;
class cssBody;
class cssBodyModel;

// The effects and interface services the destruction road calls.
class BodyEffects {
public:
    virtual ~BodyEffects() = default;
    // A particle script of the table for the body; false when none was made.
    virtual bool bCreateParticleScript(int index, cssBody* body, bool runOnce, float scale) { return false; }
    virtual void vSpawnExplosion(int definition, float size, cssBodyTransform* body) {}
    // One of the open-portal effect slots for a body jumping through the
    // portal (nothing when it holds one already), and the slot freed.
    virtual void vAddPortalSlot(cssBodyTransform* body, cssBodyTransform* portal) {}
    virtual void vRemovePortalSlot(cssBodyTransform* body) {}
    virtual void vSpawnDebris(cssBody* body, int mesh) {}
    virtual void vAddFadeBody(cssBody* body) {}
    virtual void vOnBodyTransfer(cssBodyTransform* body, cssBodyTransform* attacker) {}
    // The interface selects the body for its player's view; false when it did not.
    virtual bool bSelectBody(cssBodyTransform* body) { return false; }
    // Whether either of the interface's two selection sets holds the body.
    virtual bool bSelectionHolds(const cssBodyTransform* body) { return false; }
    // The status letter the viewing player's interface shows for an asteroid
    // ('M' mine, 'B' base, 'E' an enemy's, ...; 0 none). Drawing only.
    virtual int iGetAsteroidStatus(const cssBodyTransform* asteroid) { return 0; }
    // The models of the effect objects and weapon tables: shield effects by
    // shield type, impacts, explosions, and the "Beam", "Missile" and
    // "Torpedo" tables by blaster type, scanners and portals by number, the
    // "Mine" table; null when there is none.
    enum ModelTable {
        MODEL_SHIELD,
        MODEL_IMPACT,
        MODEL_EXPLOSION,
        MODEL_BEAM,
        MODEL_MISSILE,
        MODEL_TORPEDO,
        MODEL_SCANNER,
        MODEL_PORTAL,
        MODEL_MINE
    };
    virtual const cssBodyModel* pGetModel(int table, int index) { return nullptr; }
    // Weapon events: game event 2 (fired) and 7 (missile away) go to the
    // players' event log through vPostEvent; this one carries the trail of a
    // missile (smoke or the random-offset record of launch kind 3).
    virtual void vRegisterTrail(cssBody* missile, int kind) {}
    // The particle trail of a "ghost" body follows it one frame further.
    virtual void vBuildTrail(cssBody* body) {}
    // The body a piece of particle debris broke from; null for none (and for
    // any other body).
    virtual const cssBodyTransform* pDebrisSource(const cssBodyTransform* debris) { return nullptr; }
    // The artifact a piece of particle debris holds: its technology size and
    // type (-1, -1 none); false for any other body.
    virtual bool bGetDebrisArtifact(const cssBodyTransform* debris, int32_t* techSize, int32_t* techType) {
        return false;
    }
    // The debris' artifact set (-1, -1 takes it away); nothing for any other body.
    virtual void vSetDebrisArtifact(cssBodyTransform* debris, int32_t techSize, int32_t techType) {}
    // The material a piece of particle debris still holds; false for any
    // other body.
    virtual bool bGetDebrisMaterial(const cssBodyTransform* debris, float* material) { return false; }
    // A boarded ship's boarding marker shown or hidden, and its particle
    // effects released when a commando has taken it.
    virtual void vShowBoardingMarker(cssBodyTransform* body, bool on) {}
    virtual void vReleaseParticleSystems(cssBodyTransform* body) {}
    // A tractor beam of the "Tractor" object `index` that the player's
    // source body holds on the target; null when none was made.
    virtual cssBodyTransform* prCreateTractor(int index, int owner, cssBodyTransform* source,
                                              cssBodyTransform* target) {
        return nullptr;
    }
    // A repair beam of the player's from the source's nozzle (a point in the
    // source's frame) to the target; null when none was made. Its end: the
    // beam goes into its ending state and leaves by itself.
    virtual cssBodyTransform* prCreateRepairBeam(int owner, cssBodyTransform* source, const D3DVECTOR& nozzle,
                                                 cssBodyTransform* target) {
        return nullptr;
    }
    virtual void vEndRepairBeam(cssBodyTransform* beam) {}
};

inline BodyEffects& Body_Effects() { return qel::Installed<BodyEffects>::get(); }

// The model of the "Scanner" effect object `index`, or `standIn` while the
// effect objects are not loaded (bodies drawn from it always have a model).
inline const cssBodyModel* Body_pScannerModel(int index, const cssBodyModel& standIn) {
    const cssBodyModel* scanner = Body_Effects().pGetModel(BodyEffects::MODEL_SCANNER, index);
    return scanner ? scanner : &standIn;
}
