// Portals: the two ends of a pair of linked space gates. A body that comes
// fully inside one end is moved at once to the other and sent on from there.
// A portal opens by growing from a small disc, keeps a parking formation in
// front of it for arriving ships, pushes other portals and large obstacles
// out of its way, and closes by shrinking before it removes itself.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/formation.h"
#include "game/foundation/installed.h"
#include "game/foundation/record.h"

class cssOrder;
class cssPortal;

// The opening ring drawn around a portal when a body enters or arrives: what
// the saved games keep of it. The interface draws and animates it from this
// record; the portal only makes and closes it.
struct CUIHighlightRing {
    static constexpr int kMaxBeams = 16;
    enum State : int32_t { kClosed = 0, kOpen = 2 };
    struct Beam {
        D3DVECTOR pos{0.0f, 0.0f, 0.0f};
        D3DVECTOR dir{0.0f, 0.0f, 0.0f};
        D3DVECTOR hor{0.0f, 0.0f, 0.0f};
        float length = 0.0f;
        float max_length = 0.0f;
        float speed = 0.0f;
    };
    Beam beams[kMaxBeams];
    int32_t state = kClosed;
    uint32_t timer = 0;
    D3DMATRIX matrix = D3DMatrixIdentity();

    // Back to nothing: no beams, closed, the identity matrix.
    void vReset();
    // A ring of the radius at the position that opens towards the point: the
    // beams stand round the ring in its plane, each growing to the radius.
    void vCreate(float radius, const D3DVECTOR& position, const D3DVECTOR& towards);
    void vClose() { state = kClosed; }
};

// What the portals ask of the unit behaviour (the behaviour installs it):
// the glide that carries a body through a jump portal.
class PortalCommands {
public:
    virtual ~PortalCommands() = default;
    // The jump order loses all its commands and gets one glide of the body
    // to the point (in the reference's frame) at the speed.
    virtual void vGlideThrough(cssOrder& jump, cssTransformAI* body, cssWorldTransform* reference,
                               const D3DVECTOR& point, float speed) {}
};
inline PortalCommands& Portal_Commands() { return qel::Installed<PortalCommands>::get(); }

class cssPortal : public cssBody {
public:
    // The step a portal grows or shrinks by at least, a tick.
    static constexpr float kLeastStep = 2.0f;
    // Closing after the parent passed: shrink to this share a tick.
    static constexpr float kFastShrink = 0.85f;
    // A parented pair closes this many ticks after its parent passed.
    static constexpr int32_t kCloseAfterJump = 70;

    // (model, unit type, owner, position, facing point, growth rate, full
    // radius, lifetime, parent). A negative lifetime makes the parent the
    // portal's (only it may pass) and the lifetime 0; otherwise the portal
    // closes that many ticks after it opened (0: stays open).
    cssPortal(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
              const D3DVECTOR& facing, float growRate, float radiusMax, float lifetime, cssBodyTransform* parent);
    ~cssPortal() override;

    // Every live portal, newest first.
    static std::vector<cssPortal*>& AllPortals();
    static int32_t iPortalCounter;

    void vOnDestroy() override;
    // Per tick: opening, making room, closing, passing, then the body update.
    void vUpd(float dt, D3DMATRIX* frame) override;

    // The axes of the portal: forward is the third rotation row, side the first.
    D3DVECTOR rForward() const;
    D3DVECTOR rSide() const;
    // Closing: open, and either timed out, told to close, or a jump pair no
    // open-portal command uses any more.
    bool bIsClosing() const;
    cssPortal* pGetOther() const { return prOther.get(); }
    cssFormation* pGetParking() const { return parking.get(); }
    cssBodyTransform* pGetParent() const { return prParent.get(); }
    const std::vector<BodyRef<cssBodyTransform>>& NoTeleport() const { return noTeleport; }
    // The partner portal, with a reference held (null: none).
    void vSetOther(cssPortal* other) { prOther.vSet(other); }

    // Version 3: the body record, then the portal's fields, the parking
    // formation's own record, the ring and the fast shrink. References
    // (version 1): the body's, "prOther: ", the no-teleport list, "prParent: ".
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssPortal>& Record();
    static const qel::RecordDescription<cssPortal>& ReferencesRecord();

    int32_t iPortalId = 0;
    // The slip gate's script id (0 for a unit's jump portal).
    int32_t iId = 0;
    // The portal's full radius (saved as "fRadiusMax "; the body's own
    // bounding radius is another value).
    float fGateRadius = 0.0f;
    float fRealRadius = 1.0f;
    float fGrowRate = 0.0f;
    int32_t bDone = 0;
    // 0: open until closed; else ticks of life, and once open the tick it closes.
    int32_t lTimer = 0;
    int32_t iParentJumped = 0;
    int32_t bCanEnter = 1;
    // The open-portal commands that use this pair.
    int32_t iParRef = 0;
    CUIHighlightRing ring;
    int32_t bFastShrink = 0;

    // Held references; the records' readers and tests reach them.
    BodyRef<cssPortal> prOther;
    std::vector<BodyRef<cssBodyTransform>> noTeleport;
    BodyRef<cssFormation> parking;
    BodyRef<cssBodyTransform> prParent;

private:
    // Steps of the tick; each answers false when the portal ended the tick.
    bool bCheckLinks();
    void vOpen();
    void vMakeRoom();
    bool bClose();
    void vPass();
    // The parking formation emptied, released and destroyed.
    void vDropParking();
    void vScaleTo(float radius);
    void vMoveBy(const D3DVECTOR& offset);
};

// A body's jump: opens a pair of linked portals, the entry ten of the
// body's radii ahead of it towards the destination and the exit at the
// destination; the entry portal, or null without a unit type with a jump
// drive, without a portal model, or while the drive recharges.
cssPortal* pOpenPortal(cssBodyTransform* body, const D3DVECTOR& destination);
// Whether the body can hyperjump to the target now: always to a portal; to
// a navigation point when its unit type has a jump drive that jumps at
// once (jump time exactly -1) and the drive has recharged.
bool Body_bCanHyperjump(const cssBodyTransform* body, const cssBodyTransform* target);

// The model of portal effect object `index` (null when there is none) and
// the world-object unit type of that model (null when none).
const cssBodyModel* Portal_pModel(int index);
cssUnitType* Portal_pUnitType(const cssBodyModel* model);
