// The navigation point (kind 41): a small body that marks a point in space,
// the target of the navigation missions, a rally or retreat point, a
// missile's aim point or a waypoint marker. It may ride along with another
// body at a fixed offset. A point that no command uses any more destroys
// itself, unless it is a rally point.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/installed.h"
#include "game/foundation/record.h"

// What drawing a nav point asks of the interface above the bodies: whether
// the interface manager shows waypoints (either of its two waypoint display
// switches). The interface installs it; without one no waypoint is drawn.
class WaypointDisplay {
public:
    virtual ~WaypointDisplay() = default;
    virtual bool bShowsWaypoints() { return false; }
};

class cssNavPoint : public cssBody {
public:
    int32_t iClassSerial = 0;
    int32_t iUseCount = 0;  // users of the point (the commands heading for it); not saved
    int32_t bIsMissilePoint = 0;
    int32_t bIsRallyPoint = 0;
    int32_t bRetreatable = 1;
    int32_t bNavPointVisible = 0;
    BodyRef<cssBodyTransform> prRelativeToBody;
    D3DVECTOR rRelativePos{0.0f, 0.0f, 0.0f};

    // (owner, model, unit type, register flag, position, point to face,
    // scale factors). With the register flag the point is made like any
    // body (components of its unit type, a serial among the world's
    // bodies); without it the point has no components and enters the
    // world's lists by itself.
    cssNavPoint(int owner, const cssBodyModel* model, cssUnitType* unitType, int registerFlag,
                const D3DVECTOR& position, const D3DVECTOR& facing, const D3DVECTOR* scale = nullptr);
    ~cssNavPoint() override;

    // Rides with the body from now on, at the present offset.
    void vAttachTo(cssBodyTransform* body);
    // Leaves the list of nav points when destroyed ("removed" line); the
    // "destroyed" line goes out when it is deleted, destroyed first or not.
    void vOnDestroy() override;
    void vUpd(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float) override {}
    // Drawn only while "flag_navpoint" is on, the point is visible and the
    // interface shows waypoints. Drawing only: the point's update never
    // reads a display switch.
    void vAddToRenderList(cssScene* scene, cssCamera* camera) override;

    // The record (version 3: the point's own fields, then the body record)
    // and the references (version 1: the body it rides with, then the body's).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssNavPoint>& Record();
    static const qel::RecordDescription<cssNavPoint>& ReferencesRecord();

    static std::vector<cssNavPoint*>& NavPoints();
    static int32_t iNavPointCounter;

private:
    void vLeaveList();
};

// The navigation points' model among the effect objects' "Scanner" section.
inline constexpr int kNavPointScannerObject = 1;
// The model of the points the game makes: that effect object, or a small
// marker of our own while the effect objects are not loaded.
const cssBodyModel* NavPoint_pSharedModel();
// A new point of the owner at the position, as the units, the formations
// and the computer players ask for one: the shared model with its
// world-object unit type (none when the tables have no row for it),
// registered like any body, facing (0, 0, 1), scale (1, 1, 1).
cssNavPoint* NavPoint_pCreate(int owner, const D3DVECTOR& at);
