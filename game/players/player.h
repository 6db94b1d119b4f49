// One player of a world, human or computer: identity, economy, statistics,
// doctrines, body lists, research state, heroes, groups, pings and log, and
// the computer player's working record. The table of players is
// playertable.h; resources and support units are resources.cpp.
//
// Bodies the record keeps beyond a tick are held by handles: weak ones for
// the lists (a deleted body reads null and counts as gone), counted ones
// where the record holds a reference (the current body, the computer
// player's tracked body).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/simulation.h"
#include "game/foundation/dxmath.h"
#include "game/foundation/reference.h"
#include "game/players/objective.h"
#include "game/players/playerservices.h"
#include "game/shell/config/settings.h"

class cssBodyTransform;
class cssBodyModel;
class cssFormation;
class cssResearchNode;
class cssStream;
class cssUnitType;
struct cssHero;
struct cssNode;
struct stcRace;


constexpr int kPlayerGroups = 10;
constexpr int kPlayerMaxPings = 20;
constexpr int kPlayerMaxLog = 128;
constexpr int kPlayerDoctrineSlots = 10;
constexpr int kDesignCaches = 4;
constexpr int kDesignCacheSize = 100;
constexpr int kMaxHeroCandidates = 256;
constexpr int kSupportOverride = 10000000;
constexpr int kKeyBodyUnitType = 32;  // a race's home satellite

// A body that exists and is not destroyed (inline: every planning walk
// asks it of each body it meets).
inline bool bLivingBody(const cssBodyTransform* body) { return body && !body->bDestroyed; }

using BodyHandle = cssHandle<cssBodyTransform>;

// A node list of bodies, newest first: adding pushes at the head. Entries
// are weak: a deleted body reads null and is skipped by the walks.
class PlayerBodyList {
public:
    // A list made, copied or gone counts as a change of every list (below).
    PlayerBodyList() { ++s_uAllChanges; }
    PlayerBodyList(const PlayerBodyList& other) : entries(other.entries), uChangeCount(other.uChangeCount) {
        ++s_uAllChanges;
    }
    PlayerBodyList& operator=(const PlayerBodyList& other) {
        entries = other.entries;
        uChangeCount = other.uChangeCount;
        ++s_uAllChanges;
        return *this;
    }
    ~PlayerBodyList() { ++s_uAllChanges; }
    void vPush(cssBodyTransform* body);
    bool bRemove(cssBodyTransform* body);
    bool bContains(const cssBodyTransform* body) const;
    void vClear() {
        entries.clear();
        ++uChangeCount;
        ++s_uAllChanges;
    }
    // The bodies that still exist, head first (a snapshot for walks).
    std::vector<cssBodyTransform*> Snapshot() const;
    // The same snapshot into a buffer the caller keeps (its old contents
    // go, its capacity stays): a walk repeated every tick allocates nothing.
    void vSnapshotInto(std::vector<cssBodyTransform*>& out) const;
    int iCount() const { return static_cast<int>(entries.size()); }
    // Counts the pushes, removals and clears: a reader that kept it sees
    // that the list changed since, even when its length came back.
    uint32_t uChanges() const { return uChangeCount; }
    // The changes of every player's lists together, a list made, copied or
    // gone included: a reader that kept it knows that no list changed since
    // while it reads the same.
    static uint64_t uAllChanges() { return s_uAllChanges; }

private:
    std::vector<BodyHandle> entries;
    uint32_t uChangeCount = 0;
    inline static uint64_t s_uAllChanges = 0;
};

// One sighting of enemy forces.
struct stcSighting {
    uint32_t uUpdate = 0;
    int iFleetValue = 0;
    D3DVECTOR rLocation{0.0f, 0.0f, 0.0f};
    float fMaxSensorRange = 0.0f;
    int bLostShips = 0;
};

// One map ping: the player it belongs to (-1: none), the marked body (a weak
// handle: a ping never keeps its nav point alive), its colour and its
// animation phase. Built, saved and animated in groups.cpp.
struct stcPing {
    int iPlayerId = -1;
    BodyHandle prBody;
    uint32_t iColor = 0;
    float fAnimProgress = 0.0f;

    // Takes the ping out of its player's list (later pings move up), clears
    // the ping mark of its nav point and lets go of the body. The record
    // itself stays with the caller.
    void vRemove();
    // One tick of the blink: the phase grows by 1/32 and starts again at 0
    // once it has passed 1.
    void vAnimate();
    void vSave(cssStream& s) const;
    // False (the stream failed, the ping unchanged) when refused.
    bool bLoad(cssStream& s);
};

// The computer player's working record: the fields the player record saves,
// loads or serves, and the planning's working values (not saved). Every value
// starts at zero.
constexpr int kAIEnemyTypes = 22;     // unit type ids 75..96
constexpr int kAIEnemyFirstType = 75;
constexpr int kAIGroupKinds = 6;      // patrol, guard, main force, strike, artillery, saboteur
constexpr int kAITypeCounts = 49;     // unit type ids 49..97
constexpr int kAIRoleCounters = 8;    // counter 0: every unit with a role; k: role k

// The entries of aiGroupSize.
enum eAIGroup { kGroupPatrol = 0, kGroupGuard, kGroupMainForce, kGroupStrike, kGroupArtil, kGroupSaboteur };

