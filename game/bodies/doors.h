// The door component of a carrier (a base, a carrier ship, a portal, a space
// port): its doors with a docking formation in front of each, its parking
// berths with the docking slots that hold the bodies on their way in, its
// interiors (hangars) with one parking formation per plot, and the build
// queue. The docking choreography that hands waiting bodies their way into
// an interior, their way out and the snap into a plot live in docking.cpp.
//
// Bodies are held by weak links (a slot reads null once its body is gone);
// the formations are the component's own and go with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/component.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/formationread.h"

class cssFormation;
class cssFixedFormation;
class cssStream;
class cssUnitType;
class cssWorldTransform;

class cssBodyDoor : public virtual cssBodyComponent {
public:
    // Doors: the "ENRG" (or, for unit types 61 and 63, "DOOR") aliases, then
    // the "DOOI" (inner door) aliases.
    int32_t iDoorCount = 0;
    std::vector<BodyNode*> ppDoors;
    int32_t iInnerDoorCount = 0;
    std::vector<float> pfDoorSize;
    // Per door (per berth for a carrier without doors) one docking formation.
    std::vector<BodyRef<cssFormation>> ppDockFormations;
    // The parking berths ("PARK") and their docking slots.
    int32_t iParkingLotCount = 0;
    std::vector<BodyNode*> ppParkingLots;
    std::vector<BodyLink> ppDocked;
    // The interior meshes, the interiors ("INTR") and, per interior, its plots
    // ("PLOT") with one parking formation and one plot length each.
    std::vector<BodyNode*> ppInteriorMeshes;
    std::vector<BodyNode*> ppInteriors;
    std::vector<std::vector<BodyNode*>> pppPlots;
    std::vector<std::vector<BodyRef<cssFixedFormation>>> pppPlotFormations;
    std::vector<std::vector<float>> ppfPlotLength;
    float fMaxPlotLength = 0.0f;
    // The build queue, oldest first (the build-queue code runs it).
    std::vector<BuildOrder> queue;
    std::unique_ptr<cssDockManager> pDockManager;
    // The camera's interior view flag as the drawing last set it.
    int32_t iDoorState = 0;
    // The play flag of each door's frame animation (0 closing or closed, 1 opening or open).
    std::vector<int32_t> aiDoorPlay;
    // Set by a load: the docking slots are not saved, and the first update
    // finds their bodies again by the vacancy requests in their queues.
    bool bSlotsToRestore = false;
    // What the model lacked (a berth without its approach line, an interior
    // without a triangle, more interiors than berths): each reported once
    // when found; the component works on without the missing parts.
    std::vector<std::string> reports;

    cssBodyDoor();
    // Built from the model of a carrier of the unit type.
    cssBodyDoor(cssBodyModel* model, int unitType, const char* carrierName = "");
    ~cssBodyDoor() override;
    cssBodyDoor(const cssBodyDoor&) = delete;
    cssBodyDoor& operator=(const cssBodyDoor&) = delete;

    // The door component a body's model asks for: made only when the model
    // has a door or a parking berth, and set on the body (which owns it).
    static cssBodyDoor* pFit(cssBody* body);

    // Building and freeing.
    void vInitDoors(cssBodyModel* model, int unitType, const char* carrierName = "");
    void vInitBodyDoors(cssBodyTransform* carrier);
    void vFreeDoors();

    // The doors.
    void vSetDoorState(int index, int close);
    int iSetAllDoorStates(int close);
    float fGetDoorState(int index) const;
    void vOpenAllDoors(const cssBodyTransform* carrier = nullptr);

    // Counts and lookups.
    int iInteriorCount() const { return static_cast<int>(ppInteriors.size()); }
    int iOuterCount() const { return iParkingLotCount - iInnerDoorCount; }
    int iPlotCount(int interior) const;
    cssFixedFormation* pGetPlotFormation(int interior, int plot) const;
    float fGetPlotLength(int interior, int plot) const;
    cssFormation* pGetDockFormation(int i) const;
    int iDockFormationCount() const { return static_cast<int>(ppDockFormations.size()); }

