/*
 * Keeps groups of asteroids and clusters that share one set of orbit parameters, and saves and
 * loads them. A group enters a global list when constructed and takes its id from a shared
 * counter; OrbitGroup_vLeave takes bodies out and deletes a group left empty. Saving runs through
 * nested record descriptions: group, parameter block, debris type, model. Loading fills scratch
 * objects from the same descriptions and commits them on success. The centre and the mist ring are
 * read as type and id pairs, so vResolveReferences has to run once the bodies they name can be
 * found.
 */
#include "game/bodies/orbitgroup.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "game/bodies/body.h"
#include "game/bodies/bodyworld.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"

// Replaces every listed value, the model items included. The self check is needed because
// assigning a vector from its own range is undefined.
void DebrisTypeEntry::vCopy(const DebrisTypeEntry& other) {
    if (&other == this) return;
    iFirst = other.iFirst;
    iType = other.iType;
    items.assign(other.items.begin(), other.items.end());
    std::copy(std::begin(other.afValues), std::end(other.afValues), std::begin(afValues));
    std::copy(std::begin(other.aiValues), std::end(other.aiValues), std::begin(aiValues));
}

namespace {
// The size of the world a group's orbits start from (the world's own default).
constexpr float kOrbitWorldSize = 2500000.0f;
// What a record may hold: debris types and models per type.
constexpr int32_t kMaxOrbitDebrisTypes = 64;
constexpr int32_t kMaxOrbitDebrisModels = 256;

// A function-local static, so the list exists by the first use whatever the order of static
// construction. The constructor inserts at the front, so the newest group comes first.
std::vector<OrbitGroup*>& OrbitGroupList() {
    static std::vector<OrbitGroup*> groups;
    return groups;
}

// --- The parameter record: values only, each on its line. -----------------------------------------------

using P = OrbitParams;
// The parameter and debris fields have empty labels. A value is recognised by its position alone,
// so the order of the fields below is the saved format.
constexpr unsigned kOrbitLine = qel::kRecordEndsLine;

template <int I>
D3DVECTOR rOrbitVector(const P& p) {
    return D3DVECTOR(p.afVectors[I][0], p.afVectors[I][1], p.afVectors[I][2]);
}
template <int I>
void vSetOrbitVector(P& p, D3DVECTOR v) {
    p.afVectors[I][0] = v.x, p.afVectors[I][1] = v.y, p.afVectors[I][2] = v.z;
}
D3DVECTOR rOrbitStringEnd(const P& p) { return D3DVECTOR(p.afStringEnd[0], p.afStringEnd[1], p.afStringEnd[2]); }
void vSetOrbitStringEnd(P& p, D3DVECTOR v) { p.afStringEnd[0] = v.x, p.afStringEnd[1] = v.y, p.afStringEnd[2] = v.z; }
D3DVECTOR rOrbitStringStart(const P& p) {
    return D3DVECTOR(p.afStringStart[0], p.afStringStart[1], p.afStringStart[2]);
}
void vSetOrbitStringStart(P& p, D3DVECTOR v) {
    p.afStringStart[0] = v.x, p.afStringStart[1] = v.y, p.afStringStart[2] = v.z;
}

// The centre body as an object reference.
cssObjectRef rOrbitCentre(const P& p) {
    cssObjectRef ref;
    ref.iType = p.iCentreType;
    ref.iId = p.iCentreId;
    return ref;
}
void vSetOrbitCentre(P& p, const cssObjectRef& ref) {
    p.iCentreType = ref.iType;
    p.iCentreId = ref.iId;
}

// One unlabelled field on a line of its own. `added` is the first record version that has the
// field, 1 unless the caller gives another.
template <auto M>
qel::RecordField<P> value(unsigned flags = 0, int added = 1) {
    return qel::field<M, P>("", kOrbitLine | flags, added);
}
// Makes one field for each of the N array elements, so N is part of the saved format.
template <auto M, size_t N>
std::vector<qel::RecordField<P>> values() {
    return qel::elements<M, N, P>("", kOrbitLine);
}

// Built once, on first use. To add a parameter without breaking older saves, raise
// kOrbitParamsVersion and give the new field that version as its `added` value; moving or removing
// a line shifts the meaning of the values after it.
const qel::RecordDescription<P>& OrbitParamsRecord() {
    static const qel::RecordDescription<P> d = [] {
        std::vector<qel::RecordField<P>> f = {
            value<&P::num_asteroid>(),
            value<&P::ast_pecentage_with_resources>(),
            value<&P::ast_plane_span>(),
            value<&P::ast_plane_angleX>(),
            value<&P::ast_plane_angleY>(),
            value<&P::ast_speed>(),
            value<&P::ast_mist>(),
            qel::computed<&rOrbitVector<0>, &vSetOrbitVector<0>>("", kOrbitLine),
            qel::computed<&rOrbitVector<1>, &vSetOrbitVector<1>>("", kOrbitLine),
            qel::computed<&rOrbitVector<2>, &vSetOrbitVector<2>>("", kOrbitLine),
            qel::computed<&rOrbitVector<3>, &vSetOrbitVector<3>>("", kOrbitLine),
            value<&P::ast_track_dist>(),
            value<&P::ast_size_range_min>(),
            value<&P::ast_size_range_max>(),
            // The 24 percentages.
            value<&P::ast_percentage_with_mine>(),
            value<&P::ast_percentage_with_enemymine>(),
            value<&P::ast_percentage_with_artifact1>(),
            value<&P::ast_percentage_with_artifact2>(),
            value<&P::ast_percentage_alternate1>(),
            value<&P::ast_percentage_alternate2>(),
            value<&P::ast_percentage_alternate3>(),
            value<&P::ast_percentage_base1>(),
            value<&P::ast_percentage_base2>(),
            value<&P::ast_percentage_base3>(),
            value<&P::ast_percentage_base4>(),
            value<&P::ast_percentage_enemybase1>(),
            value<&P::ast_percentage_enemybase2>(),
            value<&P::ast_percentage_enemybase3>(),
            value<&P::ast_percentage_enemybase4>(),
            value<&P::ast_percentage_extra1>(),
            value<&P::ast_percentage_extra2>(),
        };
        // Array members come as vectors of fields, which an initialiser list of single fields
        // cannot hold, so the record is joined from pieces in stream order.
        auto add = [&f](std::vector<qel::RecordField<P>> more) { f.insert(f.end(), more.begin(), more.end()); };
        add(values<&P::afPercentageExtra, 6>());
        add({value<&P::ast_percentage_destroyedbase>(),
             // The 29 counts.
             value<&P::ast_number_with_mine>(), value<&P::ast_number_with_enemymine>(),
             value<&P::ast_number_with_artifact1>(), value<&P::ast_number_with_artifact2>(),
             value<&P::ast_number_alternate1>(), value<&P::ast_number_alternate2>(),
             value<&P::ast_number_alternate3>(), value<&P::ast_number_base1>(), value<&P::ast_number_base2>(),
             value<&P::ast_number_base3>(), value<&P::ast_number_base4>(), value<&P::ast_number_enemybase1>(),
             value<&P::ast_number_enemybase2>(), value<&P::ast_number_enemybase3>(),
             value<&P::ast_number_enemybase4>()});
        add(values<&P::aiNumberDebris, 5>());
        add({value<&P::ast_number_extra1>(), value<&P::ast_number_extra2>()});
        add(values<&P::aiNumberExtra, 6>());
        add({value<&P::ast_number_destroyedbase>(),
             value<&P::ast_rand_seed>(qel::kRecordUnsigned),
             value<&P::ast_rand_check>(),
             value<&P::ast_min_distance>(),
             value<&P::fCurrentOrbit>(),
             value<&P::ast_orbit>(),
             value<&P::ast_per_track_min>(),
             value<&P::ast_per_track_max>(),
             value<&P::ast_evenspread>(),
             value<&P::ast_relorbit>(),
             value<&P::ast_minx>(),
             value<&P::ast_maxx>(),
             value<&P::ast_miny>(),
             value<&P::ast_maxy>(),
             value<&P::ast_minz>(),
             value<&P::ast_maxz>(),
             value<&P::ast_rot_x>(),
             value<&P::ast_rot_y>(),
             value<&P::ast_rot_z>(),
             value<&P::iSpare>(),
             value<&P::Resource_Min>(),
             value<&P::Resource_Max>(),
             qel::value<P, cssObjectRef>("", &rOrbitCentre, &vSetOrbitCentre, kOrbitLine),
             value<&P::iCollisionable>(),
             value<&P::fDamageFactor>(),
             value<&P::iInteractive>(),
             value<&P::iStringMode>(),
             qel::computed<&rOrbitStringEnd, &vSetOrbitStringEnd>("", kOrbitLine),
             qel::computed<&rOrbitStringStart, &vSetOrbitStringStart>("", kOrbitLine),
             // Smooth random came with version 3, randomize with version 2.
             value<&P::iSmoothRandom>(0, 3),
             value<&P::iRandomize>(0, 2)});
        return qel::RecordDescription<P>(kOrbitParamsVersion, std::move(f));
    }();
    return d;
}

// --- Debris types ---------------------------------------------------------------------------------------

using DI = DebrisModelItem;
using DT = DebrisTypeEntry;

// The model is saved by its name in acModel. The pointer pModel is no field here; vTakeDebrisItems
// finds it again after a load.
const qel::RecordDescription<DI>& DebrisItemRecord() {
    static const qel::RecordDescription<DI> d(1, {qel::field<&DI::iValue>("", kOrbitLine),
                                                  qel::field<&DI::fValue>("", kOrbitLine),
                                                  qel::field<&DI::acModel>("", kOrbitLine)});
    return d;
}

// A count, then that many records, read into `out` (fresh entries); a count
// outside 0..max is refused with the message.
template <class T>
bool bReadCountedRecords(cssStream& s, int32_t max, const qel::RecordDescription<T>& record, const char* message,
                         std::vector<T>& out) {
    // Starts at -1 so that a read which leaves it alone is still refused. The check comes before
    // the allocation, so a damaged count cannot ask for a huge vector: with a max of 64, counts 0
    // to 64 pass and 65 fails. The message must have one %d for the count.
    int32_t n = -1;
    s >> n;
    if (s.bFailed() || n < 0 || n > max) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, message, n);
        return false;
    }
    // Old contents are dropped. When a later record fails, `out` stays partly filled, so callers
    // pass a scratch vector and discard it on false.
    out.assign(static_cast<size_t>(n), T());
    for (T& item : out)
        if (!record.bLoad(item, s)) return false;
    return true;
}

