// What the body code needs of the layers above it (players, effects, the
// interface, scripting) and the simulation tuning values it reads.
//
// The higher layers install their implementations; the defaults here do
// nothing, so that a body works alone (tests, tools).
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssBody;
class cssUnitType;
class cssBodyModel;

constexpr int kPlayerNumMax = 8;  // PLAYER_NUM_MAX

// The kinds of world objects (TransformType) beyond those the motion layer
// names. Kinds above 8 are bodies with a model.
enum : int32_t {
    TRANSFORMTYPE_TRANSFORMAI = 1,
    TRANSFORMTYPE_BODYTRANSFORM = 3,
    TRANSFORMTYPE_FORMATION = 4,
    TRANSFORMTYPE_BLASTER = 5,
    TRANSFORMTYPE_SHOCK = 6,
    TRANSFORMTYPE_REPAIR = 7,
    TRANSFORMTYPE_SCRIPT = 8,
    TRANSFORMTYPE_FOG = 10,
    TRANSFORMTYPE_DUST = 11,
    TRANSFORMTYPE_MIST = 12,
    TRANSFORMTYPE_SPECIAL = 13,
    TRANSFORMTYPE_DEBRIS_CLOUD = 14,
    TRANSFORMTYPE_STARFIELD = 15,
    TRANSFORMTYPE_PARTICLE_DEBRIS = 19,
    TRANSFORMTYPE_SPACEPORT = 20,
    TRANSFORMTYPE_SATELLITE = 21,
    TRANSFORMTYPE_SHIP = 22,
    TRANSFORMTYPE_CHARACTER = 23,
    TRANSFORMTYPE_MINE = 24,
    TRANSFORMTYPE_MISSILE = 25,
    TRANSFORMTYPE_BEAM = 26,
    TRANSFORMTYPE_SHIELD = 27,
    TRANSFORMTYPE_TRACTOR = 28,
    TRANSFORMTYPE_PORTAL = 29,
    TRANSFORMTYPE_EXPLOSION = 37,
    TRANSFORMTYPE_ENERGYSPHERE = 38,
    TRANSFORMTYPE_IMPACT = 39,
    TRANSFORMTYPE_SCANNER = 40,
    TRANSFORMTYPE_ZONE = 42,
    TRANSFORMTYPE_ASTEROIDCLUSTER = 43,
    TRANSFORMTYPE_MINEGROUP = 44,
    TRANSFORMTYPE_DEBUG = 45,
    TRANSFORMTYPE_COUNT = 46,
};
// The kind's name as scenario and saved-game files store it; null outside 0..45.
const char* pcTransformTypeName(int kind);

// Game events the body code posts.
enum BodyEvent : int32_t {
    EVENT_WEAPON_FIRED = 2,
    EVENT_SHIELD_HIT = 3,
    EVENT_UNIT_CREATED = 5,
    EVENT_UNIT_LOST = 6,
    EVENT_POWERED_UP = 7,  // also posted for a missile launch

    EVENT_POWERED_DOWN = 8,
    EVENT_UNDER_ATTACK = 38,
    EVENT_MAJOR_LOSS = 46,
};

// Kill tallies of the player statistics.
enum BodyKill : int32_t { KILL_SHIP = 0, KILL_ASTEROID = 1, KILL_SATELLITE = 2 };

// The player records as the bodies read them.
class BodyPlayers {
public:
    virtual ~BodyPlayers() = default;
    virtual int iPlayerCount() { return 0; }
    // The player whose view is drawn (the fog of war of the drawing); -1 none.
    virtual int iViewingPlayer() { return -1; }
    // The eye of the viewing player's camera (drawing only); false without one.
    virtual bool bGetViewerEye(D3DVECTOR* eye) { return false; }
    virtual bool bHasPlayer(int player) { return false; }
    virtual int iTeam(int player) { return -1; }
    virtual int iRace(int player) { return -1; }
    virtual bool bIsComputer(int player) { return false; }
    // The owner's doctrine table: doctrine d (0..9) as the owner maps it.
    virtual int iMapDoctrine(int player, int doctrine) { return doctrine; }
    // Default doctrines: 0 fighters, 1 capital ships, 2 general; -1 none.
    virtual int iDefaultDoctrine(int player, int which) { return -1; }
    // The per-doctrine retreat thresholds, refit settings and repair ranges.
    virtual bool bDoctrineTables(int player, float retreat[10], int32_t refit[10], int32_t repair[10]) {
        return false;
    }
    virtual void vPostEvent(int event, int player, cssBodyTransform* body) {}
    // A new unit of the type for the player (in play, in its lists); null when none was made.
    virtual cssBodyTransform* prCreateBody(int player, cssUnitType* unitType) { return nullptr; }
    // Enters a (loaded) body in its owner's lists.
    virtual void vAddBodyTransform(cssBodyTransform* body) {}
    // Takes a body from its player; with destroy set it also leaves play.
    // The default (no player records) destroys it when asked.
    virtual void vRemoveBody(int player, cssBodyTransform* body, int destroy);
    virtual void vCountKill(int player, int what) {}
    virtual float fAvailableResources(int player) { return 0.0f; }
    virtual void vSetResources(int player, float value) {}
    virtual float fResources(int player) { return 0.0f; }
    // Ship statistics: one more ship built; the largest fleet at least n.
    virtual void vCountShipBuilt(int player, int fleetCandidate) {}
    virtual int iShipCount(int player) { return 0; }
    virtual bool bIsAlly(int player, int other) { return false; }
    // Rebuilds the technology bonus row of a body's computer (after a load).
    virtual void vApplyTechBonuses(cssBodyTransform* body) {}
};