struct stcAIState {
    // Per player slot, the ships of unit type ids 75..96 of the other teams.
    int aiEnemyUnits[8][kAIEnemyTypes] = {};
    // The wanted size of the next group of each kind (eAIGroup); 0: draw anew.
    int aiGroupSize[kAIGroupKinds] = {};
    // The share of the counted units in build role 1..7.
    float afRoleShare[7] = {};
    int iFleetStrength = 0;
    int iEvaluateManpower = 0;
    int iEvaluateFormations = 0;
    int iActiveArtil = 0;
    float fPatrolRadius = 0.0f;
    // The gather points: 3 the main one, 5 the far one, 6 the artillery's;
    // roles 4 to 7 gather at the point of their number.
    D3DVECTOR rMainForceLocation[8] = {};
    // The manpower plan being followed: per manpower level 0..3, entry
    // t - 49 the wanted units of unit type id t (49..97), then the wanted
    // research units (49), spy units (50) and the spare entry (51). A copy of
    // the personality's plan, re-planned every 1250 ticks.
    int aiWantedUnits[4][52] = {};
    // Shared with the units' own behaviour; cleared at the start of each
    // computer tick, 1 to 4 published at its end.
    int aiShipCounters[6] = {};
    int iReevaluateStage = 0;
    cssHandle<cssBodyTransform> prMainForceLeader{cssHandle<cssBodyTransform>::Counted};
    int iDestructionProbeTime = 0;

    // The tick's working values (never saved; the buffers keep their
    // capacity from tick to tick, so a steady tick allocates nothing).
    struct TickValues {
        // What may be spent: a whole amount, truncated at every step that
        // lowers it (the costs it is lowered by are floats).
        int iSpendable = 0;
        // Per unit type id 49..97 (slot t - 49): units and build orders.
        int aiTypeCount[kAITypeCounts] = {};
        int aiRoleCounters[kAIRoleCounters] = {};
        std::vector<cssBodyTransform*> world;
        std::vector<cssBodyTransform*> ships;
        std::vector<cssBodyTransform*> formations;
        std::vector<cssBodyTransform*> satellites;
        std::vector<cssBodyTransform*> bases;
        std::vector<cssBodyTransform*> walk;
        std::vector<cssBodyTransform*> waiting;
        std::vector<cssFormation*> containers;  // where units wait at a builder
        std::vector<cssBodyTransform*> guards;
        std::vector<cssBodyTransform*> candidates;
        // The sightings' walks.
        std::vector<cssBodyTransform*> sightShips;
        std::vector<cssBodyTransform*> sightUnits;
        std::vector<cssBodyTransform*> sightGroups;
        // While a sighting is weighed: the units of sightGroups and
        // sightShips that may be sent, with their order kinds, in list order.
        struct WeighedUnit {
            cssBodyTransform* pBody;
            int iAction;
        };
        std::vector<WeighedUnit> sightGroupStates;
        std::vector<WeighedUnit> sightShipStates;
        // The build steps' walks and the patrol radius's.
        std::vector<cssBodyTransform*> buildBases;
        std::vector<cssBodyTransform*> buildWalk;
        std::vector<cssBodyTransform*> buildPortals;
        std::vector<cssBodyTransform*> upgradeBases;
        std::vector<cssBodyTransform*> patrolBases;

        // Room in every walk buffer for all of the player's `bodies`, made
        // twice that when short. Bodies move between the lists as a player's ships form
        // groups and its formations grow, which would move a buffer sized to
        // one list each time that list reaches a new length; a buffer sized
        // to the whole player moves only once the player's body count has
        // doubled.
        void vMakeRoom(size_t bodies);
    } tick;

    // Entry i (0..7) of the main-force locations; the zero vector outside.
    void vGetAIPoint(D3DVECTOR& out, int i) const;
    // The gather point of a body: its AI order's role decides; entry 3 by default.
    void vGetGatherPoint(D3DVECTOR& out, cssBodyTransform* body) const;
};

struct stcLogEntry {
    int iLogEntryType = 0;
    uint32_t iLogEntryTime = 0;
    std::string acName;
    std::string acDesc;
};

// One of the research list caches: the whole list as it stood for one
// update tick and one research generation (filters are applied per call,
// never cached), so what a list answers never depends on who asked before.
struct stcDesignCache {
    std::vector<cssUnitType*> apDesigns;     // the design lists
    std::vector<cssResearchNode*> apItems;   // the item lists
    int iCount = 0;
    int iStamp = -1;                 // the update tick it was built in (-1: never)
    uint32_t uGeneration = 0;        // the research generation it was built for
};
// The four caches, by the list they keep.
enum eDesignCache { kCacheCompleted = 0, kCacheBuildable = 1, kCacheResearchable = 2, kCacheProspective = 3 };

// A player's team: read as an int. Every write, and every player made or
// gone, moves one count shared by all players, so that a holder of what the
// teams were can tell in one compare that none has changed since (the
// attacked-unit notice asks at every hit).
class PlayerTeamId {
public:
    explicit PlayerTeamId(int value = 0) : iValue(value) { ++s_uChanges; }
    PlayerTeamId(const PlayerTeamId& other) : iValue(other.iValue) { ++s_uChanges; }
    ~PlayerTeamId() { ++s_uChanges; }
    PlayerTeamId& operator=(int value) {
        iValue = value;
        ++s_uChanges;
        return *this;
    }
    PlayerTeamId& operator=(const PlayerTeamId& other) { return *this = other.iValue; }
    operator int() const { return iValue; }
    // The count of writes to any player's team so far.
    static uint64_t uChanges() { return s_uChanges; }

private:
    int iValue;
    static inline uint64_t s_uChanges = 0;
};

