// What the trigger runner and the flow and combat classes ask of the layers
// above scripting (the world, the interface, the network, the campaign and
// the player profile) and of the body details the scripts read. The world
// installs its answers; the defaults answer "none", so the runner works alone
// in tests, which install their own.
#pragma once

#include <cstdint>
#include <vector>

#include "game/foundation/installed.h"
#include "game/scripting/interfaceservices.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssPlayer;
class cssUnitType;

class RunnerServices {
public:
    virtual ~RunnerServices() = default;

    // --- The world ------------------------------------------------------------------------------
    virtual bool bNetworkGame() { return false; }
    // Inside the playable box (always while it is unset).
    virtual bool bIsInPlayArea(const D3DVECTOR& at) { return true; }
    // A new playable box (minimum and maximum X both 0: none): the world's
    // extent, its fog-of-war grid and its asteroids' collisions follow it.
    virtual void vSetPlayableArea(const D3DVECTOR& min, const D3DVECTOR& max) {}
    // The world's body list and asteroid list, in list order.
    virtual void vGetWorldBodies(std::vector<cssBodyTransform*>& out) { out.clear(); }
    // A number that moves on whenever a body enters or leaves that list.
    // 0: the list keeps no such number, and the scripts keep nothing they
    // found in it from one question to the next.
    virtual uint64_t uWorldBodiesStamp() { return 0; }
    virtual void vGetWorldAsteroids(std::vector<cssBodyTransform*>& out) { out.clear(); }
    // The scene has a sun that is not destroyed; the scenario's sun damage.
    virtual bool bHasLiveSun() { return false; }
    virtual float fSunDamage() { return 0.0f; }
    // Whether the gates of the world update let the triggers run: tutorial
    // mode, the interface's blocking state and a screen fade.
    virtual int iTutorialMode() { return TutorialMode; }
    virtual bool bInterfaceBlocked() { return false; }
    virtual bool bFadeActive() { return false; }
    // A movie script plays (its triggers run instead of the scenario's).
    virtual bool bMovieScriptPlaying() { return false; }

    // --- Interface ------------------------------------------------------------------------------
    virtual void vShowGameResult(int result) {}
    // The speed limits (fMaxSpeed, fMaxAccel) that keep candidate `index` of
    // the listed bodies at the pace of the player's group it flies in; false
    // when it is in no group that limits it.
    virtual bool bGetGroupSpeedLimits(const std::vector<cssBodyTransform*>& bodies, int index, float limits[2]) {
        return false;
    }
    // Makes room around a newly set-up formation (its members spread out
    // when the formation's shape would overlap them); nothing by default.
    virtual void vCheckFormationSpace(cssBodyTransform* formation) {}
    // The scenario editor's trigger trace with its display flag set.
    virtual bool bEditorTriggerTrace() { return false; }

    // --- Network ----------------------------------------------------------------------------------
    virtual void vMarkPlayerOut(int player, int victoryState) {}

    // --- Campaign and player profile -----------------------------------------------------------
    // A player profile is active: the current mission of its campaign is
    // marked done and the progress saved.
    virtual bool bProfileActive() { return false; }
    virtual void vMarkMissionDone() {}
    // The campaign has a further mission to offer; the player is taken on.
    virtual bool bCampaignHasNextMission() { return false; }
    virtual void vContinueCampaign() {}

    // --- Files ----------------------------------------------------------------------------------------
    // The event script of that name in the event-script folder can be read.
    virtual bool bEventScriptReadable(const char* name) { return false; }
    // The current scenario's path (its file name decides the ".prv" name).
    virtual const char* pcCurrentScenario() { return ""; }

    // --- Bodies -------------------------------------------------------------------------------------
    // The attacked-unit alert: a body's (or formation's) computer told it is
    // under attack; the reach of a body's second sensor (0 without sensors,
    // a formation its members' largest).
    virtual void vSetUnderAttack(cssBodyTransform* body) {}
    virtual float fSecondSensorRange(cssBodyTransform* body) { return 0.0f; }
    // What GAME OVER weighs: the body lies inside the playable box; its unit
    // type carries a weapon; the cargo it holds; the cost values of its
    // build queue; a mining plant's stored amount (below 0: none); an
    // asteroid's sub-kind and whether the player detects it.
    virtual bool bBodyInPlayArea(cssBodyTransform* body) { return true; }
    virtual bool bUnitArmed(cssBodyTransform* body) { return false; }
    virtual float fCargoLoad(cssBodyTransform* body) { return 0.0f; }
    virtual float fBuildQueueCost(cssBodyTransform* body) { return 0.0f; }
    virtual float fStoredAmount(cssBodyTransform* body) { return -1.0f; }
    virtual int iAsteroidSubKind(cssBodyTransform* body) { return 0; }
    virtual bool bDetectedBy(cssBodyTransform* body, int player) { return false; }
    // The designs the player can build now, at most `most`.
    virtual void vListBuildableDesigns(cssPlayer& player, std::vector<cssUnitType*>& out, int most) { out.clear(); }
    // The game options GAME OVER reads.
    virtual bool bResourceCushion() { return false; }
    virtual bool bTeamCarries() { return false; }
};

inline RunnerServices& Runner_Services() { return qel::Installed<RunnerServices>::get(); }
