/*
 * Turns the bytes of a version 3 POD model into a cssObjMesh that owns a list of PodSubmesh
 * records, and copies, centres and frees such models. Mesh_LoadPOD picks the disk or the archive
 * as the source, bLoadFromMemory checks the version and size, vSetNameAndHeader derives the name
 * and kind, and bReadBody reads the records and runs the binding passes. The order matters,
 * because the later steps test the upper-case name and the kind set before them. Pivots, dummies
 * and markers live only from the read to the end of the binding. A load failure is passed along as
 * text in sProblem, which can stand beside submeshes that were read.
 */
#include "game/models/pod.h"
#include "game/models/sfx.h"

#include "game/foundation/big_file.h"
#include "game/foundation/bytebuffer.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelerror.h"
#include "game/shell/config/settings.h"
#include "platform/base/byteorder.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kSource[] = "game\\models\\pod.cpp";

// Taking the array by reference keeps sizeof at the full field size; a plain pointer would give
// the size of the pointer and cut the text short.
void vSetText(char (&field)[kPodNameSize], const char* text) { qel::copyText(field, sizeof field, text); }

// Per axis minimum and maximum of the vertex positions; false without vertices.
bool bBounds(const PodSubmesh* s, D3DVECTOR& lo, D3DVECTOR& hi, float start) {
    // The box starts inside out, so the first vertex replaces both ends as long as its coordinates
    // lie between -start and start. Without vertices it stays inside out, hence the result that
    // callers must test.
    lo = {start, start, start};
    hi = {-start, -start, -start};
    for (const PodVertex& v : s->vertices) {
        lo.x = std::min(lo.x, v.x), lo.y = std::min(lo.y, v.y), lo.z = std::min(lo.z, v.z);
        hi.x = std::max(hi.x, v.x), hi.y = std::max(hi.y, v.y), hi.z = std::max(hi.z, v.z);
    }
    return !s->vertices.empty();
}

// The records are owned through raw pointers, so they are deleted before the list is emptied. A
// second call finds an empty list and does nothing.
void vFreeRecords(std::vector<PodSubmesh*>& records) {
    for (PodSubmesh* s : records) delete s;
    records.clear();
}

// A path component ".." would lead a data-given name out of the models folder.
bool bLeavesFolder(const char* path) {
    const char* p = path;
    while (*p) {
        // The component ends at either kind of slash or at the end of the text. "a\..\b" is seen
        // as "a", ".." and "b" and is refused, while "a..b" is one component of four characters
        // and passes.
        const char* end = p + std::strcspn(p, "\\/");
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        // Steps over a separator but stays on the terminator, so the loop ends there instead of
        // reading past the text.
        p = *end ? end + 1 : end;
    }
    return false;
}

}  // namespace

// Compares no more than the length of the code and ignores case, so "beam01" begins with "BEAM".
bool bPodBegins(const char* name, const char* code) {
    return qel::strnicmp(name, code, std::strlen(code)) == 0;
}

bool bIsBodyGlowAlias(const char* name) {
    for (const char* tag : {"BOOS", "CPIT", "LITE", "NOSE", "LGT", "PARK"})
        if (bPodBegins(name, tag)) return true;
    return false;
}

// --- PodSubmesh ----------------------------------------------------------------

int32_t PodSubmesh::s_iNextId = 0;
int32_t PodSubmesh::s_iLiveCount = 0;

// The id comes from a counter that does not go down when records die, unlike the live count. A
// copied record does not keep its own id, because vCopySubmeshFields replaces it with the
// source's.
PodSubmesh::PodSubmesh() : iId(s_iNextId++) {
    ++s_iLiveCount;
    vSetText(acName, "NONE");
    vSetText(acTypeName, "NOTYPE");
    vSetText(acTexture, "FRAMNUM.BMP");
    vSetText(acTexture2, "FRAMNUM.BMP");
    vSetText(acTexture3, "FRAMNUM.BMP");
}

PodSubmesh::~PodSubmesh() { --s_iLiveCount; }