class cssPlayer {
public:
    // A new player of the race (its index 0..4; the race record may be null
    // until the race catalogues exist).
    explicit cssPlayer(int raceIndex, stcRace* race = nullptr);
    ~cssPlayer();
    cssPlayer(const cssPlayer&) = delete;
    cssPlayer& operator=(const cssPlayer&) = delete;

    // --- Fields, in record order ---------------------------------------------------------
    int iPlayerId = 0;
    PlayerTeamId iTeamId{0};
    int abIsNeutral[8] = {};
    char acPlayerName[80] = "";
    stcRace* prRace = nullptr;
    int iRaceId = 0;
    int bIsAI = 0;
    std::unique_ptr<stcAIState> prAIState;
    int iLogo = 0;
    int iSupportUnits = 0;
    int iDeadUnits = 0;
    int iResearchUnits = 0;
    int iSpyUnits = 0;
    int iCapitalSupport = 0;
    int iFighterSupport = 0;
    int iAuxSupport = 0;
    int iProbeSupport = 0;
    int iBonusSU = 0;
    float fBonusResearchSU = 0.0f;
    float fBonusSpySU = 0.0f;
    int iDeadSpys = 0;
    int bIsSpyable = 1;
    int bShowStats = 1;
    int iNextSuBack = 0;
    int iMinSuBack = 100;
    int iMaxSuBack = 1000;
    float fSuSpeedUp = 0.0f;
    float fBuildSpeedUp = 1.0f;
    float fResearchSpeedUp = 1.0f;
    int iAutoRepair = 0;
    int bCanBuild = 1;
    int bUsePlayArea = 1;
    int iVictoryState = 0;
    float fResources = 0.0f;
    float fResearchResources = 0.0f;
    int iShipsKilled = 0;
    int iShipsDestroyed = 0;
    int basesDestroyed = 0;
    int basesLost = 0;
    int basesBuilt = 0;
    int shipsCaptured = 0;
    int iLargestFleet = 0;
    int iShipsBuilt = 0;
    // The asteroid-base counter: up by one for every mine or base asteroid
    // of the player's that goes, down by one for every upgrade or downgrade.
    int iAsteroidBases = 0;
    float fTotalResources = 0.0f;
    float resourcesSpentOnArmy = 0.0f;
    float resourcesSpentOnTech = 0.0f;
    int iResearchDone = 0;
    int protosResearched = 0;
    int techLevel = 0;
    int iMaxResearch = 0;
    std::vector<stcSighting> prSightings;  // newest first
    int iPlayerDoctrine = 0;
    int iFighterDoctrine = 0;
    int iCapitalDoctrine = 0;
    int iSupportDoctrine = 0;
    float afRetreatAtDamage[kPlayerDoctrineSlots] = {};
    int aiRepairRange[kPlayerDoctrineSlots] = {};
    int aiRefit[kPlayerDoctrineSlots] = {};
    int aiDefaultFormation[kPlayerDoctrineSlots] = {};
    int aiSubDoctrine[kPlayerDoctrineSlots] = {};
    float afGroupAttackValue[kPlayerDoctrineSlots] = {};
    int iShipAutonomy = 0;
    AIPersonality* prPersonality = nullptr;
    std::vector<stcSighting> prAISightings;  // newest first
    BodyHandle prDefaultBody;
    BodyHandle prKeyBody;
    PlayerBodyList prSatellites;
    PlayerBodyList prShips;
    PlayerBodyList prBases;
    PlayerBodyList prHeroShips;
    PlayerBodyList prFormations;
    std::vector<BodyHandle> prBodyTransforms;  // every body of the player, once each
    // The buffers the body searches walk (snapshots of the lists, so that a
    // body destroyed meanwhile cannot pull a list from under a walk); kept
    // from search to search, so a search allocates nothing once they grew.
    struct SearchWalks {
        std::vector<cssBodyTransform*> baseShips;
        std::vector<cssBodyTransform*> baseBases;
        std::vector<cssBodyTransform*> usableShips;
        std::vector<cssBodyTransform*> asteroids;
        std::vector<cssBodyTransform*> harvestBases;
        std::vector<cssBodyTransform*> world;
    } searchWalks;
    CUIBodySet* prGroups[kPlayerGroups] = {};
    BodyHandle prCurrentBody{BodyHandle::Counted};
    BodyHandle prCamera;
    float fResearchTime = 0.0f;
    cssNode* prResearchTree = nullptr;  // owns its cssResearchNode records
    cssResearchNode* prCurrentResearch = nullptr;
    int bResearchOwner = 1;
    int bResearchPaused = 0;
    int bBuildPaused = 0;
    // A unit type made for the player goes in front; bAddBuiltType,
    // bAddCapturedType and a loaded record append.
    std::vector<cssUnitType*> prBuilt;
    std::vector<cssUnitType*> prCaptured;
    int bPersistantFleet = 0;
    D3DVECTOR rFleetLot{0.0f, 0.0f, 0.0f};
    D3DVECTOR rFleetLotFace{0.0f, 0.0f, 0.0f};
    std::vector<std::unique_ptr<cssHero>> prHeros;  // newest first
    int iHeroLevel = 0;
    int iLastHeroClass = 0;
    std::vector<std::unique_ptr<stcMissionObjective>> prObjectives;  // in the order given
    int iOldMood = 1;
    cssUnitType* prThreatUnitType = nullptr;
    stcDesignCache aprDesignCache[kDesignCaches];
    uint8_t bDesignCacheDirty = 1;
    // Bumped by every change of which items are done or researchable (and
    // whenever bDesignCacheDirty is found set): the caches are valid for one
    // (update tick, generation) pair.
    uint32_t uResearchGeneration = 0;
    int iNumLogEntries = 0;
    stcLogEntry aLog[kPlayerMaxLog];
    int iNumPings = 0;
    stcPing* aprPings[kPlayerMaxPings] = {};  // packed at the front; owned
    CUICameraShot* prCameraShot = nullptr;     // owned through the interface's services

