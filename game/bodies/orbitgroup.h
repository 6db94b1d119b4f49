// The asteroid fields of the world (orbit groups): plain records, not
// bodies, kept in one list of the world (new groups at its head) with ids
// from one counter. A group's parameter block holds what its asteroids read,
// such as the collision damage factor of the field. Groups are saved with
// the game, each in its own record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/foundation/installed.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/reference.h"
#include "game/bodies/orbitparams.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;

class cssBodyModel;

// One model of a debris type of a field, saved by its name; a read item
// finds its model among the world's by that name (none when it is gone).
struct DebrisModelItem {
    char acModel[64] = "";
    int32_t iValue = 1;
    float fValue = 1.0f;
    const cssBodyModel* pModel = nullptr;
};

// A debris type the field's debris is made of, with its models.
struct DebrisTypeEntry {
    int32_t iFirst = 0;
    int32_t iType = 0;  // 0 .. 4
    std::vector<DebrisModelItem> items;
    float afValues[6] = {};
    int32_t aiValues[3] = {1, 0, 1};

    // Becomes a copy of the other entry with items of its own (the editor
    // copies an entry and changes the copy); copying itself changes nothing.
    void vCopy(const DebrisTypeEntry& other);
};

// The parameter block the scenario editor's asteroid field dialog is
// editing: a group cleared while its block is open there keeps the block (it
// only loses its centre body), and the editor goes on owning it. The editor
// installs it; without one no block is being edited.
class OrbitBlockEditing {
public:
    virtual ~OrbitBlockEditing() = default;
    virtual const OrbitParams* pEditedBlock() { return nullptr; }
};
inline OrbitBlockEditing& Orbit_BlockEditing() { return qel::Installed<OrbitBlockEditing>::get(); }

class OrbitGroup {
public:
    char Name[32] = "";
    int32_t iId = 0;
    int32_t iIsOrbiting = 0;
    float fMinOrbit = -1.0f;
    float fMaxOrbit = 0.0f;  // the world size at construction
    std::unique_ptr<OrbitParams> Params;
    // With the parameter block: its debris types and the body the field
    // circles (a reference held).
    std::vector<DebrisTypeEntry> debrisTypes;
    cssHandle<cssReference> prCentre{cssHandle<cssReference>::Counted};
    std::vector<cssBodyTransform*> asteroids;  // no references held
    std::vector<cssBodyTransform*> clusters;   // no references held
    D3DVECTOR rPos{0, 0, 0};
    // The field's mist ring (a reference held), or none; as read, until the
    // references are resolved (type -1: none).
    cssHandle<cssReference> prMist{cssHandle<cssReference>::Counted};
    int32_t iMistType = -1, iMistId = -1;

    // Takes its id from the counter and joins the head of the list.
    OrbitGroup();
    // Leaves the list.
    ~OrbitGroup();
    OrbitGroup(const OrbitGroup&) = delete;
    OrbitGroup& operator=(const OrbitGroup&) = delete;

    // Undoes the group: the parameter block goes with its centre and debris
    // types (a block the editor has open is let go of to the editor, only
    // its centre cleared), every asteroid and cluster is destroyed (the
    // clusters freed of their missions and collisions first), the group
    // leaves the list and its mist is destroyed. The caller then deletes it.
    void vClear();

    // The record, version 2: the name, id, orbiting flag, orbit range and
    // position, then "Params 1" with the parameter record (version 3,
    // values only, its debris types at its end) or "Params 0", then the
    // mist ring as an object reference (version 1 records have none).
    void vDump(cssStream& s) const;
    // Reads a record into the group: false, with the group unchanged, when
    // the stream fails or a count is out of range. The counter is raised
    // past the id read. A record without a parameter block is read whole and
    // leaves the group without one (the caller discards it).
    bool bLoad(cssStream& s);
    // After a load: the saved centre becomes the centre body (destroyed
    // bodies included), holding a reference; none when it is gone. The
    // saved mist ring becomes the group's mist again the same way.
    void vResolveReferences();

    // Every group of the world, the newest first.
    static const std::vector<OrbitGroup*>& List();
    // The counter the next group takes its id from.
    static int32_t s_iCounter;
};

// The first group of the list with the id; null when there is none.
OrbitGroup* pFindOrbitGroup(int32_t id);
// A body leaves the lists of the group with the id (an asteroid's or a
// cluster's destructor); a group whose lists are then both empty is
// cleared and deleted.
void OrbitGroup_vLeave(int32_t id, const cssBodyTransform* body);

// Reads one group record into a new group of the list. A group saved
// without a parameter block is cleared and deleted, and so is one whose
// record cannot be read (the counter then as it was); null for both.
OrbitGroup* OrbitGroup_pLoad(cssStream& s);

// An asteroid field's parameter block standing alone, as the group record
// holds it after "Params 1" (the sample data keeps field presets so): the
// parameter record of the version, values only, and its debris types,
// counted. Version 3 is the current record; 2 lacks smooth random and 1
// lacks randomize too (their readers keep both at their default, 1).
constexpr int kOrbitParamsVersion = 3;
void OrbitParams_vDumpBlock(const OrbitParams& p, const std::vector<DebrisTypeEntry>& debris, cssStream& s,
                            int version = kOrbitParamsVersion);
// Reads one block of any of those versions (another version warns once and
// reads as the current one); a debris model is looked up by its name. False,
// with `p` and `debris` as they were, for a block that does not read whole
// or holds counts out of range.
bool OrbitParams_bLoadBlock(cssStream& s, OrbitParams& p, std::vector<DebrisTypeEntry>& debris);
