// The body servers: pools of the short-lived effect bodies (shield flashes,
// impacts, explosions, scanner sweeps, beams, blaster bolts). A destroyed
// body of a pooled kind goes into its server's free list instead of being
// deleted; the next spawn of a matching body takes it back; the free lists
// are trimmed every 251 update ticks.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

class cssBlaster;
class cssShield;
class cssImpact;
class cssExplosion;
class cssBeam;
class cssScanner;
struct BodyNode;

// The world's update tick counter and body-teardown switch as the servers
// read them (the world sets them).
extern int32_t g_iBodyUpdateTick;
extern int32_t g_bDestroyingBodies;

// A list of the bodies of one pooled kind that are in play (newest first).
using BodyKindList = std::vector<cssBodyTransform*>;
BodyKindList& ShieldList();
BodyKindList& ImpactList();
BodyKindList& ExplosionList();
BodyKindList& ScannerList();
BodyKindList& BeamList();
BodyKindList& BlasterList();

class cssBodyServer {
public:
    // A pooled body and its pooling stamp (the update tick it was pooled in).
    struct FreeEntry {
        cssBodyTransform* pBody;
        int32_t iStamp;
    };

    int32_t iFreeCount = 0;
    BodyKindList* ppKindList = nullptr;
    int32_t iMinFree = 10;
    int32_t iMaxFree = 100;
    int32_t iKeep = 20;
    int32_t iTick = 0;
    int32_t iTickPeriod = 250;
    int32_t bRecycle = 1;

    cssBodyServer() = default;
    cssBodyServer(int minimum, int capacity, int keep, int recycling, BodyKindList* kindList);
    virtual ~cssBodyServer();
    cssBodyServer(const cssBodyServer&) = delete;
    cssBodyServer& operator=(const cssBodyServer&) = delete;

    virtual bool bTick();
    virtual bool bMatches(const cssBodyTransform* body, const cssBodyModel* model, const cssUnitType* unitType,
                          int inWorld) const;
    virtual bool bRecycleBody(cssBodyTransform* body);
    virtual cssBodyTransform* pTakeRecycled(const cssBodyModel* model, const cssUnitType* unitType, int owner,
                                            int inWorld);
    // Ends up to n pooled bodies, newest first: an unreferenced one goes to
    // the deferred deletions, a referenced one back into its lists.
    void vReleaseBodies(int n);
    void vReleaseAll() { vReleaseBodies(iFreeCount); }
    void vTrim(int n);
    int iAddFree(cssBodyTransform* body, int32_t stamp);

    // The pooled bodies, newest first.
    const std::vector<FreeEntry>& FreeList() const { return m_Free; }