    // --- Bodies of the record --------------------------------------------------------------
    cssBodyTransform* prGetDefaultBody() const { return prDefaultBody.pGet(); }
    cssBodyTransform* prGetKeyBody(int = 0) const { return prKeyBody.pGet(); }
    cssBodyTransform* prGetCurrentBody() const { return prCurrentBody.pGet(); }
    cssBodyTransform* prGetCamera() const { return prCamera.pGet(); }
    void vSetCamera(cssBodyTransform* camera) { prCamera.vSet(camera); }
    // The counted handle releases the old body and references the new one.
    void vSetCurrentBody(cssBodyTransform* body) { prCurrentBody.vSet(body); }
    // A given body as it is; null: the first living planet or moon of the race.
    void vSetDefaultBody(cssBodyTransform* body);
    // Adds a body to prBodyTransforms unless it is there already.
    void vAddToBodyTransforms(cssBodyTransform* body);
    bool bRemoveFromBodyTransforms(cssBodyTransform* body);
    // Drops the entries of deleted bodies.
    void vCompactBodyTransforms();

    // --- Relations, ownership, heroes --------------------------------------------------------
    // 0 Friend, 1 Neutral, 2 Enemy; other values only reach the last step
    // (negative ones not even that). Returns the relation.
    int iSetRelation(cssPlayer* other, int relation);
    void vStampOwnership();
    // The race's heroes copied from the tables and, with drawLevel, the hero
    // level drawn from the game stream (a loaded record keeps its level and
    // draws nothing).
    void vInitHeroes(bool bDrawLevel = true);
    void vOfferHero();
    // The combat value of a unit type against the player's threat type; 0
    // for a race without one or a body without a type.
    int iThreatValue(const cssUnitType* type) const;
    cssHero* prFindHero(int heroId) const;
    cssHero* prFindHeroByName(const char* name) const;