// Writes the count first, on its own line, as bReadCountedRecords expects it.
void vDumpDebrisItems(const DT& e, cssStream& s) {
    s << static_cast<int32_t>(e.items.size()) << "\n";
    for (const DI& item : e.items) DebrisItemRecord().vDump(item, s);
}
// Reads into a separate vector and leaves the entry untouched; vTakeDebrisItems moves the result
// in afterwards.
bool bReadDebrisItems(const DT&, cssStream& s, int, std::vector<DI>& items) {
    return bReadCountedRecords(s, kMaxOrbitDebrisModels, DebrisItemRecord(), "Saved game: a debris type with %d models",
                               items);
}
// Takes over the items read and looks up each model by name, since a pointer from the saved
// session means nothing in this one.
void vTakeDebrisItems(DT& e, std::vector<DI>& items) {
    e.items = std::move(items);
    for (DI& item : e.items) item.pModel = Body_ModelNames().pFindModelByName(item.acModel);
}

// Stream order: iFirst, iType, six afValues, three aiValues, then the counted model items.
const qel::RecordDescription<DT>& DebrisTypeRecord() {
    static const qel::RecordDescription<DT> d = [] {
        std::vector<qel::RecordField<DT>> f = {qel::field<&DT::iFirst>("", kOrbitLine),
                                               qel::field<&DT::iType>("", kOrbitLine)};
        for (auto& e : qel::elements<&DT::afValues, 6, DT>("", kOrbitLine)) f.push_back(e);
        for (auto& e : qel::elements<&DT::aiValues, 3, DT>("", kOrbitLine)) f.push_back(e);
        f.push_back(qel::held<DT, std::vector<DI>>(&vDumpDebrisItems, &bReadDebrisItems, &vTakeDebrisItems));
        return qel::RecordDescription<DT>(1, std::move(f));
    }();
    return d;
}

