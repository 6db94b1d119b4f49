// What the player records ask of the subsystems above them and of the
// players' own parts (research and spy reports, answered by the players
// themselves; sightings, events, groups, the interface's camera shots and
// body sets, music, the world's lists and tick counter, the network, the
// editor). The program installs its answers; the other defaults answer
// "none" or 0, so a player works alone in tests, which install their own.
#pragma once

#include <vector>

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssPlayer;
class cssBodyTransform;
class cssResearchNode;
class cssUnitType;
class CUICameraShot;
class CUIBodySet;
class cssScene;
struct cssNode;
struct AIPersonality;

// The per-doctrine values a new player copies from the personality of type 0.
struct PlayerDoctrineSeed {
    float afRetreatAtDamage[10] = {};
    int aiRepairRange[10] = {};
    int aiRefit[10] = {};
    int aiDefaultFormation[10] = {};
    float afGroupAttackValue[10] = {};
};

class PlayerServices {
public:
    virtual ~PlayerServices() = default;

    // --- The world: tick counter, lists, memory status ---------------------------------
    virtual int iUpdateTick() { return 0; }
    // The world's body-transform list, satellite list and planet list
    // (planets and moons), in list order.
    virtual void vGetWorldBodies(std::vector<cssBodyTransform*>& out) { out.clear(); }
    virtual void vGetWorldSatellites(std::vector<cssBodyTransform*>& out) { out.clear(); }
    virtual void vGetWorldPlanets(std::vector<cssBodyTransform*>& out) { out.clear(); }
    virtual void vMemoryStatus(const char* text) {}
    // The world box (all zero for a world without one) and the scenario's
    // kind of game (0 a plain scenario; 1 players at start locations ...).
    virtual void vGetWorldBox(D3DVECTOR& min, D3DVECTOR& max) {
        min = D3DVECTOR(0.0f, 0.0f, 0.0f);
        max = min;
    }
    virtual int iScenarioGameType() { return 0; }
    // Every ship that runs a defend command gets its frames-on-same-target
    // count from the combat settings.
    virtual void vResetDefendFrames() {}
    // A body's detection flag for a player.
    virtual bool bDetectedBy(cssBodyTransform* body, int player) { return false; }
    virtual void vSetDetectedBy(cssBodyTransform* body, int player) {}
    // Clears the ping mark of a nav point.
    virtual void vClearPingMark(cssBodyTransform* navPoint) {}

    // --- The player's 3D view -------------------------------------------------------------
    // The scene the player's view draws into, whose camera is the player's
    // camera (the interface's main scene, for the viewing player); null: the
    // player has no view.
    virtual cssScene* pGetViewScene(cssPlayer& player) { return nullptr; }
    // The world's bodies as the frame draws them (a node list of bodies).
    virtual cssNode* pGetDrawnBodies() { return nullptr; }
    // One alias pass of the view over the world's alias body list, for the
    // given pass number with the player's camera; false when the world has
    // no such list.
    virtual bool bRunViewAliasPass(cssPlayer& player, cssScene* scene, int pass) { return false; }

    // --- Network and front end ------------------------------------------------------------
    virtual bool bNetworkGame() { return false; }
    virtual int iNetLocalPlayer() { return 0; }
    virtual int iNetPlayerCount() { return 0; }
    virtual bool bNetSlotIsComputer(int slot) { return false; }
    // The local slot of the front end's game setup; -1 when the game did not
    // start from it.
    virtual int iSetupLocalSlot() { return -1; }

    // --- Interface, music and editor -------------------------------------------------------
    virtual CUICameraShot* pCaptureCameraShot() { return nullptr; }
    // Restores the shot (re-selecting its bodies) and refills the second body
    // set with the first set's bodies of the new viewing player.
    virtual void vRestoreCameraShot(CUICameraShot* shot, int player) {}
    virtual void vFreeCameraShot(CUICameraShot* shot) {}
    virtual void vSelectBody(cssBodyTransform* body) {}
    // The bodies of the interface's selection, in order.
    virtual void vGetSelection(std::vector<cssBodyTransform*>& out) { out.clear(); }
    // Takes the body out of the interface's selection when the selection
    // holds it; true when it was taken out.
    virtual bool bRemoveFromSelection(cssBodyTransform* body) { return false; }
    // The interface's view follows the body, which has taken the place of
    // the one it followed (a character launched from its pod).
    virtual void vFollowReplacedBody2(cssBodyTransform* body) {}
    virtual void vMusicForViewingPlayer(int race) {}
    virtual void vUpdateEditorMenu() {}
    virtual CUIBodySet* pNewBodySet() { return nullptr; }
    virtual void vDeleteBodySet(CUIBodySet* set) {}
    virtual int iBodySetCount(CUIBodySet* set) { return 0; }
    // Drops the dead bodies of the set, keeping the order; the new count.
    virtual int iCompactBodySet(CUIBodySet* set) { return 0; }

