// Asteroids (kind 18): rocks of an asteroid field (an orbit group) that float
// in a box or along a string, or circle a planet, moon or sun on orbital
// tracks. What an asteroid is follows from its model's row in the world's
// table of asteroid models: a plain rock, a rock with an artifact, a rock
// rich in resources (also the ruin of a base), a rock with a mining facility
// or with a base of level 1 to 4; the last two belong to a player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/bodies/body.h"

class OrbitGroup;
class cssMission;
struct OrbitParams;
class cssCommand;

// The rows of the world's asteroid model table: row -> model (null for an
// empty row). The world fills it when it loads its scenery classes; tests
// fill it with their own models.
std::vector<const cssBodyModel*>& AsteroidModelRows();
constexpr int kAsteroidModelRows = 73;
// The model name the sample data gives a row ("AST00" .. "AST72").
std::string AsteroidRowModelName(int row);
// The rock (1 .. 4) of a row.
inline int iAsteroidRock(int row) { return row % 4 + 1; }

// The group code (3 .. 10) of the first model-class list that holds the
// model, with the model's place in that list (0: first) in `position`; null,
// with the place -1, when no list holds it.
const int* pFindModelGroup(const cssBodyModel* model, int* position = nullptr);
// The row of the table that holds the model (the first, by name without
// regard to case); -1 for none.
int iAsteroidModelRow(const cssBodyModel* model);

class cssAsteroid : public cssBody {
public:
    enum AsteroidClass : int32_t { PLAIN = 0, ARTIFACT = 1, RESOURCES = 2, MINE = 3, BASE = 4 };

    int32_t iClassSerial = 0;
    int32_t iAsteroidClass = PLAIN;
    int32_t iArtifactType = -1;
    int32_t iArtifactIndex = -1;
    // The pick-up commands of cargo ships now aimed at this mine. Not part
    // of the saved record: a loaded command does not count again.
    int32_t iPickUpCommands = 0;
    // The orbit command that moves the asteroid, once looked up: none at
    // all (a free asteroid moves by its own motion) or the command. A rock
    // on any other head mission stays not looked up, and its body update
    // runs its missions.
    enum OrbitLookup : int32_t { ORBIT_NOT_LOOKED = 0, ORBIT_NONE = 1, ORBIT_COMMAND = 2 };
    int32_t iOrbitLookup = ORBIT_NOT_LOOKED;
    cssCommand* prOrbitCommand = nullptr;
    // The level of a "with Resources" rock drawn in place of a mine or base
    // the viewing player does not know as such; null when the rock shows
    // itself. Drawing only: the simulation never reads it.
    const cssBodyModel* pDisguiseLevel = nullptr;

    // The field constructor: placed in the group's box (or along its
    // string), or on the next place of its orbital tracks when the group
    // circles a centre body. May destroy itself before it returns when the
    // box has no free place left; it then never joins the group.
    cssAsteroid(const cssBodyModel* model, cssUnitType* unitType, OrbitParams* params, OrbitGroup* group);
    // The replacement constructor (loads, upgrades, the editor, scripts).
    cssAsteroid(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position, const D3DVECTOR& angles,
                const D3DVECTOR* scale, OrbitGroup* group);
    ~cssAsteroid() override;
    // A rock leaves its player as soon as it is destroyed: once it is
    // deleted the player's handle to it reads null and could not be found.
    void vOnDestroy() override;

    // The per-frame update: the disguise, the scan marks of the enemies that
    // see a mine or base, the push of idle ships out of the way, then the
    // orbit step or the body's own motion.
    void vUpd(float dt, D3DMATRIX* frame) override;
    // The transform-AI update; outside network games the developer's key
    // command 45 then upgrades the mine or base.
    void vUpd(float dt) override;
    void vUpdAliases(float dt) override;
    // While disguised, only the rock itself is drawn: of the chosen level,
    // the meshes whose names begin with "ASS".
    void vAddToRenderList(cssScene* scene, cssCamera* camera) override;
    // One step along the orbit command (the "fast_asteroids" road).
    void vStepOrbit();
    // The resources of the rock (its first frame entry; 0 without one).
    float fResources() const;
    void vSetResources(float r);

