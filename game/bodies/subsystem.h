// The sub-system of a body: the model-driven extras its body container
// groups (lights, the door component with its build queue, the logo on the
// hull, the trail of the "SILO" node, the pods, the parkings where visitors
// wait outside it) and the cloak.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/bodies/component.h"
#include "game/bodies/formationread.h"
#include "game/bodies/lights.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/reference.h"
#include "game/scene/motion/missionlist.h"
#include "platform/math/d3dtypes.h"

class cssBody;
class cssBodyDoor;
class cssFixedFormation;
class cssFormation;
class cssBodyGenerator;
class cssBodyModel;
class cssBodyTransform;
class cssUnitType;
struct BodyNode;

// The logo shown on a hull: its mesh and the logo index (-1 none).
struct BodyLogo {
    BodyNode* pMesh = nullptr;
    int32_t iLogo = -1;
};

// The detachable component: the pod slots of a transport (its "POD" meshes)
// and the pods launched from them.
class cssBodyDetachable : public virtual cssBodyComponent {
public:
    std::vector<BodyNode*> ppPods;            // a pod mesh's first draw flag: a pod sits in the slot
    std::vector<int32_t> pbHasCommando;       // the pod in the slot carries its commando
    std::vector<int32_t> bIsRequested;        // a body is on its way to the slot
    std::vector<cssHandle<cssReference>> prDeploys;  // launched pods (counted), compacted to the front
    std::vector<cssObjectRef> loadedDeploys;        // loaded, not yet found again

    int iSlots() const { return static_cast<int>(ppPods.size()); }
    bool bVisible(int slot) const;
    void vSetVisible(int slot, bool on);
    // The slots of the model's "POD" meshes (flag word 0 or bit 0x10000), in
    // model order; false when there is none.
    bool bCreate(cssBodyModel* model);

    // The logo of the hull (the sub-system's logo holder).
    static void vSetLogo(BodyLogo& logo, int index);

    int iGetNearestFreeSilo(cssBodyTransform* carrier, cssBodyTransform* body) const;
    void vUseSilo(int slot, cssBodyTransform* returning);
    void vFreeSilo(int slot);
    // Launches the pods of one slot (-1 every slot, -2 the first stocked
    // slot with its commando); the launched pods in order.
    std::vector<cssBodyTransform*> ppDetachAll(cssBodyTransform* carrier, int slot);
    // The carrier is destroyed: every stocked slot launches its pod, which
    // is told to explode after its deployment.
    void vLaunchOnDestruction(cssBodyTransform* carrier);
    void vRestock(cssBodyTransform* carrier);
    // Forgets every launched pod (a boarding has ended and the pods are on
    // their own); the slots keep what they hold.
    void vClearDeploys();
    void vUpdate();
    // The slot's point in the world.
    D3DVECTOR rSlotPoint(const cssBodyTransform* carrier, int slot) const;

private:
    cssBodyTransform* pLaunchPod(cssBodyTransform* carrier, int slot, bool destruction);
    void vDropDeadDeploys();
};

// A visitor's choice among a carrier's external parkings: the index tried
// first that exists, or -1 (kind 4 formations try 1, 2, 0; unit class 2
// tries 2, 1, 0; unit class 3 tries 1, 0; others 0).
int iChooseExternalParking(int visitorKind, int visitorUnitClass, int parkings);

class cssBodySubSystem : public virtual cssBodyComponent {
public:
    std::unique_ptr<cssBodyDetachable> pDetachable;
    std::unique_ptr<cssBodyLite> pLite;
    std::unique_ptr<BodyLogo> pLogo;
    BodyNode* pSilo = nullptr;  // the "SILO" node (its trail is an effect's)
    // Where visitors wait outside a body with interiors: 1 to 3 external
    // parkings and the attack parking, all owned (destroyed with the
    // sub-system).
    std::vector<CountedRef<cssFixedFormation>> ppExternalParkings;
    CountedRef<cssFormation> pAttackParking;
    int32_t bHasContent = 1;