// A parameter block into a fresh block and entries: the record, the count
// of debris types and each type.
bool bReadOrbitBlock(cssStream& s, OrbitParams& p, std::vector<DT>& entries) {
    if (!OrbitParamsRecord().bLoad(p, s)) return false;
    return bReadCountedRecords(s, kMaxOrbitDebrisTypes, DebrisTypeRecord(),
                               "Saved game: an asteroid field with %d debris types", entries);
}

}  // namespace

// Writes the block in the current version or an older one. The debris types follow in their own
// record's version, whichever version is asked for here.
void OrbitParams_vDumpBlock(const OrbitParams& p, const std::vector<DebrisTypeEntry>& debris, cssStream& s,
                            int version) {
    const qel::RecordDescription<P>& record = OrbitParamsRecord();
    if (version == record.iVersion()) {
        record.vDump(p, s);
    } else {
        // The version number goes out by hand on this path, followed by the fields that version
        // knows. Version 2, for example, leaves out iSmoothRandom but keeps iRandomize; version 1
        // has neither.
        s << static_cast<int32_t>(version) << "\n";
        record.vDumpFields(p, s, version);
    }
    s << static_cast<int32_t>(debris.size()) << "\n";
    for (const DT& e : debris) DebrisTypeRecord().vDump(e, s);
}