    // --- Body searches, docking and launching (nearestbase.cpp, launch.cpp) -----------------
    // Every search compares squared distances from a best of 1e30 and keeps
    // the first of two equally near bodies; null when nothing qualifies.
    // The nearest base that takes the body in: the key body, the builder
    // ship (for a capital ship), the player's finished carriers and the
    // team's finished base asteroids (a mine for a builder), in the play area.
    cssBodyTransform* prFindNearestBase(cssBodyTransform* body, bool dockCheck);
    cssBodyTransform* prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType, bool restrict);
    // The nearest living, shown ship of prShips.
    cssBodyTransform* prFindNearestUsableBody(const cssBodyTransform* reference);
    // An asteroid of the sub-kind detected by this player: the nearest under
    // the claim limit (-1 none) holding more than the minimum (or, until one
    // is found, anything); failing that, without the limit, the reference
    // owner's own holding more than the minimum. The list defaults to the
    // world's asteroids.
    cssBodyTransform* prFindAsteroid(const cssBodyTransform* reference, int kind, int subKind, int unitType,
                                     bool restrict, float minimum, int claimLimit,
                                     const std::vector<cssBodyTransform*>* list);
    cssBodyTransform* prFindNearestAsteroid(const cssBodyTransform* reference);
    // The mine a harvester should work: by distance for the plain
    // doctrines, else the least threatened of the ten nearest.
    cssBodyTransform* prFindHarvestTarget(cssBodyTransform* harvester, int claimLimit);
    // The nearest living debris this player knows that holds an artifact
    // (both words of its technology pair set); null when none.
    cssBodyTransform* prFindNearestDebris(const cssBodyTransform* reference);
    // The nearest undetected asteroid (or debris) of another team that no
    // science vessel of the reference's team is scanning.
    cssBodyTransform* prFindNearestForeignAsteroid(const cssBodyTransform* reference, bool asteroidsOnly, bool limit,
                                                   float radius, float x, float y, float z);
    // The nearest member of the asteroid cluster still to scan: living,
    // unknown to this player, of another team than the scanner's, of at
    // least the size class (0 below a radius of 45, else 1), and not the
    // target of a scan by a science vessel of the scanner's team.
    cssBodyTransform* prFindScanTarget(const cssBodyTransform* scanner, cssBodyTransform* cluster, int minimumSize);
    // The next finished, living body with an interior after the current
    // body (formations descended into), wrapping once; null when none.
    cssBodyTransform* prNextHabitat();
    // Sends the body (or its group) to the nearest base; 1 when ordered.
    int iDockAtNearestBase(cssBodyTransform* body);
    // A newly built unit comes out of its carrier: through the bays with
    // fast docking, else through a launch plot of the door and out of it.
    // Null, and no body made, when the carrier has no interior or no plot
    // the unit fits; a boarding pod (which keeps no hold) puts its unit out
    // beside itself.
    cssBodyTransform* prLaunchUnit(const cssBodyModel* model, cssUnitType* type, cssBodyTransform* carrier,
                                   int setCurrent, int check);
    // Orders a parked body (or the group it leads) out of its habitat; 1
    // when ordered.
    int bBodyExit(cssBodyTransform* body);

    // --- Groups, pings, log and default doctrines (groups.cpp) ------------------------------
    // The ten groups and the current body. A load refused (bad count, short
    // or foreign data) fails the stream with the cause and changes nothing.
    void vSaveGroups(cssStream& s) const;
    void vLoadGroups(cssStream& s);
    // A ping for the player of the table with that index, on the given nav
    // point or on a new one made at the position. Null, and nothing made,
    // for an index that names no player or when that player has 20 pings.
    stcPing* prAddPing(int player, cssBodyTransform* point, const D3DVECTOR& at, uint32_t color);
    void vDeletePing(int index);
    void vClearPings();
    // Each of the ten groups lets go of its bodies and is deleted (the end
    // of a world, before its bodies go).
    void vReleaseGroups();
    void vRemovePingsOf(cssBodyTransform* body);
    void vSavePings(cssStream& s) const;
    void vLoadPings(cssStream& s);
    // False for a duplicate (same type and texts) or a full log; otherwise
    // the entry is appended, stamped with the mission and its sequence
    // number, and "Log Entry Received" is posted.
    bool bAddLogEntry(int type, const char* name, const char* desc);
    void vClearLog();
    void vSaveLog(cssStream& s) const;
    void vLoadLog(cssStream& s);
    // The fixed values of doctrine slots 0, 2, 5, 6, 7 and 8, and the class
    // doctrines 2.
    void vSetDefaultDoctrines();
    // A new player's doctrine table: every slot's retreat damage, repair
    // range, refit, formation and group-attack value from the personality's
    // seed (zeros without one), sub-doctrine 2, then the default doctrines.
    // The players of a new world are seeded from the personality of type 0.
    void vSeedDoctrines(AIPersonality* personality);
    // Hands the doctrine table to the player's living bodies: every one with
    // a computer takes the retreat damage, refit value and repair range of
    // the ten doctrines, and a formation re-applies the doctrine it has, so
    // that it flies that doctrine's shape of the table. The doctrine set-up
    // action ends with it.
    void vApplyDoctrineTable();

    // --- The 3D view (view3d.cpp) --------------------------------------------------------
    // Draws the world's bodies through the player's view (its scene and the
    // scene's camera). With the alias-pass flag the view's alias passes 32,
    // 34, 40, 38, 36 and 42 run first over the world's alias body list when
    // there is one, and the drawing follows even without a view's timing;
    // without it, a player without a view draws nothing and the drawing is
    // timed as "Render 3D".
    void vRender3D(bool bAliasPass);

    // --- Chat-line test commands (chatcommands.cpp) ----------------------------------------
    // Every player of another team is defeated; research items done and
    // applied (the researchable ones, or every one); the invincibility of
    // the player's bodies; their armour and cargo back to their frame
    // type's; the armour of every body of another team down to 1.
    void vCheatWin();
    void vCheatGetTech();
    void vCheatGetAllTechs();
    void vCheatGod(bool on);
    void vCheatRepairAll();
    void vCheatWeakenEnemy();

    // --- Research (research.cpp) -----------------------------------------------------------
    // Lists fill the caller's array of `capacity` pointers with at most
    // capacity - 1 entries and a closing null; they return the entries.
    int iListCompletedResearch(cssResearchNode** out, int capacity, int bPaidOnly);
    int iListResearchableResearch(cssResearchNode** out, int capacity);
    int iListAvailableResearch(cssResearchNode** out, int capacity, int bResearchableOnly);
    int iListBuildableDesigns(cssUnitType** out, int capacity, int bAffordableOnly, int iSizeLimit);
    int iListProspectiveDesigns(cssUnitType** out, int capacity, int bAffordableOnly, int iSizeLimit);
    // Whether the item may be started now (the availability rule).
    bool bResearchAvailable(const cssResearchNode* item, int bResearchableOnly) const;
    bool bCanBuildDesign(const cssUnitType* type);
    bool bCanBuildProspectiveDesign(const cssUnitType* type);
    bool bStartResearch(cssResearchNode* item, int bOwner);
    bool bCancelResearch(int bOwner);

    // --- Computer player: research choice and support split (airesearch.cpp) ---------------
    // The manpower level of this moment: used support units plus research
    // and spy units below 50 gives 0, below 100 1, below 150 2, else 3.
    int iAIManpowerLevel();
    // The worth of starting the item, looking `depth` steps down the tree
    // (0 for the item itself) under the personality's research weights and
    // the working record's plan; 0 without a personality or record.
    float fScoreResearch(const cssResearchNode* item, int depth);
    // With no research running: starts the best-scoring available item when
    // its cost and the reserve per team member fit into `spendable`.
    void vAIResearch(float spendable);
    // Shares the free support units out between research and spies by the
    // wanted counts of the current manpower level.
    void vAISetResearchAndSpies();
    // One tick of the research clock; true when an item completed.
    bool bUpdateResearch();
    // Applies a done item to the player and its units (the done flag is the
    // caller's).
    void vCompleteResearch(cssResearchNode* item);
    void vApplyTechBonuses(cssBodyTransform* body);
    bool bTechClassApplies(const cssBodyTransform* body, const cssResearchNode* item) const;
    // Learns from a foreign body this player takes in: the number of
    // candidates; with bApply one of them is drawn and completed.
    int iLearnTechFromBody(cssBodyTransform* body, int bApply);
    void vInitDesigns(int bWorkingTree);
    // The item of this player's tree with that id; null when none.
    cssResearchNode* prFindResearch(int id) const;
    // Something changed which items are done or researchable.
    void vResearchChanged() { ++uResearchGeneration; }
    bool bAddBuiltType(cssUnitType* type);
    bool bAddCapturedType(cssUnitType* type);
    bool bHasBuiltOrCaptured(const cssUnitType* type) const;
    int iCountScriptList() const { return static_cast<int>(prBuilt.size()); }
    // A snapshot of `list` in that buffer of the computer player's tick
    // values, kept from tick to tick (so a steady tick allocates nothing);
    // in `local` for a player without a computer record.
    std::vector<cssBodyTransform*>& rAIWalk(std::vector<cssBodyTransform*> stcAIState::TickValues::*buffer,
                                             const PlayerBodyList& list, std::vector<cssBodyTransform*>& local);

    // --- Computer player: the planning tick (aitick.cpp) ------------------------------------
    // One tick of the computer player's planning (for a human player only
    // the bodies that carry an AI order behave).
    void vAITick();
    // Its two halves: the planning (false when a gate stops the whole
    // tick), then the units' own behaviour, which the planning hands every
    // unit of a computer player (and of a human player, the units that
    // carry an AI order).
    bool bAIPlan();
    void vAIUnitsBehaviour();
    // The patrol radius from the world's extent, the player's asteroid
    // bases, its free support units and whether the world has resources.
    void vUpdatePatrolRadius();
    // What the tick may spend: the available resources, made whole, less
    // what the builds of the player's ships and of its team's other
    // finished bodies still cost, each lowering it as iAILowerSpendable
    // does. 0 without a working record.
    int iAISpendable();
    // Every 1250 ticks: the manpower plan copied from the personality and
    // the manpower it cannot use spent on the best-valued combat designs.
    void vAIReplanManpower();
    // The gather points 3, 5 and 6 around a builder.
    void vAIComputeGatherPoints(cssBodyTransform* builder);
    // The combat value of a body against the player's threat type; a
    // formation is worth its members (at most 512, nested ones flattened).
    int iAICombatValue(cssBodyTransform* body) const;

    // --- Computer player: groups and missions (aigroups.cpp) -------------------------------
    // Patrol and guard formations formed from the units waiting at a builder.
    void vAIFormGroups(cssBodyTransform* builder);
    // A new formation takes the waiting units of the role, at most the size
    // in aiGroupSize[groupEntry], which then goes to 0.
    void vAIFillFormation(cssBodyTransform* formation, cssBodyTransform* builder, int groupEntry, int role);
    // The main force sent against the weakest enemy's nearest known body.
    void vAIMainForceAttack();
    // The artillery spread around the artillery point every 1000 ticks.
    void vAIDeployArtillery();
    // Attack units sent to taunt a much weaker enemy every iTauntTime ticks.
    void vAITaunt();
    // Every 250 ticks: formations swap members of another unit type for
    // ships of the leader's type.
    void vAIRegroupFormations();
    // A body to guard, drawn with weights from the player's bases and
    // unarmed ships; null when there is none.
    cssBodyTransform* prPickGuardTarget();
    // Destroyed, or already guarded by one of the player's units.
    bool bIsGuarded(cssBodyTransform* body);
    // Keeps a point inside the world, a margin of fPatrolTrim from its edges.
    void vClampToWorld(D3DVECTOR& point);
    // Whether a point lies strictly inside the radius of one of the
    // player's living bases (the patrol, guard and artillery points keep out).
    bool bInsideOwnBase(const D3DVECTOR& point) const;

    // --- Sightings and threat response (aisightings.cpp) -------------------------------------
    // Sightings gather what a player sees of its enemies into clusters of
    // 30000 units: a location, a fleet value and the tick of the last
    // contribution. The general list (only while "player_sightings" is on)
    // sets the viewing player's combat music.
    void vCheckSightings();
    // A ship of another team leaving play: the general sightings near it
    // lose its value and are marked lost.
    void vSetSightings(cssBodyTransform* body);
    // The combat music's danger level 0..3 of the general sightings against
    // those of the other teams' players.
    int iSightingDangerLevel() const;
    // The computer player's list, valued against the threat type, then each
    // sighting weighed: units are sent to converge on one the fleet can
    // take, and far units retreat from one it cannot.
    void vAISightingsTick(const cssUnitType* threat);
    void vUpdateAISightings(const cssUnitType* threat);
    // What the sighting leaves to answer once the units already on it are
    // counted (committing units when that answers it); 0 when nothing.
    int iAssessSighting(stcSighting& s);
    // The combat value an own unit brings against the sighting (0 when it
    // does not reach it), measured from its own position or its goal, with
    // or without the sensor test.
    int iSightingContribution(cssBodyTransform* body, const stcSighting& s, int ownPosition, int sensorTest);
    // Sends the unit into retreat from the sighting unless it guards, is
    // fast-docking, or the sighting is out of its reach.
    void vOrderRetreat(cssBodyTransform* body, const stcSighting& s, int flag);

    // --- Build selection (aibuild.cpp) -------------------------------------------------------
    // The build steps of a computer player's tick. `designs` is the tick's
    // null-terminated list of buildable designs; `typeCount` the 49 counts
    // (unit type ids 49..97) of units and orders, raised by what is queued.
    // Each returns the cost it queued (or kept back), 0 when nothing.
    // Grows mines and bases and replaces a lost builder ship; -1.0 when an
    // upgrade is wanted but must wait for money.
    float fAIUpgradeSelection(float spendable, int* typeCount);
    float fAIHeroBuild(cssBodyTransform* builder, float spendable);
    float fAIEconomyBuild(cssUnitType* const* designs, cssBodyTransform* builder, float spendable, int* typeCount);
    float fAISupportBuild(cssUnitType* const* designs, cssBodyTransform* builder, float spendable, int* typeCount);
    float fAICombatBuild(cssUnitType* const* designs, cssBodyTransform* builder, float spendable, int* typeCount);
    float fAISatelliteBuild(cssUnitType* const* designs, cssBodyTransform* builder, float spendable);
    // The combat design to build next at the builder: a destruction probe
    // when the probe decision takes it, else the last wanted design of
    // special kind 0, or of kind 1 or 2 by the pick rule; null for none.
    cssUnitType* prAIChooseCombatDesign(cssUnitType* const* designs, cssBodyTransform* builder, float spendable,
                                        const int* typeCount);
    // The destruction probe decision: the probe when taken, else null.
    cssUnitType* prAIDestructionProbe(cssUnitType* probe, float spendable, cssUnitType* const* designs,
                                      const int* typeCount);
    // The build role (1..7) a combat design is built for: the role whose
    // planned share is missing most, weighted by the design's job row.
    int iAIChooseRole(const cssUnitType* design);
    // How well a design of the player's race answers the enemies' mix of
    // fighters, missile ships and capital ships.
    float fAIDesignValue(const cssUnitType* design);

    // --- Save record (playersave.cpp) -------------------------------------------------------
    void vSaveStats(cssStream& s) const;
    // Reads a record of version 10 or older; a record refused (bad count,
    // short data) fails the stream with the cause and changes nothing. A
    // record read whole rewrites the two personality prints afterwards.
    void vLoadStats(cssStream& s);

    // --- Personality prints ----------------------------------------------------------------
    // A computer player's research and build settings of its personality,
    // written anew to "airesprint.txt" and "aibuildprint.txt" while the
    // Debug switches "print_on_ai_res" and "print_on_ai_build" are on.
    void vPrintResearchSettings();
    void vPrintBuildSettings();

    // --- Per tick --------------------------------------------------------------------------
    void vUpdate();
    void vRefreshGroups();
    // The tools' step outside the world tick: with the live-update switch or
    // in scenario edit mode (and for a computer player only in edit mode or
    // with "flag_override_ai"), the transform-AI slot of the current body
    // when it is a formation, else of every body of the interface selection,
    // then of the camera.
    void vUpdateViewBodies();

    // --- Resources and support units (resources.cpp) ---------------------------------------
    float fGetResources() const { return fResources; }
    int iSetResources(float value, int propagate);
    float fGetCommittedResources();
    float fGetAvailableResources();
    int iGetUsedSupportUnits();
    int iGetFreeSupportUnits();
    int iGetSupportCapacity();
    int iGetTotalSupportUnits() const { return iSupportUnits + iBonusSU; }
    int iGetBonusSupportUnits() const { return iBonusSU; }
    int iGetDeadUnits() const { return iDeadUnits; }
    int iGetResearchUnits() const { return iResearchUnits; }
    int iGetSpyUnits() const { return iSpyUnits; }
    int iSetSupportUnits(int value) { return iSupportUnits = value; }
    int iSetDeadUnits(int value) { return iDeadUnits = value; }
    int iGetMaxResearchUnits();
    int iGetMaxSpyUnits();
    void vSetResearchUnits(int wanted);
    void vSetSpyUnits(int wanted);
    void vFreeSupportUnits(int n);
    void vBookDeadUnits(cssBodyTransform* body);

    // What the player's living ships, satellites and bases take and provide
    // of support units, summed in one walk: the support-unit answers above
    // are made from it and the player's own counts.
    struct SupportSums {
        int iUsed = 0;      // taken by the ships and satellites
        int iTaken = 0;     // iUsed and what the bases take, beyond the base cap too
        int iCapacity = 0;  // provided by units and bases, the base cap applied
        int iProvided = 0;  // provided by units and bases, without the cap
    };
    SupportSums rSupportSums();
    // While a hold of the player lives, its support-unit answers share one
    // walk of its bodies (made at the first answer): for stretches of the
    // planning that change no body, only the player's own counts (research
    // and spy units). Holds nest.
    class SupportSumsHold {
    public:
        explicit SupportSumsHold(cssPlayer& player) : rPlayer(player) { ++rPlayer.iSupportHolds; }
        ~SupportSumsHold() {
            if (--rPlayer.iSupportHolds == 0) rPlayer.bSupportHeld = false;
        }
        SupportSumsHold(const SupportSumsHold&) = delete;
        SupportSumsHold& operator=(const SupportSumsHold&) = delete;

    private:
        cssPlayer& rPlayer;
    };

    // The support units a unit takes (its take), for a living ship,
    // satellite or base; 0 for a dead one.
    int iUnitTake(cssBodyTransform* unit);

    // --- Units: filing, removal, capture, creation, limits (units.cpp) ----------------------
    // Files a body in the lists of its kind (formations, bases into every
    // teammate's prBases, satellites, ships and characters) and in
    // prBodyTransforms; an owned body already there is not filed again.
    void vAddBodyTransform(cssBodyTransform* body);
    // Takes a body out of the lists; with leaveFormations it also leaves its
    // formations, with withDocked the bodies docked in it go first. A key
    // body (unit type 32) stays in prBodyTransforms. 1 when it was filed.
    int vRemoveBodyTransform(cssBodyTransform* body, int leaveFormations, int withDocked);
    // A departing or destroyed unit: counted, the others' AI sightings near
    // it lowered, unfiled and destroyed. 0 for null, else 1.
    int iRemoveBody(cssBodyTransform* body, int withDocked);
    // This player takes the body over from its owner.
    void vCaptureBody(cssBodyTransform* body);
    void vRemoveAllUnits();
    // New units of the player, filed; null when the design check refuses
    // (with the check flag) or nothing could be made.
    cssBodyTransform* prCreateBody(const cssBodyModel* model, cssUnitType* type, int check);
    cssBodyTransform* prCreateShip(const cssBodyModel* model, cssUnitType* type, const D3DVECTOR& position,
                                   const D3DVECTOR& facing, int check);
    cssBodyTransform* prCreateSatellite(const cssBodyModel* model, cssUnitType* type, const D3DVECTOR& position,
                                        const D3DVECTOR& facing, const D3DVECTOR& angles,
                                        const D3DVECTOR* scale = nullptr);
    cssBodyTransform* prPlaceSatellite(const cssBodyModel* model, cssUnitType* type, cssBodyTransform* parent,
                                       const D3DVECTOR& position, const D3DVECTOR& facing, const D3DVECTOR& angles,
                                       const D3DVECTOR* scale = nullptr);
    // The scenery's form: the satellite circles the parent body at the
    // distance, starting at the orbit angles, turned to the direction's
    // angles; null without a model or a parent.
    cssBodyTransform* prPlaceOrbitingSatellite(const cssBodyModel* model, cssUnitType* type,
                                               cssBodyTransform* parent, const D3DVECTOR& orbitAngles,
                                               float distance, const D3DVECTOR& position,
                                               const D3DVECTOR& direction, const D3DVECTOR* scale = nullptr);
    // A formation of the kind with a new ship of each unit type.
    cssBodyTransform* prCreateFormation(int formationKind, const D3DVECTOR& position, const D3DVECTOR& facing,
                                        const std::vector<cssUnitType*>& memberTypes, int transformType,
                                        int snapped);
    // The first builder ship at the key body, under construction (event 13),
    // unless a builder ship stands already: the player's own, or a
    // teammate's shipyard; with ownOnly only the player's own counts. 1 when
    // a ship was made or its creation failed, else 0.
    int iSpawnStarterShip(bool ownOnly = false);
    // Whether one more unit of the type stays within the unit limits of its
    // category; with countBuilds the orders queued count too.
    bool bBelowUnitLimit(const cssUnitType* type, int countBuilds);
    // Whether the body is in prBodyTransforms.
    bool bHoldsBody(const cssBodyTransform* body) const;