    // The spawns (each on its own server).
    static cssShield* pSpawn(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent,
                             float x, float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    static cssImpact* pSpawnAt(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* parent,
                               float x, float y, float z, cssBodyTransform* attacker, cssBodyTransform* source);
    static cssExplosion* pSpawnExplosion(const cssBodyModel* model, cssUnitType* unitType, int owner,
                                         cssBodyTransform* parent, float x, float y, float z, float damage);
    // A beam from the mount of the firing body; null when the model lacks
    // its billboards.
    static cssBeam* pSpawnProjectile(const cssBodyModel* model, cssUnitType* unitType, int owner,
                                     cssBodyTransform* shooter, const BodyNode* mount, float damage,
                                     float damageValue, int weaponId, cssBodyTransform* target);
    static cssBlaster* pSpawnBlaster(int owner, cssBodyTransform* shooter, float x, float y, float z, float dx,
                                     float dy, float dz, float damage, float damageValue, int mount);
    // A scanner around the scanned body for the scanning body's owner.
    static cssScanner* pSpawnScanner(const cssBodyModel* model, cssUnitType* unitType, int owner,
                                     cssBodyTransform* scanned, cssBodyTransform* scanning);

private:
    // Stored oldest first: the head (newest) is the back.
    std::vector<FreeEntry> m_Free;
    static void vPutBackInPlay(cssBodyTransform* body, BodyKindList* kindList);
    static void vTakeOutOfPlay(cssBodyTransform* body, BodyKindList* kindList);
};

class cssShieldServer : public cssBodyServer {
public:
    using cssBodyServer::cssBodyServer;
};
class cssImpactServer : public cssBodyServer {
public:
    using cssBodyServer::cssBodyServer;
};
class cssExplosionServer : public cssBodyServer {
public:
    using cssBodyServer::cssBodyServer;
};
class cssScannerServer : public cssBodyServer {
public:
    using cssBodyServer::cssBodyServer;
};
class cssBeamServer : public cssBodyServer {
public:
    using cssBodyServer::cssBodyServer;
};
class cssBlasterServer : public cssBodyServer {
public:
    using cssBodyServer::cssBodyServer;
};

extern cssShieldServer* ShieldServer;
extern cssImpactServer* ImpactServer;
extern cssExplosionServer* ExplosionServer;
extern cssScannerServer* ScannerServer;
extern cssBeamServer* BeamServer;
extern cssBlasterServer* BlasterServer;

// The scene's servers (vCreateBodyServers and vFreeBodyServers are declared
// in game/bodies/bodies.h): false when one could not be made.
bool bBodyServersReady();
void vUpdateBodyServers();
void vPurgeBodyServers();

// The destroy-or-recycle road of the pooled bodies: true when the server
// took the body or the common road queued it.
bool bDestroyPooled(cssBodyTransform* body, cssBodyServer* server, bool force);

// When the ending shot is what its owner's view follows, the interface
// selects the first living one of: the launcher, the owner's key body, its
// default body, the first living sun.
void vReturnViewFromShot(cssBodyTransform* shot, cssBodyTransform* launcher);

// The rotation rows (right, up, forward) from a direction.
void vOrientFromDirection(const D3DVECTOR& direction, D3DMATRIX* rotation);
void vSetRotationRows(D3DMATRIX* rotation, const D3DVECTOR& right, const D3DVECTOR& up, const D3DVECTOR& forward);
// The unit vector along a direction; +Z for a null one.
D3DVECTOR rUnitDirection(const D3DVECTOR& direction);
// The rotation rows of the frame that looks along a unit forward vector with
// its right axis along side x forward; false, the rows untouched, when the
// two are (nearly) parallel.
bool bOrientAcross(const D3DVECTOR& side, const D3DVECTOR& forward, D3DMATRIX* rotation);

// Saved references of the shots: a body's object reference, and the body a
// reference names (destroyed bodies included; null when none).
cssObjectRef BodyReference(const cssBodyTransform* body);
// A world's creation and a saved game's loading: the class serial counters
// of ships, satellites, nav points, shield flashes, impacts, explosions, scanners,
// beams, bolts, missiles, fogs, dust layers, star fields, characters, suns, planets, portals, mine groups and mines
// start again at 0, so no name
// of a new world depends on the worlds before it; the world's sun damage goes back to 0 (vCreateBodyServers does it first; the
// energy sphere's counter runs on).
void vResetBodyClassCounters();
// Formations (no model) are referenced by type 1 and their body-transform serial.
cssBodyTransform* pFindBodyByReference(const cssObjectRef& ref);
// The references record of a body class that keeps no references of its
// own: its version line (1), then the body's references.
void vSaveOwnReferences(const cssBody& b, cssStream& s);
void vLoadOwnReferences(cssBody& b, cssStream& s);
// The version line of a record: false when the stream failed; another
// version than `current` gives the one-time warning and reads on.
bool bReadVersion(cssStream& s, int current);
// The parent slot for the record of the base class B of T (a body class):
// written by B's own vDump, read whole through B's bReadRecord and taken
// through B's vTakeRecord, which does what B's load does after its record.
template <class T, class B>
qel::RecordParent<T> heldBaseRecord(bool first = true) {
    qel::RecordParent<T> p;
    p.dump = [](const T& o, cssStream& s) { const_cast<T&>(o).B::vDump(s); };
    p.template vHold<qel::RecordRead>(
        [](const T& o, cssStream& s, qel::RecordRead& out) { return const_cast<T&>(o).B::bReadRecord(s, out); },
        [](T& o, qel::RecordRead& read) { o.B::vTakeRecord(read); });
    p.bFirst = first;
    return p;
}
// The parent slot for the references record of the base class B of T,
// written by B's own vSaveReferences, read through B's
// bReadReferencesRecord and taken with the rest of the record.
template <class T, class B>
qel::RecordParent<T> referencesParent(bool first = true) {
    using Read = typename B::ReferencesRead;
    qel::RecordParent<T> p;
    p.dump = [](const T& o, cssStream& s) { o.B::vSaveReferences(s); };
    p.template vHold<Read>(
        [](const T& o, cssStream& s, Read& out) { return const_cast<T&>(o).B::bReadReferencesRecord(s, out); },
        [](T& o, Read& read) { o.B::vTakeReferencesRecord(read); });
    p.bFirst = first;
    return p;
}
// A field for the body a reference member P names (saved as its object
// reference, taken back as the body that reference names).
template <auto P, class C = typename qel::record_detail::Member<decltype(P)>::Class>
qel::RecordField<C> bodyReference(const char* label, unsigned flags = 0) {
    return qel::value<C, cssObjectRef>(
        label, [](const C& o) { return BodyReference((o.*P).get()); },
        [](C& o, const cssObjectRef& ref) { (o.*P).vSet(pFindBodyByReference(ref)); }, flags);
}
// A saved shot's range and distance flown: numbers, the range not negative;
// otherwise a message, and false (the load refuses the record).
bool bSavedRangeValid(float range, float travelled);