// The centre is the middle of the bounds, not the average of the vertices: x from 2 to 6 gives 2 +
// 4 / 2 = 4, however many vertices lie at either end. Without vertices it is the origin.
void PodSubmesh::vCalcCentre() {
    D3DVECTOR lo, hi;
    if (!bBounds(this, lo, hi, 9999999.0f)) {
        rCentre = {0, 0, 0};
        return;
    }
    rCentre = {lo.x + (hi.x - lo.x) / 2, lo.y + (hi.y - lo.y) / 2, lo.z + (hi.z - lo.z) / 2};
}

namespace {
// Everything of a submesh but its vertices and indices.
void vCopySubmeshFields(PodSubmesh* d, const PodSubmesh* s) {
    // A large submesh is only reported; the copy goes on with all its vertices.
    if (s->iVertexCount() > 1024) StuffOut("********************* Warning: Sub[%s] has %d vertexes", s->acName, s->iVertexCount());
    std::memcpy(d->acName, s->acName, sizeof d->acName);
    std::memcpy(d->acTypeName, s->acTypeName, sizeof d->acTypeName);
    // The owner is taken over from the source. bCopyObjMesh sets it to the new model afterwards.
    d->pOwner = s->pOwner;
    d->uMask = s->uMask;
    d->iParent = s->iParent;
    d->iUnused = s->iUnused;
    std::memcpy(d->acTexture, s->acTexture, sizeof d->acTexture);
    std::memcpy(d->acTexture2, s->acTexture2, sizeof d->acTexture2);
    std::memcpy(d->acTexture3, s->acTexture3, sizeof d->acTexture3);
    d->rCentre = s->rCentre;
    d->bHasAttach = s->bHasAttach;
    d->rAttach = s->rAttach;
    d->bHasDummyStart = s->bHasDummyStart;
    d->rDummyStart = s->rDummyStart;
    d->bHasDummyEnd = s->bHasDummyEnd;
    d->rDummyEnd = s->rDummyEnd;
    d->iMarkerCount = s->iMarkerCount;
    std::copy(std::begin(s->arMarkers), std::end(s->arMarkers), std::begin(d->arMarkers));
    d->iId = s->iId;
}
}  // namespace

// The vertices and indices are copied by value and replace what the target held, so later changes
// to one record do not reach the other.
bool bCopySubmesh(PodSubmesh* d, const PodSubmesh* s) {
    vCopySubmeshFields(d, s);
    d->indices = s->indices;
    d->vertices = s->vertices;
    return true;
}

bool bBuildSubmeshFromTemplate(PodSubmesh* d, const PodSubmesh* t, int vertexCount, const PodVertex* vertices,
                               int indexCount, const uint16_t* indices) {
    vCopySubmeshFields(d, t);  // the template's own vertices and indices are not wanted
    // A negative count is taken as 0 and gives an empty list; otherwise the range would end before
    // it begins.
    d->vertices.assign(vertices, vertices + std::max(0, vertexCount));
    d->indices.assign(indices, indices + std::max(0, indexCount));
    return true;
}

// A position bit is enough whatever the name. Without one, the part must be both translucent and
// named with one of the codes. iCentreParts leaves these parts out of its measure.
bool bIsBeamPart(const PodSubmesh* s) {
    if (s->uMask & SUBMASK_POSITION_BITS) return true;
    if (!(s->uMask & SUBMASK_TRANSLUSCENT)) return false;
    for (const char* code : {"BOST", "BEAM", "FLSH", "STEM", "BCAP", "SPOT"})
        if (bPodBegins(s->acName, code)) return true;
    return false;
}

// Moves the part's geometry so that the model point c becomes its origin, and keeps c in rAttach.
// With c.x = 2 a vertex at x = 5 goes to 3, and adding rAttach gives 5 again. Any earlier rAttach
// is lost.
void vShiftSubmesh(PodSubmesh* s, const D3DVECTOR& c) {
    s->rAttach = c;
    if (s->bHasDummyStart) s->rDummyStart -= c;
    if (s->bHasDummyEnd) s->rDummyEnd -= c;
    // Every slot is moved, whether or not a marker was bound to it.
    for (int i = 0; i < kPodMaxMarkers; ++i) s->arMarkers[i] -= c;
    for (PodVertex& v : s->vertices) v.x -= c.x, v.y -= c.y, v.z -= c.z;
    // Has to follow the loop over the vertices, since the centre is worked out from their new
    // positions.
    s->vCalcCentre();
}