// Reads into locals and commits at the end, so on false both `p` and `debris` keep their old
// contents. The centre comes back as a type and id only; finding the body is left to the caller.
bool OrbitParams_bLoadBlock(cssStream& s, OrbitParams& p, std::vector<DebrisTypeEntry>& debris) {
    OrbitParams read;
    std::vector<DT> entries;
    if (!bReadOrbitBlock(s, read, entries) || s.bFailed()) return false;
    p = read;
    debris = std::move(entries);
    return true;
}

namespace {

// --- The group record ----------------------------------------------------------------------------------

using G = OrbitGroup;

// "Params 1", the parameter record and its debris types; or "Params 0".
void vDumpOrbitParams(const G& g, cssStream& s) {
    s << "Params " << static_cast<int32_t>(g.Params ? 1 : 0) << "\n";
    if (!g.Params) return;
    // The centre as it stands now (a stored one while it is not found yet).
    if (const auto* centre = dynamic_cast<const cssBodyTransform*>(g.prCentre.pGet())) {
        // Saving writes into the parameter block even though the group is const, because constness
        // does not pass through the owning pointer. While the centre is unresolved, the pair
        // stored by the load is written out again unchanged.
        const cssObjectRef ref = BodyReference(centre);
        g.Params->iCentreType = ref.iType;
        g.Params->iCentreId = ref.iId;
    }
    OrbitParams_vDumpBlock(*g.Params, g.debrisTypes, s);
}

// The parameter block as read: none ("Params 0"), or the parameters and
// their debris types.
struct OrbitParamsRead {
    // Null stands for "Params 0".
    std::unique_ptr<OrbitParams> params;
    std::vector<DT> entries;
};

// Accepts the flags 0 and 1 only. For 0 it succeeds without creating a block, which
// OrbitGroup_pLoad later treats as no group.
bool bReadOrbitParams(const G&, cssStream& s, int, OrbitParamsRead& read) {
    if (!qel::bReadRecordLabel(s, "Params")) return false;
    int32_t flag = -1;
    s >> flag;
    if (s.bFailed() || (flag != 0 && flag != 1)) return false;
    if (flag == 0) return true;
    read.params = std::make_unique<OrbitParams>();
    return bReadOrbitBlock(s, *read.params, read.entries);
}

void vTakeOrbitParams(G& g, OrbitParamsRead& read) {
    const bool has = read.params != nullptr;
    g.Params = std::move(read.params);
    g.debrisTypes = std::move(read.entries);
    // Drops the old centre, which belonged to the replaced block. From here the ids in the new
    // block count, until vResolveReferences looks them up.
    if (has) g.prCentre.vSet(nullptr);
}

// The mist ring as it stands now (the one read while it is not found yet).
cssObjectRef rMistOf(const G& g) {
    if (const auto* mist = dynamic_cast<const cssBodyTransform*>(g.prMist.pGet())) return BodyReference(mist);
    cssObjectRef ref;
    // An unset reference falls back to the stored pair. A reference that is set but is no body
    // transform is written as -1, -1.
    ref.iType = g.prMist.pGet() ? -1 : g.iMistType;
    ref.iId = g.prMist.pGet() ? -1 : g.iMistId;
    return ref;
}

// Keeps only the pair; vResolveReferences turns it into prMist.
void vSetMistOf(G& g, const cssObjectRef& ref) {
    g.iMistType = ref.iType;
    g.iMistId = ref.iId;
}

// 2: the mist ring is kept, so a loaded field's mist goes on following it.
const qel::RecordDescription<G>& OrbitGroupRecord() {
    static const qel::RecordDescription<G> d(2, {qel::field<&G::Name>("Name ", kOrbitLine),
                                                 qel::field<&G::iId>("iId ", kOrbitLine),
                                                 qel::field<&G::iIsOrbiting>("iIsOrbiting ", kOrbitLine),
                                                 qel::field<&G::fMinOrbit>("fMinOrbit ", kOrbitLine),
                                                 qel::field<&G::fMaxOrbit>("fMaxOrbit ", kOrbitLine),
                                                 qel::field<&G::rPos>("rPos ", kOrbitLine),
                                                 qel::held<G, OrbitParamsRead>(&vDumpOrbitParams, &bReadOrbitParams,
                                                                               &vTakeOrbitParams),
                                                 qel::value<G, cssObjectRef>("prMist ", &rMistOf, &vSetMistOf,
                                                                             kOrbitLine, 2)});
    return d;
}

// The body still in the world (a list entry may outlive its body).
bool bOrbitBodyExists(const cssBodyTransform* b) {
    const std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    return std::find(all.begin(), all.end(), b) != all.end();
}

}  // namespace