private:
    SupportSums rWalkSupportSums();
    int iSupportHolds = 0;
    bool bSupportHeld = false;
    SupportSums heldSupport;
    void vTakeOutKeyBody();
    void vPingPhaseStep();
    void vUnlistPing(int index);
    int iTakeStartedOrders(cssBodyTransform* unit);
    int iClampAssignment(int wanted, int current, int maximum);
    void vSetTeamOfBodies(int team, bool satellitesToo, bool keepKeyBodies);

    friend void vAssignKeyBodies();
};

// The settings the players read: a read-only view of the simulation-settings
// record (and the editor switch of the local settings).
struct PlayerSettings {
    // Human players get unlimited support units.
    const int& bOverrideSupportUnits = g_Simulation.bOverrideSupportUnits;
    // Bases provide at most iMaxBaseSU support units while bUseMaxBaseSU is on.
    const int& bUseMaxBaseSU = g_Simulation.bUseMaxBaseSU;
    const int& bScenarioEditMode = g_Settings.Scenario.flag_scenario_edit_mode;
    // Designs may be built whatever the research tree says.
    const int& bOverrideResearchTree = g_Simulation.bOverrideResearchTree;
    // The general sightings and the combat music they set (a debug switch).
    const int& bPlayerSightings = g_Settings.Debug.player_sightings;
};
inline constexpr PlayerSettings g_PlayerSettings{};

// --- Units of every player (units.cpp) ------------------------------------------------------

// The world's bodies with an active booster, by the race of their unit type:
// orange for races 0 and 2, blue for race 1.
extern PlayerBodyList prOrangeBoosted;
extern PlayerBodyList prBlueBoosted;

// The set bit of dwBodyFlags that marks a race's key body.
constexpr uint32_t kBodyFlagKeyBody = 0x1u;

// The target's hull rises by the repairer's repair rate, at most to the
// hull of its type.
void vAddRepairAmount(cssBodyTransform* target, cssBodyTransform* repairer);

// Checks the body lists of every player: each body at most once in
// prBodyTransforms and in each kind list, the kind lists' bodies of the kind
// and in prBodyTransforms, owners (and for bases teams) matching, the key
// body in prSatellites and prBodyTransforms, no destroyed or deleted body
// held. True when nothing was found; each finding is a line in `findings`.
bool bAuditPlayerLists(std::vector<std::string>* findings = nullptr);