int iGetPODVersion(const unsigned char* data, size_t size, const char* what) {
    // Four bytes are compared, so the zero that ends the literal must be in the data too: "PD3"
    // followed by another character gives 0. The size test comes first so that short data is not
    // read past its end.
    if (data && size >= 4) {
        if (std::memcmp(data, "POD", 4) == 0) return 1;
        if (std::memcmp(data, "PD2", 4) == 0) return 2;
        if (std::memcmp(data, "PD3", 4) == 0) return 3;
    }
    StuffOut("Can't extract version info from %s.  Incompatible .POD format!", what);
    return 0;
}

// --- cssObjMesh ----------------------------------------------------------------

int32_t cssObjMesh::s_iNextId = 0;
int32_t cssObjMesh::s_iLiveCount = 0;

cssObjMesh::cssObjMesh() : iId(s_iNextId++) {
    ++s_iLiveCount;
    vSetText(acName, "NONAME");
    vSetText(acOldName, "NOOLDNAME");
}

// The model owns its submeshes, its load records and both child lists, so deleting it deletes the
// whole tree below it.
cssObjMesh::~cssObjMesh() {
    --s_iLiveCount;
    vFreeRecords(submeshes);
    vFreeLoadRecords();
    for (cssObjMesh* c : children) delete c;
    for (cssObjMesh* c : children2) delete c;
}

void cssObjMesh::vFreeLoadRecords() {
    vFreeRecords(pivots);
    vFreeRecords(dummies);
    vFreeRecords(markers);
}

// The sums are made in 64 bits and capped at the int limit, so a huge model shows a large total
// rather than a negative one.
void cssObjMesh::vComputeTotals() {
    int64_t v = 0, i = 0;
    for (const PodSubmesh* s : submeshes) v += s->iVertexCount(), i += s->iIndexCount();
    iTotalVertices = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
    iTotalIndices = static_cast<int32_t>(std::min<int64_t>(i, INT32_MAX));
}