    // Version 2, values only: the group id, artifact type and index, the
    // class, the body record, then 1 and the resources, or 0.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    int32_t iGetAsteroidState() const override { return iAsteroidClass; }

    // The model of the next base level (a mine's first base, a base's next
    // level on the same rock); null for a level 4 base, an empty row or any
    // other rock.
    const cssBodyModel* pGetChildModel() const;
    // A mine or base grows by one level: a new rock of the next model takes
    // this one's place, owner, resources, hull (at most the new maximum),
    // scan flags, orbit mission and selection, everything that pointed here
    // points there, and this rock goes. The build queue is cancelled first.
    // 0 when nothing was upgraded (no next model, not a mine or base, dead).
    int iUpgradeBase();
    // A mine or base is ruined (hullGone 1: the ruin of the same rock, class
    // 2, visitors on their way destroyed) or loses a level (0, a cancelled
    // construction: a base 1 becomes the mine, a higher base the level
    // below; a mine stays). The caller destroys this rock afterwards.
    void vBreakUp(int hullGone);

    // A builder raises a structure on this rock, a buildable one (a rock rich
    // in resources, class 2): the new rock of the structure's model takes
    // this one's place, orbit mission, zones, spin and resources, and every
    // mission aimed here is aimed there; it is collidable, belongs to the
    // builder's player, holds back its type's support units, is seen by the
    // other players as what it is, and starts its construction at 0. This
    // rock goes. Null (nothing changed) for a dead rock or no model.
    cssAsteroid* prBuildStructure(const cssBodyModel* structure, cssUnitType* unitType, cssBodyTransform* builder);

    // The cached orbit command is looked up again (its queue changed).
    void vForgetOrbitCommand() {
        iOrbitLookup = ORBIT_NOT_LOOKED;
        prOrbitCommand = nullptr;
    }

    static int32_t iAsteroidCounter;
    static std::vector<cssAsteroid*>& AsteroidList();
    // The state of the orbital tracks the field constructor lays asteroids
    // on; it starts afresh with every group.
    static void vResetTrackState();

private:
    void vSetUp(bool field, const OrbitParams* params);
    void vJoinGroup(OrbitGroup* group, const OrbitParams* params);
    bool bPlaceInBox(const OrbitParams& p);
    void vPlaceOnTrack(OrbitParams& p, OrbitGroup* group, cssBodyTransform* centre);
    void vApplyScale(float s);
    void vLookUpOrbitCommand();
    void vChooseDisguise();
    void vMarkScanned();
    void vClearTheWay();
    // The replacement's parts.
    enum VisitorFate { VISITORS_FOLLOW, VISITORS_FOLLOW_OR_LOST, VISITORS_LOST };
    cssMission* prTakeOrbitMission(bool headOnly);
    cssAsteroid* prMakeReplacement(const cssBodyModel* next, bool keepOwner);
    void vReattachFollowers(cssAsteroid* fresh);
    void vSendVisitorsOn(cssAsteroid* fresh, VisitorFate fate);
    void vTakeOver(cssAsteroid* fresh, cssMission* orbit, bool selected);
};

// The structure a builder raises on a buildable rock: the mine on the same
// rock (its builder of race 0 gets the Vazod one, any other race the
// Zavuruzi one), or, on a ruin whose resources are gone, the level 1 base.
// Null for a rock that is not buildable (rows 65 to 72).
const cssBodyModel* pBuildableStructureModel(const cssBodyModel* rock, bool exhausted, bool race0);

// Hands every mission target, docked body and harvester command that points
// at `from` to `to`: the reach and patrol missions' reach commands, and, when
// neither is a rock below a mine, the harvesters' docked bodies and their
// reach, colocate, interior exit and undock commands. Also used by the build
// command when it turns one rock into another.
void vPassOnReferences(cssBodyTransform* from, cssBodyTransform* to);