// The next id to hand out. Loading moves it past the ids it reads, so new groups do not repeat
// them.
int32_t OrbitGroup::s_iCounter = 0;

OrbitGroup::OrbitGroup() : iId(s_iCounter++), fMaxOrbit(kOrbitWorldSize) {
    OrbitGroupList().insert(OrbitGroupList().begin(), this);
}

// Only takes the group off the list. It does not destroy the asteroids, clusters or mist ring, so
// vClear must run before a group that has any is deleted. After vClear the group is already off
// the list and this finds nothing.
OrbitGroup::~OrbitGroup() {
    std::vector<OrbitGroup*>& l = OrbitGroupList();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// Ends everything the group holds: its asteroids, clusters and mist ring are destroyed and it
// leaves the list. The centre is only let go. The object itself stays allocated, and the caller
// deletes it.
void OrbitGroup::vClear() {
    prCentre.vSet(nullptr);
    debrisTypes.clear();
    // A block open in the editor must not be freed here, as the editor still points to it.
    // Releasing it leaves Params null, so the reset below does nothing in that case.
    if (Params && Params.get() == Orbit_BlockEditing().pEditedBlock()) {
        // The editor's block: it keeps it, without the centre it named.
        Params->iCentreType = -1;
        Params->iCentreId = -1;
        (void)Params.release();
    }
    Params.reset();
    // The loops walk local copies with the member lists already empty, so changes to the group's
    // lists while bodies are being destroyed cannot upset the iteration.
    const std::vector<cssBodyTransform*> rocks = std::move(asteroids);
    asteroids.clear();
    for (cssBodyTransform* a : rocks)
        if (bOrbitBodyExists(a) && !a->bDestroyed) a->bDestroy(false);
    const std::vector<cssBodyTransform*> held = std::move(clusters);
    clusters.clear();
    // Two passes: the clusters are all freed from their missions and contacts before the first one
    // is destroyed. The second pass checks existence again, because an earlier step may have ended
    // a body.
    for (cssBodyTransform* c : held)
        if (bOrbitBodyExists(c) && !c->bDestroyed) {
            c->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
            c->vResetContacts();
        }
    for (cssBodyTransform* c : held)
        if (bOrbitBodyExists(c) && !c->bDestroyed) c->bDestroy(false);
    std::vector<OrbitGroup*>& l = OrbitGroupList();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    // The reference is cleared before the ring is destroyed, so the group no longer points to it
    // by then.
    if (cssReference* mist = prMist.pGet()) {
        prMist.vSet(nullptr);
        if (!mist->bDestroyed) mist->bDestroy(false);
    }
}

void OrbitGroup::vDump(cssStream& s) const { OrbitGroupRecord().vDump(*this, s); }

// Replaces the saved fields of this group. The asteroid and cluster lists are not part of the
// record and stay as they are.
bool OrbitGroup::bLoad(cssStream& s) {
    // Read into a scratch group first, so a failed read changes nothing here.
    const int32_t counter = s_iCounter;
    OrbitGroup read;
    // Constructing the scratch group used up an id and put it on the global list. Both are undone
    // at once, so the list never shows a half-read group and no id is lost.
    s_iCounter = counter;
    OrbitGroupList().erase(std::remove(OrbitGroupList().begin(), OrbitGroupList().end(), &read),
                           OrbitGroupList().end());
    if (!OrbitGroupRecord().bLoad(read, s) || s.bFailed()) return false;
    // Ids come from the counter: one below 0 is no group's (it would answer
    // for the bodies that have none), and the counter must be able to pass it.
    if (read.iId < 0 || read.iId == INT32_MAX) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: an asteroid field with the id %d", read.iId);
        return false;
    }
    std::snprintf(Name, sizeof Name, "%s", read.Name);
    iId = read.iId;
    iIsOrbiting = read.iIsOrbiting;
    fMinOrbit = read.fMinOrbit;
    fMaxOrbit = read.fMaxOrbit;
    rPos = read.rPos;
    Params = std::move(read.Params);
    debrisTypes = std::move(read.debrisTypes);
    // Clears the old references, so that the ids just read are what counts until
    // vResolveReferences runs.
    prCentre.vSet(nullptr);
    prMist.vSet(nullptr);
    iMistType = read.iMistType;
    iMistId = read.iMistId;
    // With the counter at 5, loading id 7 moves it to 8; loading id 2 leaves it at 5. The check
    // above keeps the addition from overflowing.
    if (s_iCounter <= iId) s_iCounter = iId + 1;
    return true;
}

