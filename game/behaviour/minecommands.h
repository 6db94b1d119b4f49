// The commands that put things into space from a unit and take mines out
// of it again: a troop transport releases what its silos hold
// (COMMAND_DEPLOYING); mine layers lay mines into a field at a place, one
// mine each time the ships' pace comes round (COMMAND_DEPLOYMINES); and they
// sweep a field, the nearest mine first, at the same pace
// (COMMAND_MINESWEEP). The pace of a ship is its unit type's capacity value,
// cut to a whole number; one counter serves every ship of the command.
// None of them is pooled.
#pragma once

#include <cstdint>

#include "game/behaviour/commanddecl.h"
#include "game/scene/motion/command.h"

class cssBodyTransform;
class cssMineGroup;

// Releases the bodies of one silo, or of every silo for -1, of a troop
// transport; done in its first update whatever the body.
// Its block: " " 1, the base block, "  iWhich  :" and the index, a line end.
class cssCommandDeploy : public cssCommand {
public:
    static constexpr int kVersion = 1;

    int32_t iWhich = -1;

    cssCommandDeploy(int32_t type, int32_t which);
    cssCommandDeploy(int32_t type, int32_t id, int32_t priority);

    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    static const qel::RecordDescription<cssCommandDeploy>& Record();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }
};

// Lays mines into a field found or made at a place (a nav point, a field,
// or a body the field rides on). The field counts the command among those
// laying into it; a field it leaves without a mine ends with it.
// Its block: " " 1, the base block, "  prMoveRef : ", "  prMineGroup : ",
// "  iTickToDeploy : ", "  fRadius : ".
class cssCommandDeployMines : public cssCommand {
public:
    static constexpr int kVersion = 1;
    // A field laid around a grown rock: its half edge.
    static constexpr float kGrownRockRadius = 500.0f;
    // The density the command asks of the field generator.
    static constexpr int32_t kFieldDensity = 3;

    int32_t iTickToDeploy = 0;
    float fRadius = 0.0f;

    // (type, half edge of a field it makes, the place, the laying body).
    cssCommandDeployMines(int32_t type, float radius, cssWorldTransform* place, cssTransformAI* body);
    cssCommandDeployMines(int32_t type, int32_t id, int32_t priority);
    ~cssCommandDeployMines() override;

    cssMineGroup* pGroup() const;
    cssWorldTransform* pPlace() const { return m_MoveRef.pGet(); }
    // The field the mines go into.
    cssWorldTransform* prGetTarget() const override { return m_Group.pGet(); }

    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    static const qel::RecordDescription<cssCommandDeployMines>& Record();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

    cssHandle<cssWorldTransform> m_Group{cssHandle<cssWorldTransform>::Counted};
    cssHandle<cssWorldTransform> m_MoveRef{cssHandle<cssWorldTransform>::Counted};
};

// Takes the mines of a field away one at a time, the nearest to the
// sweeping ship first; done when the field is empty or gone.
// Its block: " " 1, the base block, "  prTarget : ", "  iTickToSweep : ".
class cssCommandMinesweep : public cssCommand {
public:
    static constexpr int kVersion = 1;

    int32_t iTickToSweep = 0;

    // (type, the field, the sweeping body).
    cssCommandMinesweep(int32_t type, cssWorldTransform* group, cssTransformAI* body);
    cssCommandMinesweep(int32_t type, int32_t id, int32_t priority);

    cssMineGroup* pGroup() const;
    // The field being swept: its mines let the sweeper be.
    cssWorldTransform* prGetTarget() const override { return m_Target.pGet(); }

    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    static const qel::RecordDescription<cssCommandMinesweep>& Record();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

    cssHandle<cssWorldTransform> m_Target{cssHandle<cssWorldTransform>::Counted};
};

// The mine pace of a ship: its unit type's capacity value cut to a whole
// number; 0 without one.
int32_t Mines_iPace(const cssBodyTransform* ship);
