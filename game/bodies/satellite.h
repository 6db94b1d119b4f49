// The satellite (kind 21): the body of every orbiting or placed unit of the
// satellite class; space ports are satellites of the space-port unit type.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

class cssSatellite : public cssBody {
public:
    int32_t iClassSerial = 0;
    int32_t iSpaceportId = 0;  // the space-port dialog's grouping
    int32_t bIsInPlace = 0;    // 1 once placed (by its owner, the editor or the tow that brought it)

    // The orbiting form: (model, unit type, owner, body to orbit, start
    // angles, orbit distance, angular speeds, position, scale factors or
    // null). It circles the body under an orbit mission that keeps its
    // distance and turns in world axes.
    cssSatellite(const cssBodyModel* model, cssUnitType* unitType, int owner, cssWorldTransform* orbited,
                 const D3DVECTOR& startAngles, float distance, const D3DVECTOR& angularSpeed,
                 const D3DVECTOR& position, const D3DVECTOR* scale = nullptr);
    // The placed form: (model, unit type, owner, position, point to face,
    // rotation angles, scale factors or null).
    cssSatellite(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
                 const D3DVECTOR& facing, const D3DVECTOR& angles, const D3DVECTOR* scale = nullptr);
    ~cssSatellite() override;
    // Leaves the list of satellites when destroyed ("removed" line); the
    // "destroyed" line goes out when it is deleted, destroyed first or not.
    void vOnDestroy() override;
    // The per-frame update, while satellites are on ("flag_satellite"): the
    // body's motion and missions, the collision response to the debris it
    // touches, then the world matrix.
    void vUpd(float dt, D3DMATRIX* frame) override;
    // The AI slot of the tick: the transform AI's, then the developer key
    // that gives the viewing player its starter ship (never in a network game).
    void vUpd(float dt) override;
    // The model's aliases move only while satellites are on and this one lives.
    void vUpdAliases(float dt) override;

    // The record (version 1: the body record, then its own two fields) and
    // the references (version 1: nothing of its own, then the body's).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    static const qel::RecordDescription<cssSatellite>& Record();

    static std::vector<cssSatellite*>& Satellites();
    static int32_t iSatelliteCounter;

private:
    void vLeaveList();
    // What both forms do after the position: kind, serial, doctrine, marks,
    // name, matrices, display switch and the list.
    void vConstruct(int owner, const D3DVECTOR* scale);
};

// The developer key command that spawns the viewing player's starter ship.
inline constexpr int kStarterShipKeyCommand = 45;
