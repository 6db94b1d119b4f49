// The docking bays of a carrier: which bodies are docked in it, which door
// slots the bodies on their way in and out hold, and, on the bases, where
// each parked body stands. The fast docking and undocking commands choose a
// door, reserve a slot, glide along the door's path and hand the body to the
// bays; the players put new units straight in. A docked body is switched
// off: it does not collide or move, is powered down and, unless it parks, is
// not drawn.
//
// Door reference points: a door node's line runs from its pivot (A), on
// the hull, to the tip of its barrel (B), outside. The final approach ends
// at B (plus the slot's offset); the glide runs in through the door's entry
// point and A, then along the door's path points, and out the reverse way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/scene/motion/missionlist.h"

class cssStream;
class cssBodyDoor;
class cssBodyTransform;
struct BodyNode;

// What the bays ask of a fast docking or undocking command held by a body:
// its state (the bays' list of staying bodies reads it).
namespace qel {
struct RecordRead;
}

class cssDockingState {
public:
    virtual ~cssDockingState() = default;
    virtual int32_t iGetDockingState() const = 0;
};

class cssDockManager {
public:
    static constexpr int kMaxDoors = 8;
    static constexpr int kDoorSlots = 5;
    static constexpr int kMaxParkingAreas = 6;
    static constexpr int kPlacesPerArea = 16;
    static constexpr int kMaxMembers = 256;
    static constexpr int kBaysVersion = 3;

    cssBodyTransform* prCarrier = nullptr;  // not counted: the bays live in the carrier's door component
    int32_t iNumDoors = 0;
    // [door][slot][column]: column 1 is held by a body coming in, column 0
    // by one going out.
    cssHandle<cssBodyTransform> reservation[kMaxDoors][kDoorSlots][2];
    std::vector<CountedRef<cssBodyTransform>> dockedBodies;
    int32_t iNumParkingAreas = 0;
    std::vector<std::vector<cssHandle<cssBodyTransform>>> parkedBodies;  // [area][place]
    D3DVECTOR rParkUp{0.0f, 1.0f, 0.0f};
    D3DVECTOR rDoorPoint{0.0f, 0.0f, 0.0f};
    D3DVECTOR rParkCentre{0.0f, 0.0f, 0.0f};
    float fParkRadius = 0.0f;
    // What the model lacked (a door without its entry node, plots without a
    // berth): reported once each when found.
    std::vector<std::string> reports;

    cssDockManager() = default;
    virtual ~cssDockManager();
    cssDockManager(const cssDockManager&) = delete;
    cssDockManager& operator=(const cssDockManager&) = delete;

    // Set-up from the carrier and its door component.
    void vInitBays(cssBodyTransform* carrier, const cssBodyDoor* door);
    void vClear();
    void vReleaseAll();

    void vInsertBody(cssBodyTransform* body);
    void vRemoveBody(cssBodyTransform* body);
    void vAddBody(cssBodyTransform* body);
    bool bIsDocked(const cssBodyTransform* body) const;
    virtual bool bHasParking() const { return iNumParkingAreas != 0; }
    virtual bool bParksBody(const cssBodyTransform* body) const;
    int iListStayingBodies(cssBodyTransform** out, int max) const;
    void vUpdateBays();

    int iChooseDoor(const cssBodyTransform* body) const;
    int iReserveDoorSlot(cssBodyTransform* body, int door, int column);
    void vReleaseDoorSlots(const cssBodyTransform* body, int column);
    cssBodyTransform* pGetReservation(int door, int slot, int column) const;
    // False (both points zero) for a door without an entry node.
    bool bGetDoorSlotPoints(int door, int slot, D3DVECTOR* entry, D3DVECTOR* offset) const;
    void vGetDoorSlotPoints(int door, int slot, D3DVECTOR* entry, D3DVECTOR* offset) const {
        bGetDoorSlotPoints(door, slot, entry, offset);
    }
    // The door's reference points in the carrier frame (see the top).
    bool bGetDoorPoints(int door, D3DVECTOR* a, D3DVECTOR* b) const;
    // The glide path through a door (at most `max` points); the count.
    int iBuildDoorPath(int door, int slot, bool inward, D3DVECTOR* out, int max) const;
    void vReserveParkingPlace(cssBodyTransform* body, int* area, int* place);
    D3DVECTOR rGetParkingPlacePoint(int area, int place) const;
    // The area and place a body holds; false when none.
    bool bFindParkingPlace(const cssBodyTransform* body, int* area, int* place) const;

    // The bays record (version 3). The text form's labels carry no digits
    // (the text reader takes the next digit as the start of a value).
    void vSaveBays(cssStream& s) const;
    // False (stream failed, with a report) for a bad count.
    bool bLoadBays(cssStream& s);
    void vLoadBays(cssStream& s) { bLoadBays(s); }
    // The same load in two steps, for a record that holds the bays among
    // others: the read fills `out` and changes nothing (false as above), the
    // take stores what was read.
    bool bReadBays(cssStream& s, qel::RecordRead& out) const;
    void vTakeBays(const qel::RecordRead& read);

    // The distinct bodies a body stands for: a formation's members
    // (flattened, at most 256), else the body itself.
    static std::vector<cssBodyTransform*> Members(cssBodyTransform* body);

private:
    const cssBodyDoor* m_pDoor = nullptr;
    const BodyNode* pEntryNode(int door) const;
    void vInsert(cssBodyTransform* body, bool loading);
    void vReport(const char* text);
    friend struct BaysTake;
};

// The bays of a carrier (null when it has none).
cssDockManager* pBaysOf(const cssWorldTransform* carrier);

// Counts the changes of docking: every body that enters or leaves a
// carrier's bays moves the count on, so a reader that listed the docked
// bodies knows whether its list still holds.
inline uint64_t& Bodies_rDockingChanges() {
    static uint64_t changes = 1;
    return changes;
}
inline uint64_t Bodies_uDockingChanges() { return Bodies_rDockingChanges(); }