// Turns the loaded pairs into references; call it after the bodies are loaded. A negative mist
// type leaves prMist alone, while a negative centre type clears prCentre. Without parameters there
// is no centre to look up.
void OrbitGroup::vResolveReferences() {
    if (iMistType >= 0) {
        cssObjectRef mist;
        mist.iType = iMistType;
        mist.iId = iMistId;
        prMist.vSet(pFindBodyByReference(mist));
    }
    if (!Params) return;
    cssObjectRef ref;
    ref.iType = Params->iCentreType;
    ref.iId = Params->iCentreId;
    prCentre.vSet(ref.iType < 0 ? nullptr : pFindBodyByReference(ref));
}

const std::vector<OrbitGroup*>& OrbitGroup::List() { return OrbitGroupList(); }

// Returns null for an unknown id. If two groups share an id, the one nearer the front of the list
// wins.
OrbitGroup* pFindOrbitGroup(int32_t id) {
    for (OrbitGroup* g : OrbitGroupList())
        if (g->iId == id) return g;
    return nullptr;
}

// Removes a body from the groups and ends each group this leaves empty. A group pointer held
// across this call may be dangling afterwards.
void OrbitGroup_vLeave(int32_t id, const cssBodyTransform* body) {
    // The body leaves every group that lists it, whatever group id it holds
    // now (a damaged save may give it one its group does not have, or one
    // that two groups share): no group keeps a body that is gone.
    const std::vector<OrbitGroup*> groups = OrbitGroupList();
    for (OrbitGroup* g : groups) {
        // A matching id counts even when neither list holds the body, so a group that is already
        // empty is ended too. Groups with another id are ended only if the body was really in
        // them.
        bool listed = g->iId == id;
        for (std::vector<cssBodyTransform*>* list : {&g->asteroids, &g->clusters}) {
            const auto end = std::remove(list->begin(), list->end(), body);
            listed = listed || end != list->end();
            list->erase(end, list->end());
        }
        // For example, when the last asteroid leaves a group without clusters, the group goes;
        // with one cluster left it stays.
        if (listed && g->asteroids.empty() && g->clusters.empty()) {
            g->vClear();
            delete g;
        }
    }
}

// Returns a group that is on the global list, or null. Null stands both for a failed read and for
// a record that says "Params 0".
OrbitGroup* OrbitGroup_pLoad(cssStream& s) {
    const int32_t counter = OrbitGroup::s_iCounter;
    auto* g = new OrbitGroup();
    if (!g->bLoad(s)) {
        delete g;
        // The constructor took an id for the new group. With the counter at 5 it became 6, and a
        // failed load puts it back to 5.
        OrbitGroup::s_iCounter = counter;
        return nullptr;
    }
    // A group without parameters is read in full, so the stream stands after its record, and is
    // then dropped.
    if (!g->Params) {
        g->vClear();
        delete g;
        return nullptr;
    }
    return g;
}
