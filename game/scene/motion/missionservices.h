// What the mission model asks of the layers above it and keeps for them:
// the installed planner, the world's body list, the developer keys, the play
// area, the behaviour reports and tallies, identities, and the bodies' side
// of a queue.
#pragma once

#include <cstdint>

#include "game/foundation/installed.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/transformai_args.h"
#include "game/scene/motion/worldtransform.h"

class cssTransformAI;
class cssMission;
class cssCommandStandin;

// Behaviour reports (broken lists, missing references, refused saved data):
// logged and counted, never fatal; the caller goes on.
void vBehaviourReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int iBehaviourReportCount();
const char* pcLastBehaviourReport();

// The tallies of the developer overlay.
struct BehaviourTallies {
    int32_t iOrdersMade = 0, iOrdersLive = 0;
    int32_t iMissionsMade = 0, iMissionsLive = 0;
    int32_t iMissionUpdates = 0;  // since the start of the tick
    int32_t iAutoScanDestroyed = 0;
    int32_t iAutoScanClassDestroyed = 0;  // by the scan missions' own class
    int32_t iJoinFormationDestroyed = 0;
};
extern BehaviourTallies g_BehaviourTallies;

// Plans a new mission into orders and commands, and runs the stand-in
// commands. The unit behaviour installs its planner; the default knows
// MISSION_FREE and MISSION_NONE only.
class MissionPlanner {
public:
    virtual ~MissionPlanner() = default;
    // False when planning failed (the mission becomes MISSION_NONE).
    virtual bool bPlan(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                       cssTransformAI* object);
    // True when the planner makes no orders for the type yet (such a
    // mission stays queued and does nothing).
    virtual bool bIsUnplanned(int32_t missionType) const;
    // One tick of a stand-in command; true when done.
    virtual bool bRunCommand(cssCommandStandin& c, float dt, cssTransformAI* object);
    // A new mission of the type, planned for the object: of the class the
    // type has (a plain mission by default).
    virtual cssMission* prNewMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                     const cssTargetArg& t3, cssTransformAI* object);
};

// A new planned mission of the type's class, through the installed planner.
cssMission* prNewMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                         cssTransformAI* object);

// The world's body list as the level checks see it (the world sets it; the
// default keeps no levels).
class BehaviourWorld {
public:
    virtual ~BehaviourWorld() = default;
    virtual int iLevel(const cssTransformAI* body) const { return -1; }
    virtual void vMove(cssTransformAI* body, int level) {}
    virtual void vAttach(cssTransformAI* body, cssWorldTransform* reference) {}
    // True while a saved game or scenario loads (no systems update then).
    virtual bool bLoading() const { return false; }
    // The computer players' difficulty of the game (0 very easy .. 4 very
    // hard; the default is normal).
    virtual int iDifficulty() const { return 2; }
    // The saved reference of a world object ({-1, -1} for none), and the
    // object a saved reference names after loading, destroyed ones included
    // (null when none).
    virtual cssObjectRef Reference(const cssWorldTransform* object) const { return {-1, -1}; }
    virtual cssWorldTransform* pFindByReference(const cssObjectRef& ref) const { return nullptr; }
};

inline BehaviourWorld& Behaviour_World() { return qel::Installed<BehaviourWorld>::get(); }

// The developer keys that turn and move a transform by hand (key commands
// 53 to 58 and 61 to 66 of the binding table). The shell installs the
// keyboard; by default no key is pressed. A network game never asks.
class DeveloperKeys {
public:
    virtual ~DeveloperKeys() = default;
    // The key binding of the command was just pressed.
    virtual bool bCommandPressed(int command) { return false; }
    // The key binding of the command was triggered this frame (its press
    // edge only, never while held).
    virtual bool bCommandTriggered(int command) { return false; }
    virtual bool bShiftDown() { return false; }
    // A network game runs (its peers must see the same world: no keys then).
    virtual bool bNetworkGame() { return false; }
    // The scenario editor runs.
    virtual bool bScenarioEditMode() { return false; }
};

// The playable box that keeps bodies in play (the world sets it).
struct PlayAreaRecord {
    bool bActive = false;
    D3DVECTOR rMin{0.0f, 0.0f, 0.0f};
    D3DVECTOR rMax{0.0f, 0.0f, 0.0f};
    float fPushIn = 0.3f;
};
extern PlayAreaRecord g_PlayArea;

// The last identity given (1 at start: the first numbered object gets 2).
extern int32_t iLastAIIdentity;
void vResetAIIdentities();

// What the bodies do around the mission queue of one of their objects: the
// bodies install theirs; the default answers for an object that is no body
// (a camera, a plain transform), which belongs to no formation and has no
// computer.
class QueueBodyServices {
public:
    virtual ~QueueBodyServices() = default;
    // The body's side of giving a mission: leaving its formation.
    virtual void vLeaveFormation(cssTransformAI& object) {}
    // The computer's side of the source marking of a new mission: clears
    // what the computer keeps of the automatic task and answers whether the
    // marking stays armed.
    virtual bool bArmSourceMarking(cssTransformAI& object) { return true; }
    // The asteroid's state value that a clearing of an asteroid's queue sets back to 0.
    virtual void vResetAsteroidState(cssTransformAI& object) {}
    // The formation that takes over the object's AI update: one of formation
    // kind 3 or more that the object belongs to, else null; that formation's
    // AI update, and whether a member is its first.
    virtual cssTransformAI* prUpdatingFormation(cssTransformAI& object) { return nullptr; }
    virtual void vUpdFormationAI(cssTransformAI& formation) {}
    virtual bool bIsFirstMember(const cssTransformAI& formation, const cssTransformAI* member) { return false; }
};