// The effects and interface services the destruction road calls.
class BodyEffects {
public:
    virtual ~BodyEffects() = default;
    // A particle script of the table for the body; false when none was made.
    virtual bool bCreateParticleScript(int index, cssBody* body, bool runOnce, float scale) { return false; }
    virtual void vSpawnExplosion(int definition, float size, cssBodyTransform* body) {}
    virtual void vSpawnDebris(cssBody* body, int mesh) {}
    virtual void vAddFadeBody(cssBody* body) {}
    virtual void vNotifyUnitAttacked(cssBodyTransform* body) {}
    virtual void vOnBodyTransfer(cssBodyTransform* body, cssBodyTransform* attacker) {}
    // The models of the effect objects and weapon tables: shield effects by
    // shield type, impacts, explosions, and the "Beam", "Missile" and
    // "Torpedo" tables by blaster type; null when there is none.
    enum ModelTable { MODEL_SHIELD, MODEL_IMPACT, MODEL_EXPLOSION, MODEL_BEAM, MODEL_MISSILE, MODEL_TORPEDO, MODEL_SCANNER };
    virtual const cssBodyModel* pGetModel(int table, int index) { return nullptr; }
    // Weapon events: game event 2 (fired) and 7 (missile away) go to the
    // players' event log through vPostEvent; this one carries the trail of a
    // missile (smoke or the random-offset record of launch kind 3).
    virtual void vRegisterTrail(cssBody* missile, int kind) {}
};

// The simulation tuning values (the settings tool's switches and the combat
// values). All are simulation inputs: a network game runs the network profile.
struct BodyTuning {
    int bOverrideAi = 0, bOverrideDoctrine = 0, bOverrideStats = 0, bOverrideExpl = 0, bOverrideDebris = 0;
    int bOverrideBuildSize = 0;
    int bInvincible = 0;
    int bFriendlyFire = 0;
    int bFriendlyCollisionDamage = 0;
    int bCheckBox6 = 0;
    float fReduceShockwaveFactor = 1.0f;
    float fBankMaxMass = 500.0f;
    float fDeltaAngCap = 0.1f, fDeltaAngDest = 0.1f, fDeltaAngSCap = 0.1f;
    float fDamageRatio = 0.25f;
    float fFormTranslationSpeedFactor = 0.35f;  // the combat speed factor
    float fFormTranslationAccelFactor = 0.5f;   // the combat acceleration factor
    float fDocProxCheck = 0.0f;
    // World states the bodies read.
    int bNoKills = 0;          // the script action "NO KILLS"
    int bHoloMode = 0;         // holographic mode
    int bScenarioEditMode = 0;
    int bFogOfWar = 1;
    int bShips = 1;            // "flag_ships"
    int bCapitalPush = 1;      // "flag_capital_push"
    int bFastDock = 0;
    int bAutoYup = 1;          // "flag_auto_yup": idle ships level themselves
    // Banking of the drawn ship model (display only): "flag_banking",
    // "fBankingFactorRot", "fBankingFactorAv", "fBankingFactorAvX" and the
    // three maxima ("fBankingMaxRoll", "...Pitch", "...Yaw", radians).
    int bBanking = 0;
    float fBankingFactorRot = 10.0f, fBankingFactorAv = 1.0f, fBankingFactorAvX = 1.0f;
    float fBankingMaxRoll = 1.0471976f, fBankingMaxPitch = 1.0471976f, fBankingMaxYaw = 1.0471976f;
    // The weapon switches of the settings tool: hits pass shields whole; no
    // missiles are launched.
    int bOverrideShields = 0, bOverrideMissiles = 0;
    // "flag_blaster": bolts move and hit only while it is on (every peer of
    // a network game keeps it on).
    int bBlasters = 1;
    // The level of detail of the settings tool: with bFixedLOD set the level
    // iFixedLOD, else the first threshold of afLOD (ended by 0.0) at or below
    // a body's projected size, kept within iMinLOD..iMaxLOD. With
    // bCullSmallBodies set, bodies smaller on screen than their unit type's
    // minimum sizes (else fMinScreenX by fMinScreenY, pixels) are not drawn.
    int bFixedLOD = 0, iFixedLOD = 0, iMinLOD = 0, iMaxLOD = 8;
    float afLOD[9] = {0.05f, 0.01f, 0.005f, 0.001f, 0.0005f, 0.0001f, 5e-05f, 0.0f, 0.0f};
    int bCullSmallBodies = 0;
    float fMinScreenX = 0.0f, fMinScreenY = 0.0f;

    // The values every peer of a network game starts from.
    void vApplyNetworkProfile();
};
extern BodyTuning g_BodyTuning;

// The world's pause word (bit 0: paused) the body systems read.
extern int32_t g_iWorldPause;