    // The docking slots.
    cssBody* pGetDocked(int i) const;
    bool bSetDocked(cssBody* body, int i);
    cssBody* pTakeDocked(int i);
    int iFindDocked(const cssBody* body) const;
    // The bodies parked in the outer interiors (not those on their way out),
    // formations flattened; at most n - 1, then a null. The count.
    int iGetDockedBodies(cssBodyTransform** out, int n) const;
    // The members of a formation that are still in memory and alive (a
    // member destroyed by force stays in the member list until the
    // formation's next update; its place is skipped, never read).
    static std::vector<cssBodyTransform*> LiveMembers(const cssFormation* f);
    // The same members added to the end of `out` (a caller's buffer, so a
    // walk made every tick allocates nothing once it has grown).
    static void vAppendLiveMembers(const cssFormation* f, std::vector<cssBodyTransform*>& out);
    // The bodies parked on the plots of every interior, in interior and plot
    // order (at most max).
    std::vector<cssBody*> ParkedBodies(size_t max) const;
    // The bodies held: docked in a slot or parked on a plot.
    int iCountOccupants() const;
    int iCountInteriorBodies(int i) const { return iPlotCount(i); }
    cssBody* pGetInteriorBody(int i, int j, int k) const;
    // For a parking formation of this door, its interior; -1 otherwise.
    int iGetInteriorOf(const cssBodyTransform* formation) const;
    // The first formation above the body that is a parking formation.
    static cssFormation* pGetDockFormation(cssBodyTransform* body);
    // The parking formation of this door whose members hold the body (its
    // interior through the pointer), null when none does: a parked body
    // keeps its place there while a join order it is given for later
    // already names another formation its parent.
    cssFixedFormation* pFindParking(const cssBodyTransform* body, int* interior = nullptr) const;
    bool bIsDoorBusy(int i) const;
    bool bSendToDoor(cssBodyTransform* body, int i);
    void vSetPlotsDisplayed(int on);
    void vSetDockedDisplayed(int on);

    // Launching, chosen before the unit is made: the parking formation whose
    // plot fits a unit of the model, scaled by `scale` and standing at
    // `position`, best (the smallest room that fits), searched from the first
    // inner interior (from 0 without inner doors) over interiors whose slot is
    // empty; null when none fits. Then the launched body's place in it.
    cssFixedFormation* vSetLaunchPosition(const cssBodyModel& model, const D3DVECTOR& scale,
                                          const D3DVECTOR& position);
    static void vPlaceLaunchedBody(cssBodyTransform* body, cssFormation* formation);

    // Docking at carriers (docking.cpp).
    static bool bCanDock(cssBodyTransform* body, cssBodyTransform* carrier, bool checkBays);
    static bool bGetWhereToDock(cssBodyTransform* carrier, cssBodyTransform* body, int* interior, int* plot);
    static float fGetInteriorDistance2(cssBodyTransform* carrier, int interior, cssBodyTransform* body);
    void vUpdate(float dt, cssBodyTransform* carrier);
    // After a load: each body whose queue will give up one of the carrier's
    // docking slots holds it again.
    void vRestoreDockedSlots(const cssBodyTransform* carrier);
    static bool bIsParkedInInterior(cssBodyTransform* carrier, cssBodyTransform* body);
    void vGiveExitMissions(cssBodyTransform* carrier, cssBodyTransform* body, int32_t priority, int state,
                           int interior);
    static bool bDockSnap(cssBodyTransform* carrier, cssBodyTransform* body);
    // A packed plot value: interior and plot, 16 bits each.
    static int32_t iPackPlot(int interior, int plot);

    // The door rows of the body-transform record: the docking formations
    // ("DoorParkings") and the interiors' plots ("InteriorParks"). A record
    // that holds formations or plots the reader lacks is read into scratch
    // formations and dropped. False (stream failed) on a bad count. Once
    // read, the formations are placed with the carrier again.
    void vDumpParkings(cssStream& s) const;
    bool bLoadParkings(cssStream& s, cssBodyTransform* carrier);
    // The same load in two steps, for the record that holds the rows: the
    // read fills `out` and changes nothing (false, stream failed, on a bad
    // count or a refused formation record); the take stores it.
    struct ParkingsRead {
        std::vector<cssFormationRead> dock;
        std::vector<std::vector<cssFormationRead>> plots;
        std::vector<std::vector<float>> radius;
        bool bHasMax = false;
        float fMaxRadius = 0.0f;
    };
    bool bReadParkings(cssStream& s, ParkingsRead& out) const;
    void vTakeParkings(const ParkingsRead& read, cssBodyTransform* carrier);

    // The carrier's own accessors the drawing uses (a null door answers none).
    static int iCountInteriorBodies(const cssBodyDoor* door, int i) { return door ? door->iPlotCount(i) : 0; }
    static cssBody* pGetInteriorBody(const cssBodyDoor* door, int i, int j, int k) {
        return door ? door->pGetInteriorBody(i, j, k) : nullptr;
    }
    static cssBody* pGetDocked(const cssBodyDoor* door, int slot) { return door ? door->pGetDocked(slot) : nullptr; }
    static void vOpenAllDoors(cssBodyDoor* door, int state);

private:
    // Names, owns and colocates the docking and parking formations with the
    // carrier; with placeNow each is also put where its carrier holds it.
    void vSetUpFormations(cssBodyTransform* carrier, bool placeNow);
    std::string m_sCarrierName;
    // The missions and orders of a body taken from a docking formation into
    // interior and plot (packed p), by the purpose it docks for.
    void vGiveInteriorMissions(cssBodyTransform* carrier, cssBodyTransform* m, int interior, int plot, int32_t p);
};

// A unit of the type launched at the body for the body's owner (a
// satellite set out by its deployer) and, with something to circle, sent
// to orbit it slowly, its orbit fitted where the unit comes out. Nothing
// without a body or a type, or when the owner makes no unit.
void vCreateOrbitingBody(cssBodyTransform* body, cssUnitType* unitType, cssWorldTransform* formation);