    // --- Groups and pings (groups.cpp) ----------------------------------------------------
    // The members of a body set in order, and one added as the set adds (no
    // destroyed body, no duplicate, at most 512, a reference taken).
    virtual void vGetBodySetMembers(CUIBodySet* set, std::vector<cssBodyTransform*>& out) { out.clear(); }
    virtual void vAddToBodySet(CUIBodySet* set, cssBodyTransform* body) {}
    // Takes the body out of the set (its reference released); false when the
    // set did not hold it. Empties the set.
    virtual bool bRemoveFromBodySet(CUIBodySet* set, cssBodyTransform* body) { return false; }
    virtual void vClearBodySet(CUIBodySet* set) {}
    // A new nav point of the player at the position, made as a ping marker
    // (the ping model's world-object type, scale 1, the ping mark set); null
    // when there is no world to make it in.
    virtual cssBodyTransform* prCreatePingPoint(int player, const D3DVECTOR& at) { return nullptr; }
    // The campaign's current mission index; -1 outside a campaign.
    virtual int iCampaignMissionIndex() { return -1; }
    // The switch that, while scenario-edit mode is on too, throws a loaded
    // player log away (the editor's; cleared by network set-up).
    virtual bool bDiscardLoadedLog() { return false; }
    // The editor's switch that, while scenario-edit mode is on too, drops the
    // objectives of a loaded player record.
    virtual bool bDropSavedObjectives() { return false; }

    // --- The players' parts built elsewhere ----------------------------------------------
    // Personalities: the record of a type (0..2) and the doctrine values it
    // seeds (personality.cpp answers from the program's three records).
    virtual AIPersonality* pGetPersonality(int type);
    virtual bool bGetDoctrineSeed(AIPersonality* personality, PlayerDoctrineSeed& out);
    // Research: the global research lists, the trees of a new world, the
    // design lists, cancelling, completing and the research clock. The
    // players answer these themselves (research.cpp, spyreports.cpp); tests
    // install their own to watch the calls.
    virtual void vClearGlobalResearch() {}
    virtual void vReadResearchTrees(std::vector<cssPlayer*>& players);
    virtual bool bCancelResearch(cssPlayer& player, int owner);
    virtual void vCompleteResearch(cssPlayer& player, cssResearchNode* node);
    virtual void vAdvanceResearch(cssPlayer& player);
    virtual bool bCanBuildDesign(cssPlayer& player, cssUnitType* type);
    // A screen fade or letterbox runs on this machine (the interface's).
    virtual bool bIsFadeActive() { return false; }
    // A player profile is current (campaign play; the front end's).
    virtual bool bProfileCurrent() { return false; }
    // Spy reports, sightings and game events.
    virtual void vSpyTick(cssPlayer& player);
    virtual void vCheckSightings(cssPlayer& player);
    virtual void vTickEvents(cssPlayer& player) {}
    virtual void vPostEvent(int event, int player, int value) {}
    // Resources: the player's builder ship for its key body, and what its
    // portals hold back (active portal, inactive partner).
    virtual cssBodyTransform* prFindBuilderShip(cssPlayer& player, cssBodyTransform* keyBody) { return nullptr; }
    virtual float fPortalCommittedResources(cssPlayer& player) { return 0.0f; }
    // Carriers' detachables not visible or with a clear slot flag, and the
    // value record of the unit types 61 and 63 reading 0.0.
    virtual int iDetachablesGivenBack(cssBodyTransform* carrier) { return 0; }
    virtual bool bValueRecordEmpty(cssBodyTransform* body) { return false; }

    // --- Units (units.cpp) ------------------------------------------------------------------
    // Research: the player's technology bonuses given to a body joining it.
    virtual void vApplyTechBonuses(cssPlayer& player, cssBodyTransform* body);
    // Sightings: a player's sightings updated for a body leaving play.
    virtual void vSetSightings(cssPlayer& player, cssBodyTransform* body);
    // The world: a body taken out of its old player (current bodies and views
    // moved to a fallback).
    virtual void vRemoveBodyFromPlayer(cssBodyTransform* body, int flag) {}
    // Events: a game event about a body posted for a player.
    virtual void vPostBodyEvent(int event, int player, cssBodyTransform* body) {}
    // The player's portals that are active while their partner is not.
    virtual void vGetOpenPortals(cssPlayer& player, std::vector<cssBodyTransform*>& out) { out.clear(); }
};

inline PlayerServices& Players_Services() { return qel::Installed<PlayerServices>::get(); }