// Gives nullptr for an empty path, a refused path or a file found nowhere. Once data has been
// found it returns this model even when the load went wrong, so a caller has to look at sProblem
// as well.
cssObjMesh* cssObjMesh::Mesh_LoadPOD(const char* path) {
    TraceOut(kSource, __LINE__, 1);
    if (!path || !*path) return nullptr;
    if (bLeavesFolder(path)) {
        StuffOut("cssObjMesh::Mesh_LoadPOD() - refused path outside the models folder: [%s]", path);
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    // With the setting on, a file on disk takes precedence over an archive member of the same
    // name.
    bool onDisk = g_Settings.Object.flag_seekharddrive && qel::fs::readFile(path, bytes, kPodMaxFileSize);
    if (!onDisk) {
        const char* slash = std::strchr(path, '\\');
        // The member name is the path without its first folder: "models\abc.pod" is looked up as
        // "abc.pod". A path without a backslash is used whole.
        const char* member = slash ? slash + 1 : path;
        unsigned char* data = nullptr;
        int size = 0;
        if (BigFile_FindMember(member, &data, &size)) {
            StuffOut("cssObjMesh::Mesh_LoadPOD() - Loading file: [%s]", path);
            // The member was found but came without data, which is kept apart from a member that
            // is not in the archive: there is no second try on disk.
            if (!data) {
                FatalError(kSource, __LINE__, ERR_READ, 0, "[%s]", member);
                sProblem = "the archive member could not be unpacked";
            } else {
                StuffOut("=============LoadPODFromBIGFILE [%s][%d]", member, iId);
                bLoadFromMemory(data, static_cast<size_t>(size), member, true);
                // Freed only after the load, because the parser reads straight from this buffer.
                BigFile_FreeMemberData(data);
            }
            if (!sProblem.empty()) DataWarning(path, "model %s: %s", path, sProblem.c_str());
            vMeshSetCompanionSteps(*this);
            return this;
        }
        // Reached when the archive has no such member, and also when the setting is off and the
        // disk has not been tried yet.
        if (!qel::fs::readFile(path, bytes, kPodMaxFileSize)) {
            DataWarning(path, "model %s: missing, unreadable or not a file", path);
            return nullptr;
        }
    }
    StuffOut("=============LoadPODFromDisk [%s][%d]", path, iId);
    // The last argument turns off the archive road: no damage decals, no damage companion, and a
    // combined record that is not filled from the other submeshes.
    bLoadFromMemory(bytes.data(), bytes.size(), path, false);
    if (!sProblem.empty()) DataWarning(path, "model %s: %s", path, sProblem.c_str());
    vMeshSetCompanionSteps(*this);
    return this;
}

bool cssObjMesh::bLoadFromMemory(const unsigned char* data, size_t size, const char* name, bool archiveRoad) {
    TraceOut(kSource, __LINE__, 1);
    sProblem.clear();
    switch (iGetPODVersion(data, size, name)) {
    case 1:
        FatalError(kSource, __LINE__, ERR_MESSAGE, 0, "POD version 1.0 files are not supported in this version!");
        sProblem = "POD version 1.0";
        return false;
    case 2:
        FatalError(kSource, __LINE__, ERR_MESSAGE, 0, "POD version 2.0 files are not supported in this version!");
        sProblem = "POD version 2.0";
        return false;
    case 3:
        break;
    default:
        sProblem = "not a POD file";
        return false;
    }
    // Must come before the header is used, since its fields are read at fixed offsets. The upper
    // limit is there because the reader takes its size as an int.
    if (size < size_t(kPodHeaderSize) || size > size_t(INT32_MAX)) {
        WarningMessage(kSource, __LINE__, ERR_READ, 0, "Can't load POD [%s]", name);
        sProblem = "the header is cut short";
        return false;
    }
    vSetNameAndHeader(data, name);
    cssByteReader reader(data, static_cast<int>(size));
    reader.vSetPos(kPodHeaderSize);
    bReadBody(reader, qel::readLE32(data + kPodHeaderSubmeshCount), archiveRoad);
    if (!sProblem.empty()) StuffOut("POD [%s] %s", name, sProblem.c_str());
    // A load with a problem still counts as a success when at least one submesh was kept.
    return sProblem.empty() || !submeshes.empty();
}

void cssObjMesh::vSetNameAndHeader(const unsigned char* header, const char* path) {
    TraceOut(kSource, __LINE__, 1);
    // The game's paths use backslashes; a POSIX path (tools, tests) works too.
    const char* file = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') file = p + 1;
    if (std::strlen(file) > 32) WarningMessage(kSource, __LINE__, ERR_MESSAGE, 0, "Unable to remove path, buffer is too small");
    char name[kPodNameSize];
    qel::copyText(name, sizeof name, file);  // a longer file name keeps its first 31 characters
    // Cuts at the first dot, so "abc.d1.pod" leaves "abc".
    if (char* dot = std::strchr(name, '.')) *dot = '\0';
    // The tests for REF, D and X below are case-sensitive and rely on this. The cast is needed
    // because toupper is undefined for negative character values.
    for (char* c = name; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    vSetText(acName, name);

    const size_t n = std::strlen(name);
    if (std::strstr(name, "REF")) {
        iKind = POD_KIND_BOX;
        PrintObjects("   BOX  [%s]", name);
    }
    // A digit after a D, as in "ABCD2", marks a detail level. This comes after the REF test and
    // overrides it for a name that fits both.
    if (n >= 2 && std::isdigit(static_cast<unsigned char>(name[n - 1])) && name[n - 2] == 'D') {
        iKind = POD_KIND_LOD;
        PrintObjects("  LOD %c [%s]", name[n - 1], name);
    }
    if (iKind == POD_KIND_PLAIN) {
        PrintObjects("******* [%s] *******", name);
    } else if (n >= 1 && name[n - 1] == 'X') {
        iKind = POD_KIND_DAMAGE;
        PrintObjects(" DAMAGE [%s]", name);
    }
    // The header's totals are kept until the submeshes are counted.
    iTotalVertices = static_cast<int32_t>(std::min<uint32_t>(qel::readLE32(header + kPodHeaderTotalVertices), INT32_MAX));
    // Read as unsigned and capped, so a field of 4294967295 becomes 2147483647 and not -1.
    iTotalIndices = static_cast<int32_t>(std::min<uint32_t>(qel::readLE32(header + kPodHeaderTotalIndices), INT32_MAX));
    iReduction = 0;
}

bool cssObjMesh::bReadBody(cssByteReader& reader, uint32_t headerCount, bool archiveRoad) {
    TraceOut(kSource, __LINE__, 1);
    // Emptying the lists first lets a model be loaded again without leaking or mixing in old
    // records. It also means that what the binding passes find below was collected by this read.
    vFreeRecords(submeshes);
    vFreeLoadRecords();
    const bool combined = qel::stricmp(acName, "CMDO") == 0 || qel::stricmp(acName, "ECMDO") == 0;
    const bool decals = archiveRoad && iKind == POD_KIND_PLAIN && iDamageDecalCount(acName) == 3;

    // The header's count is only a claim: no more submeshes than headers fit.
    const uint32_t fit = static_cast<uint32_t>(reader.iRemaining() / kPodSubmeshHeaderSize);
    // The reservation follows the smaller count, so a huge claim in the header does not ask for
    // huge memory. The extra three places are for the decals.
    submeshes.reserve(std::min(headerCount, fit) + 3);
    if (decals) {
        const D3DVECTOR origin{0, 0, 0};
        struct Decal {
            const char* name;
            uint32_t mask;
            const char* texture;
            float repeat;
        };
        static const Decal kDecals[3] = {{"HOLE01@S01", SUBMASK_SPRITE, "DAM01_8B.BMP", 2},
                                         {"BURN01%S01", SUBMASK_DAMAGE, "DAM03_32B.BMP", 2},
                                         {"SCAR01#S01", SUBMASK_TRANSLUSCENT | SUBMASK_UVANIM, "FX_IMP.BMP", 4}};
        for (const Decal& d : kDecals) {
            submeshes.push_back(new PodSubmesh);
            vBuildDecalSubmesh(submeshes.back(), d.name, d.mask, d.texture, 1.0f, d.repeat, d.repeat, origin);
        }
    }
    // 3 with the decals, otherwise 0. It marks the first record from the file and is also the
    // distance by which its parents move.
    const size_t firstRead = submeshes.size();
    for (uint32_t i = 0; i < headerCount; ++i) {
        PodSubmesh* s = new PodSubmesh;
        PodSubmesh::ReadResult r = s->eRead(this, reader, archiveRoad);
        if (r != PodSubmesh::READ_OK) {
            delete s;
            // A bad record ends the reading but keeps the submeshes before it; any other result
            // except success skips just this record.
            if (r == PodSubmesh::READ_BAD) break;
            continue;
        }
        // Shifted parents are worked out wide: a parent beyond any record
        // stays beyond them (at the int limit) instead of wrapping round.
        const auto shifted = [](int32_t parent, int64_t by) {
            return static_cast<int32_t>(std::min<int64_t>(int64_t(parent) + by, INT32_MAX));
        };
        // The combined record goes in at the front later, so parents move up by one: 2 becomes 3.
        // The first record read is hung on record 0, and a negative parent stays as it is.
        if (combined) s->iParent = submeshes.size() == firstRead ? 0 : (s->iParent >= 0 ? shifted(s->iParent, 1) : s->iParent);
        // Parents name records of the file: they move with the records when
        // the decals take the first three places.
        if (decals && s->iParent >= 0) s->iParent = shifted(s->iParent, static_cast<int64_t>(firstRead));
        submeshes.push_back(s);
    }
    if (combined) {
        // Record 0 is sized from what was actually read, so that the copy of
        // every other submesh into it always fits.
        int64_t v = 0, n = 0;
        for (const PodSubmesh* s : submeshes) v += s->iVertexCount(), n += s->iIndexCount();
        PodSubmesh* r = new PodSubmesh;
        vBuildCombinedSubmesh(r, static_cast<int>(std::max<int64_t>(v, 4)),
                              static_cast<int>(std::max<int64_t>(n, bPodBegins(acName, "CMDO") ? 2436 : 2727)));
        if (archiveRoad) {
            size_t vi = 0, ii = 0;
            for (const PodSubmesh* s : submeshes) {
                // The submeshes are laid end to end; vi and ii are the next free places in the
                // combined lists.
                std::copy(s->vertices.begin(), s->vertices.end(), r->vertices.begin() + static_cast<ptrdiff_t>(vi));
                std::copy(s->indices.begin(), s->indices.end(), r->indices.begin() + static_cast<ptrdiff_t>(ii));
                vi += s->vertices.size();
                ii += s->indices.size();
            }
        }
        // Inserted only after the loops above, which would otherwise count the record and copy it
        // into itself. The parents shifted by one depend on it landing at index 0.
        submeshes.insert(submeshes.begin(), r);
    }
    vExpandMarkers();
    if (!pivots.empty()) vBindPivots();
    if (!dummies.empty()) vBindDummies();
    if (!markers.empty()) vBindMarkers();
    // The binding passes copy what they need from these records, so they can go now but not
    // earlier.
    vFreeLoadRecords();
    if (archiveRoad && g_Settings.Object.object_damage_types == 0) bLoadDamageCompanion();
    if (bPodBegins(acName, "BASE") || bPodBegins(acName, "EBASE"))
        for (PodSubmesh* s : submeshes)
            if (bPodBegins(s->acName, "TUNL")) std::memcpy(s->acName, "INTR", 4);
    // Counted after the decals and the combined record are in the list, replacing the totals taken
    // from the header.
    vComputeTotals();
    // An earlier problem is kept, as it says more about where the reading failed. The submeshes
    // already read stay in the model.
    if (headerCount > fit && sProblem.empty())
        sProblem = qel::format("claims %u submeshes, the file has room for %u", headerCount, fit);
    return sProblem.empty();
}

// Gives each submesh the attachment point of the first pivot with a matching name; later matches
// are ignored.
void cssObjMesh::vBindPivots() {
    for (size_t i = 0; i < submeshes.size(); ++i) {
        PodSubmesh* s = submeshes[i];
        for (const PodSubmesh* p : pivots) {
            if (!bSameBaseName(s->acName, p->acName, true)) continue;
            s->bHasAttach = 1;
            s->rAttach = p->rAttach;
            if (bPodBegins(s->acName, "BEAM") && !std::strchr(s->acName, '^') && !bPodBegins(acName, "CMDO") &&
                !bPodBegins(acName, "ECMDO") && s->vertices.size() > 4) {
                // The fifth vertex of a beam is placed on the pivot; the size test above
                // guarantees that it exists.
                s->vertices[4].x = p->rAttach.x, s->vertices[4].y = p->rAttach.y, s->vertices[4].z = p->rAttach.z;
            }
            break;
        }
    }
}

// Binds start and end points by name: a colon in the dummy's name makes it a start, otherwise it
// is an end. All dummies are looked at, so the last match of each sort wins. Runs after
// vBindPivots, because a start point overwrites the pivot's attachment.
void cssObjMesh::vBindDummies() {
    for (size_t i = 0; i < submeshes.size(); ++i) {
        PodSubmesh* s = submeshes[i];
        if (std::strchr(s->acName, ':') || std::strchr(s->acName, ';')) continue;
        // Some of the offsets below are measured from the centre, so it has to be current before
        // any dummy is bound.
        s->vCalcCentre();
        const bool pod = bPodBegins(s->acName, "POD"), tpdo = bPodBegins(s->acName, "TPDO");
        for (size_t k = 0; k < dummies.size(); ++k) {
            const PodSubmesh* d = dummies[k];
            if (!bSameBaseName(s->acName, d->acName, false)) continue;
            const D3DVECTOR c = s->rCentre;
            if (std::strchr(d->acName, ':')) {
                const D3DVECTOR ds = d->rDummyStart;
                s->bHasDummyStart = 1;
                // Cleared only for a TPDO part in a model that is neither AFGT3 nor EAFGT3. Such a
                // part keeps the attachment it had, for example from its pivot.
                bool attach = true;
                if (pod) {
                    if (bPodBegins(acName, "TRTR"))
                        s->rDummyStart = {ds.x > 0 ? c.x + 0.003f : c.x - 0.003f, c.y, c.z};
                    else if (bPodBegins(acName, "ETRTR"))
                        s->rDummyStart = {ds.x, ds.y, ds.z - 0.01f};
                } else if (tpdo) {
                    if (bPodBegins(acName, "AFGT3"))
                        s->rDummyStart = {ds.x > 0 ? ds.x + 0.05f : ds.x - 0.05f, ds.y > 0 ? c.y + 0.05f : c.y - 0.05f,
                                          c.z - 0.05f};
                    else if (bPodBegins(acName, "EAFGT3"))
                        s->rDummyStart = {ds.x, ds.y, ds.z + 0.025f};
                    else
                        attach = false;
                } else {
                    s->rDummyStart = ds;
                }
                if (attach) s->rAttach = s->rDummyStart;
                StuffOut("[%d][%d][Loading POD] Found DUMMYSTART %s for sub %s (%f,%f,%f)", int(i), int(k), d->acName,
                         s->acName, double(s->rDummyStart.x), double(s->rDummyStart.y), double(s->rDummyStart.z));
            } else {
                // End points leave rAttach alone. In the TRTR and ETRTR cases x is pushed outwards
                // by its sign: 1 becomes 3.75 and -1 becomes -3.75, with 0 treated as the negative
                // side.
                const D3DVECTOR de = d->rDummyEnd;
                s->bHasDummyEnd = 1;
                if (pod) {
                    if (bPodBegins(acName, "TRTR"))
                        s->rDummyEnd = {de.x > 0 ? de.x + 2.75f : de.x - 2.75f, de.y + 0.1f, de.z};
                    else if (bPodBegins(acName, "ETRTR"))
                        s->rDummyEnd = {de.x > 0 ? de.x + 2.75f : de.x - 2.75f, de.y, de.z};
                } else {
                    s->rDummyEnd = de;
                }
                StuffOut("[%d][%d][Loading POD] Found DUMMY END %s for sub %s (%f,%f,%f)", int(i), int(k), d->acName,
                         s->acName, double(s->rDummyEnd.x), double(s->rDummyEnd.y), double(s->rDummyEnd.z));
            }
        }
    }
}

void cssObjMesh::vBindMarkers() {
    for (PodSubmesh* s : submeshes) {
        const int base = iGetBaseNameLength(s->acName);
        if (s->acName[base] == '.') continue;  // a marker itself
        for (const PodSubmesh* m : markers) {
            if (!bSameBaseName(s->acName, m->acName, true)) continue;
            const size_t len = std::strlen(m->acName);
            const char last = len ? m->acName[len - 1] : '\0';
            // A name ending in 1 fills slot 0 and one ending in 9 fills slot 8. Other endings fill
            // none, and a repeated digit overwrites the earlier marker.
            if (last >= '1' && last <= '9') s->arMarkers[last - '1'] = m->rCentre;  // slots count from 1
            // This is the number of markers in the whole model, not of those matched to this
            // submesh.
            s->iMarkerCount = static_cast<int32_t>(markers.size());
        }
    }
}

// Adds a copy, so the caller keeps its own submesh. A null name or texture keeps the source's
// value, and the mask is written to the copy only together with a new name.
bool cssObjMesh::bAddSubmesh(const PodSubmesh* submesh, const char* newName, const char* newTexture, uint32_t mask) {
    PodSubmesh* copy = new PodSubmesh;
    bCopySubmesh(copy, submesh);
    if (newName) {
        vSetText(copy->acName, newName);
        copy->uMask = mask;
    }
    if (newTexture) {
        vSetText(copy->acTexture, newTexture);
        // The choice uses the mask argument, not the mask of the copy: 10 for a sprite, otherwise
        // 12 at 32 bits and 8 at other depths.
        Pod_iAddTexture(newTexture, (mask & SUBMASK_SPRITE) ? 10 : (g_Settings.Video.bit_depth == 32 ? 12 : 8));
    }
    submeshes.push_back(copy);
    vComputeTotals();
    return true;
}

// Centres the model on the box around its parts' middles, not around all their vertices. Middles
// at x = 0 and x = 10 give 10 - 10 / 2 = 5, so the parts end up around -5 and 5.
int cssObjMesh::iCentreParts(int /*option: beam parts are always left out of the measure*/) {
    D3DVECTOR lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    bool any = false;
    for (const PodSubmesh* s : submeshes) {
        if (bIsBeamPart(s)) continue;
        D3DVECTOR a, b, m{0, 0, 0};
        // A part without vertices still counts, with its middle at the origin.
        if (bBounds(s, a, b, 1e30f)) m = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
        lo.x = std::min(lo.x, m.x), lo.y = std::min(lo.y, m.y), lo.z = std::min(lo.z, m.z);
        hi.x = std::max(hi.x, m.x), hi.y = std::max(hi.y, m.y), hi.z = std::max(hi.z, m.z);
        any = true;
    }
    D3DVECTOR c{0, 0, 0};
    if (any) c = {hi.x - (hi.x - lo.x) * 0.5f, hi.y - (hi.y - lo.y) * 0.5f, hi.z - (hi.z - lo.z) * 0.5f};
    // Beam parts are shifted too, so they stay in place relative to the rest. This runs even when
    // nothing was measured; c is then zero and only resets the attachments to it.
    for (PodSubmesh* s : submeshes) vShiftSubmesh(s, c);
    return iSubmeshCount();
}

// The marker pass and the damage pieces are in pod_markers.cpp.

bool bCopyObjMesh(cssObjMesh* d, const cssObjMesh* s) {
    // The two models must be different objects, because the target's submeshes are deleted before
    // the source's are read. The target keeps its own model id, while the copied submeshes carry
    // the ids of their sources.
    d->iKind = s->iKind;
    std::memcpy(d->acName, s->acName, sizeof d->acName);
    std::memcpy(d->acOldName, s->acOldName, sizeof d->acOldName);
    d->iTotalIndices = s->iTotalIndices;
    d->iTotalVertices = s->iTotalVertices;
    d->sProblem = s->sProblem;
    for (PodSubmesh* x : d->submeshes) delete x;
    d->submeshes.clear();
    for (const PodSubmesh* x : s->submeshes) {
        PodSubmesh* c = new PodSubmesh;
        bCopySubmesh(c, x);
        // The field copy left the source model as owner, so it is corrected here.
        c->pOwner = d;
        d->submeshes.push_back(c);
    }
    // Pivots and dummies are emptied and not copied, as they only serve the load.
    for (PodSubmesh* x : d->pivots) delete x;
    for (PodSubmesh* x : d->dummies) delete x;
    d->pivots.clear();
    d->dummies.clear();
    auto copyList = [](std::vector<cssObjMesh*>& to, const std::vector<cssObjMesh*>& from) {
        for (cssObjMesh* x : to) delete x;
        to.clear();
        for (const cssObjMesh* x : from) {
            cssObjMesh* c = new cssObjMesh;
            // Copies the children's own children as well, so the two trees share no model and can
            // be deleted independently.
            bCopyObjMesh(c, x);
            to.push_back(c);
        }
    };
    copyList(d->children, s->children);
    copyList(d->children2, s->children2);
    return true;
}