    cssBodySubSystem();
    ~cssBodySubSystem() override;
    float fGetWeight() const override;

    // The sub-system of a model and unit type; null when it holds nothing.
    static std::unique_ptr<cssBodySubSystem> pCreate(cssBodyModel* model, cssUnitType* unitType);
    void vCreate(cssBodyModel* model, cssUnitType* unitType);
    void vFree();
    void vUpdate(float dt, cssBodyTransform* body, cssBodyGenerator* generator);

    // The parkings of a body of the unit class whose door component has
    // interiors: 1 external parking for unit class 2, 2 for class 3, else 3,
    // and the attack parking; nothing when they exist or without interiors.
    void vCreateParkings(const cssBodyDoor* door, int unitClass);
    // Names the parkings and sets them to stay with the body (its door
    // component's formations first); only with a door component.
    void vInitParkings(cssBodyTransform* body);
    // The external parking a visitor waits in; null without one.
    cssFormation* pGetExternalParking(const cssBodyTransform* visitor) const;

    // The design-statistics count of a model: its lights plus its outer
    // doors ("ENRG" nodes, or "DOOR" nodes for a pod of unit type 61 or 63,
    // both UV aliases); also written to `count` when given.
    static int iCountDesignNodes(cssBodyModel* model, int unitType, int* count);

    // The cloak of any body (with or without a sub-system): on or off.
    static void vSetCloak(cssBodyTransform* body, bool on);
    // The body has a cloak that is off and ready to switch on: not cloaked,
    // its timer recharged to -1.0.
    static bool bCloakReady(const cssBodyTransform* body);
    // The cloak timer's per-tick step.
    static void vUpdateCloak(cssBodyTransform* body);
    // The build queue's share of the body systems' step.
    static void vAdvanceQueue(cssBodyTransform* body);
};

// The detachables' part of the body-transform record: "Detachable" 1 and
// per pod slot its "visible", "bIsRequested", "pbHasCommando" and
// "prDeploys" entries; 0 without the component. A loaded launched pod is
// found again by its reference once the whole world is loaded.
class cssStream;
void Detachable_vDump(const cssBodyTransform& b, cssStream& s);
bool Detachable_bLoad(cssBodyTransform& b, cssStream& s);
// The parkings' part of the record: " Parkings: " n and the external
// parkings' formation records; then " iAttackParking: " 1 and the attack
// parking's record, or " AttackParking: 0" without it. A stored parking the
// body lacks is read into a scratch formation and dropped.
void Parkings_vDump(const cssBodyTransform& b, cssStream& s);
bool Parkings_bLoad(cssBodyTransform& b, cssStream& s);
void AttackParking_vDump(const cssBodyTransform& b, cssStream& s);
bool AttackParking_bLoad(cssBodyTransform& b, cssStream& s);

// The same parts in two steps, for the record that holds them: a read
// fills its value and changes nothing (false, the stream failed, when it
// was refused); the take stores what was read.
struct cssDetachableRead {
    bool bPresent = false;
    std::vector<int32_t> visible, requested, commando;
    std::vector<cssObjectRef> deploys;
};
struct cssParkingsRead {
    int32_t iCount = 0;
    std::vector<cssFormationRead> formations;
};
bool Detachable_bRead(const cssBodyTransform& b, cssStream& s, cssDetachableRead& out);
void Detachable_vTake(cssBodyTransform& b, const cssDetachableRead& read);
bool Parkings_bRead(const cssBodyTransform& b, cssStream& s, cssParkingsRead& out);
void Parkings_vTake(cssBodyTransform& b, const cssParkingsRead& read);
bool AttackParking_bRead(const cssBodyTransform& b, cssStream& s, cssParkingsRead& out);
void AttackParking_vTake(cssBodyTransform& b, const cssParkingsRead& read);

// True for a body whose model kind lies in 60..68 (for 60 and 62 only while
// one of its launched pods lives).
bool bIsDeployableType(const cssBodyTransform* body);
