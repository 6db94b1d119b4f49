// Turret levels: the parts of a body's model that turn a weapon mount.
//
// A turret is the chain of parts above a mount's part (its parent, that
// part's parent and so on, the model's top part excluded). Each part of the
// chain that carries a body of its own turns about one axis within its arcs
// and is a level: a transform with its own mission queue, whose face
// commands turn it. The mount's own part is the turret's first entry: it
// does not turn, but its queue holds the mount's weapon commands.
//
// A level's rotation is its turn in its parent's frame (the parent level,
// or the hull); its world matrix is that turn carried through the parents,
// with the level's pivot as its place. The weapon component owns the levels
// of its body and updates them once per tick after the body has moved.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/bodies/body.h"

namespace qel {
struct RecordRead;
}

class cssTurretLevel : public cssTransformAI {
public:
    // The part that turns (a node of the body's model 0).
    BodyNode* pNode = nullptr;
    // The level this one hangs from (an index into the body's level list),
    // -1 for a level on the hull.
    int32_t iParentLevel = -1;
    // The mount whose first entry this is (a mount's own part), -1 for a
    // turning level.
    int32_t iMount = -1;
    // A mount's own body: the ticks its weapon attack has kept its target
    // (the command's count lives here so that a loaded game keeps the rhythm).
    int32_t iRetargetFrames = 0;
    // The level's pivot in the body's frame (the part's pivot, else its box centre).
    D3DVECTOR rPivot{0, 0, 0};

    cssTurretLevel(BodyNode* node, int parentLevel, int mount);

    // Has a range about X, about Y (minimum and maximum differ).
    bool bHasXRange() const;
    bool bHasYRange() const;
    // Stands exactly at a minimum or maximum angle of an axis it turns about.
    bool bAtLimit() const;
    // The forward axis of the rotation made from the rest (start) angles: the
    // direction the level points at rest, in its parent's frame.
    D3DVECTOR rRestForward() const;
    // The same from the base angles (the middle of the level's arcs).
    D3DVECTOR rBaseForward() const;
    // Keeps the turn inside the arcs and rebuilds the rotation matrix.
    void vKeepInArcs();
    // The world frame from the parent's (null: the hull of the body).
    void vPlace(const cssBodyTransform* body, const cssTurretLevel* parent);
    // A point given in the body's frame, on this level, in the world.
    D3DVECTOR rWorldPoint(const cssBodyTransform* body, const D3DVECTOR& bodyPoint) const;
    // A vector given in the body's frame, turned with this level into the world.
    D3DVECTOR rWorldVector(const cssBodyTransform* body, const D3DVECTOR& bodyVector) const;

    // The per-tick step: the queue runs (face commands turn the level), the
    // turn is kept inside the arcs, the frame follows the parent.
    void vUpdLevel(float dt, const cssBodyTransform* body, const cssTurretLevel* parent);

    // Stops turning for a count of ticks (the rotation limits are kept aside
    // and come back when the pause runs out).
    void vPauseTurning(int ticks);

    // The saved state of the level: its turn, its turning speeds and pause.
    void vSaveLevel(cssStream& s) const;
    bool bLoadLevel(cssStream& s);
    // The same load in two steps: the whole record (its queue included) is
    // read into `out` and nothing changes; the take stores it.
    bool bReadLevel(cssStream& s, qel::RecordRead& out);
    void vTakeLevel(const qel::RecordRead& read);
};

class cssTurretLevels;

// The levels block read whole and not taken yet: one record per level.
// Dropped untaken, the queues it read let go without acting on the body.
class cssTurretLevelsRead {
public:
    cssTurretLevelsRead();
    ~cssTurretLevelsRead();
    cssTurretLevelsRead(const cssTurretLevelsRead&) = delete;
    cssTurretLevelsRead& operator=(const cssTurretLevelsRead&) = delete;

private:
    friend class cssTurretLevels;
    void vDrop();
    cssTurretLevels* pLevels = nullptr;
    std::vector<std::unique_ptr<qel::RecordRead>> reads;
};

// The levels of one body, in an order in which every parent comes first.
class cssTurretLevels {
public:
    std::vector<std::unique_ptr<cssTurretLevel>> levels;
    // Set while the levels are being freed: their weapon commands then end
    // without giving missions or touching the body.
    bool bTearingDown = false;

    cssTurretLevels() = default;
    ~cssTurretLevels();
    cssTurretLevels(const cssTurretLevels&) = delete;
    cssTurretLevels& operator=(const cssTurretLevels&) = delete;

    // Builds the levels of the mounts (parts above a mount that carry a body,
    // and the mount's own part when its parent carries one). Empty: no turrets.
    void vBuild(cssBodyModel* model, const std::vector<BodyNode*>& mounts);
    void vClear();
    bool bEmpty() const { return levels.empty(); }

    // The level of a part (null when the part is no level).
    cssTurretLevel* pLevelOfNode(const BodyNode* node) const;
    // The first entry of mount i (its own part's body), null without a turret.
    cssTurretLevel* pMountBody(int mount) const;
    int iIndexOf(const cssTransformAI* level) const;
    cssTurretLevel* pParentOf(const cssTurretLevel* level) const;

    // Updates every level (parents first) after the body has moved.
    void vUpdate(float dt, const cssBodyTransform* body);
    // Places every level on the body without running its queue.
    void vPlaceAll(const cssBodyTransform* body);
    // Every level's queue ends (a destroyed body lets go of its targets).
    void vClearMissions();

    // The levels' turns and queues, saved after the body's dynamic values.
    // A load reads every level before it takes any: a refused block leaves
    // every level as it was.
    void vSave(cssStream& s) const;
    bool bLoad(cssStream& s);
    // The same load in two steps, for a record that holds the block among
    // other fields: the read fills `out` and changes no level (false with a
    // report on a bad count or level, `out` then holds nothing); the take
    // stores what was read in every level and empties `out`.
    bool bRead(cssStream& s, cssTurretLevelsRead& out);
    void vTake(cssTurretLevelsRead& read);
};

// The rotation limits of the turret levels (radians per tick).
inline constexpr float kTurretTurnSpeed = 0.06f;
inline constexpr float kTurretTurnAccel = 0.012f;

// The turret that fired a killing shot from mount i of the body stops
// turning for the "iBeamPause" ticks: the level holding the mount and the
// one above it.
void Turret_vPauseAfterKill(cssBodyTransform* shooter, const BodyNode* mount);
