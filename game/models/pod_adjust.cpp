// Parent overrides, the pivot records with the booster stretch, and the
// vertex adjustments by model code: the per-submesh fix-ups that run after a
// submesh's name and textures are settled.
#include "game/foundation/qelerror.h"
#include "game/models/pod.h"
#include "game/models/pod_rules.h"
#include "platform/base/strings.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using namespace podrules;

// Corrects a loaded submesh to suit its model: the parent it hangs from, its attach point, and its
// vertices, texture coordinates and winding. The PodSubmesh methods at the end are the entry
// points; each edits the submesh in place and picks its work by comparing the owner's acName and
// the submesh's own acName with fixed codes, so both names must be final before the calls. Besides
// trace lines, the one result outside the submesh is the copy vCollectPivot adds to the owner's
// pivots. Vertex changes do not update rCentre; it is current again only after vCalcCentre.
constexpr char kSource[] = "game\\models\\pod_adjust.cpp";

// Numbers the parent trace lines; counts every submesh read in the run.
int32_t s_iSubmeshCount = 0;

bool bHas(const PodSubmesh& s, char token) { return std::strchr(s.acName, token) != nullptr; }

// --- parent overrides ------------------------------------------------------------

struct Detach {
    const char* model;
    // Plain text in kDetached, printed through "%s", but itself the format in kTraced, where it
    // must take the counter, the submesh name and the parent index in that order.
    const char* line;
};
// Models whose submeshes all hang from the model itself.
constexpr Detach kDetached[] = {{"EAFGT", "OVERRIDE LEVEL FOR EAFGT123"}, {"BLDR", "OVERRIDE LEVEL FOR BLDR"},
                                {"CARG", "OVERRIDE LEVEL FOR CARG"},      {"EBLDR", "OVERRIDE LEVEL FOR EBLDR"},
                                {"BASE1L1", "OVERRIDE LEVEL FOR BASE1L1"}, {"AFGT", "OVERRIDE LEVEL FOR AFGT123"}};
// Models whose parents are traced.
constexpr Detach kTraced[] = {{"CSHP", "[%d] CSHP [%s] level %d"},   {"ECSHP", "[%d] ECSHP [%s] level %d"},
                              {"CRUS", "[%d] CRUS [%s] level %d"},   {"ECRUS", "[%d] ECRUS [%s] level %d"},
                              {"CMDO", "[%d] CMDO [%s] level %d"},   {"ECMDO", "[%d] ECMDO [%s] level %d"},
                              {"DSTR1", "[%d] DSTR [%s] level %d"},  {"TURT1", "[%d] TURT [%s] level %d"},
                              {"ETURT1", "[%d] ETURT [%s] level %d"}};

// --- booster stretch -------------------------------------------------------------

struct Factor {
    const char* model;
    float f;
};
// First matching model code; "CSHP" is decided by the submesh below.
constexpr Factor kStretch[] = {{"LFGT", 0.2f},  {"CMDO", 0.3f},    {"ECMDO", 0.45f}, {"MFGT", 0.65f}, {"HFGT", 0.05f},
                               {"TRTR", 0.125f}, {"MREC", 0.05f},  {"TRNS", 0.055f}, {"CSHP", 0.05f}, {"AFGT", 0.07f},
                               {"CARG", 0.03f},  {"CRUS", 0.025f}, {"BLDR", 0.005f}, {"TRPOD", 0.06f}};
// Then the first of these replaces it.
constexpr Factor kStretchLate[] = {{"ETRNS", 0.1f},  {"EAFGT", 0.175f}, {"EMFGT", 0.03f}, {"EHFGT", 0.005f},
                                   {"EMREC", 0.175f}, {"EPOD", 0.175f},  {"ECARG", 0.05f}};

float fStretchFactor(const char* model, const char* name) {
    float f = 0;
    for (const Factor& r : kStretch)
        if (bPodBegins(model, r.model)) {
            f = r.f;
            if (std::strcmp(r.model, "CSHP") == 0 && bBeginsAny(name, {"BOST03", "BOST04"})) f = 0.2f;
            break;
        }
    if (bPodBegins(model, "ELFGT")) f = 0.15f;
    if (bPodBegins(model, "EDSTR")) f = 0;
    for (const Factor& r : kStretchLate)
        if (bPodBegins(model, r.model)) {
            f = r.f;
            break;
        }
    return f;
}

// --- vertex adjustments ------------------------------------------------------------

template <class F>
void vEachVertex(PodSubmesh& s, F f) {
    for (PodVertex& v : s.vertices) f(v);
}
// v := c + k (v - c) on the chosen axes, c the centre.
void vScaleAboutCentre(PodSubmesh& s, float k, bool x, bool y, bool z) {
    // The centre is recomputed first because earlier rows may have moved the vertices. Scaling
    // about it leaves the middle of the box in place, so rCentre still fits afterwards. With c.x =
    // 4 and k = 1.25, x = 6 becomes 4 + 1.25 * 2 = 6.5.
    s.vCalcCentre();
    const D3DVECTOR c = s.rCentre;
    vEachVertex(s, [&](PodVertex& v) {
        if (x) v.x = c.x + k * (v.x - c.x);
        if (y) v.y = c.y + k * (v.y - c.y);
        if (z) v.z = c.z + k * (v.z - c.z);
    });
}
// Scales about the origin, so a part that lies off it also moves: a centre at z = 4 goes to 2 with
// kz = 0.5. rCentre is left alone; a row that wants the new middle calls vCalcCentre afterwards.
void vScaleAxes(PodSubmesh& s, float kx, float ky, float kz) {
    vEachVertex(s, [&](PodVertex& v) { v.x *= kx, v.y *= ky, v.z *= kz; });
}
// The two-texture atlas of the command ships: CMDO2 in the right half, and
// for "ECMDO" both in the lower half.
void vFoldAtlas(PodSubmesh& s, float vOffset) {
    // acTexture3 decides the half and is not changed here, so a second call would fold the
    // coordinates again. For CMDO2 with vOffset 0.5, (0.4, 0.6) becomes (0.7, 0.8); the submesh
    // then switches to CMDO1.BMP, the image its new coordinates refer to.
    const bool second = bPodBegins(s.acTexture3, "CMDO2");
    if (!second && !bPodBegins(s.acTexture3, "CMDO1")) return;
    vEachVertex(s, [&](PodVertex& v) { v.tu = v.tu / 2 + (second ? 0.5f : 0.0f), v.tv = v.tv / 2 + vOffset; });
    if (second) qel::copyText(s.acTexture, sizeof s.acTexture, "CMDO1.BMP");
}

// One table row: adjust runs when both the model test and the submesh test pass.
struct Adjustment {
    int row;
    ModelTest model;
    std::function<bool(const PodSubmesh&)> applies;
    std::function<void(PodSubmesh&)> adjust;
};

bool bAnyName(const PodSubmesh&) { return true; }
// Builds a submesh test in which an empty argument sets no condition: no codes accepts any name,
// and a zero mask skips that mask check. One bit of anyOf is enough, while a single bit of noneOf
// rejects. The codes are moved into the closure because it outlives this call in the static table.
std::function<bool(const PodSubmesh&)> beginsAny(Codes codes, uint32_t anyOf = 0, uint32_t noneOf = 0) {
    return [codes = std::move(codes), anyOf, noneOf](const PodSubmesh& s) {
        return (codes.empty() || bBeginsAny(s.acName, codes)) && (!anyOf || (s.uMask & anyOf)) && !(s.uMask & noneOf);
    };
}

// Built on the first call and kept. Row order matters, since several rows can change the same
// submesh in turn.
const std::vector<Adjustment>& adjustments() {
    static const std::vector<Adjustment> rows = {
        {1, begins({"AMTHR"}), beginsAny({"GUN"}, SUBMASK_PIVOT | SUBMASK_DUMMYSTART | SUBMASK_DUMMYEND),
         [](PodSubmesh& s) {  // moved to the origin
             s.vCalcCentre();
             const D3DVECTOR c = s.rCentre;
             vEachVertex(s, [&](PodVertex& v) { v.x -= c.x, v.y -= c.y, v.z -= c.z; });
         }},
        {2, begins({"RSHIE"}), bAnyName,
         [](PodSubmesh& s) {
             // Shifts the part so that its largest z lands on 0, for example 1..5 becomes -4..0.
             // This holds when some vertex has z of at least -1, the starting value of the search.
             float m = -1;
             vEachVertex(s, [&](PodVertex& v) { m = std::max(m, v.z); });
             vEachVertex(s, [&](PodVertex& v) { v.z -= m; });
         }},
        {3, begins({"AL_BLAS"}), bAnyName,
         [](PodSubmesh& s) {
             float m = -1;
             vEachVertex(s, [&](PodVertex& v) { m = std::max(m, v.y); });
             // Mirrors the part in y, so the highest vertex goes to 0: heights 0..5 become 5..0.
             vEachVertex(s, [&](PodVertex& v) { v.y = m - v.y; });
         }},
        {4, anyModel(), beginsAny({"BCAP0"}, 0, SUBMASK_PIVOT),
         [](PodSubmesh& s) { vScaleAboutCentre(s, 1.25f, true, true, true); }},
        {5, begins({"CMDOREF", "ECMDOREF"}), bAnyName,
         [](PodSubmesh& s) {
             vScaleAxes(s, 0.95f, 0.95f, 0.95f);
             s.vCalcCentre();
         }},
        {6, begins({"SPRT"}), beginsAny({"PLOT"}, SUBMASK_DUMMYEND),
         [](PodSubmesh& s) {  // 6a, otherwise 6b
             if (bBeginsAny(s.acName, {"PLOT01", "PLOT02", "PLOT03", "PLOT04"})) {
                 vScaleAxes(s, 0.5f, 1, 0.5f);
                 s.vCalcCentre();
             } else {
                 vScaleAxes(s, 0.88f, 1, 0.88f);
             }
         }},
        {7, begins({"ESPRT"}), beginsAny({}, SUBMASK_DUMMYSTART | SUBMASK_DUMMYEND),
         [](PodSubmesh& s) {
             vScaleAboutCentre(s, 3.5f, true, true, true);
             s.vCalcCentre();
         }},
        {8, begins({"ESPRT"}), beginsAny({"PLOT05", "PLOT06"}, SUBMASK_DUMMYEND),
         [](PodSubmesh& s) { vScaleAxes(s, 1.1075f, 1, 1.1075f); }},
        {9, begins({"MDSHP"}), beginsAny({"GUN", "BSGN", "BASE"}),
         [](PodSubmesh& s) {
             // On an "MDSHP" model, a "GUN01" part passes this row and the next two. With its
             // centre at z = 4, a vertex at z = 8 goes to 7 here, then to 7 * 0.93125 * 0.952,
             // about 6.206.
             vScaleAboutCentre(s, 0.75f, true, true, true);
             s.vCalcCentre();
         }},
        {10, begins({"MDSHP"}), beginsAny({"GUN01", "BSGN01", "BASE01", "GUN02", "BSGN02", "BASE02"}),
         [](PodSubmesh& s) { vScaleAxes(s, 1, 1, 0.93125f); }},
        {11, begins({"MAFGT", "MMFGT", "MDFGT", "MDSTR", "MDSHP"}), beginsAny({"GUN", "BSGN", "BASE"}),
         [](PodSubmesh& s) { vScaleAxes(s, 1, 1, 0.952f); }},
        {12, anyModel(), beginsAny({"FLSH"}, 0, SUBMASK_PIVOT),
         [](PodSubmesh& s) { vScaleAboutCentre(s, 1.3f, true, false, true); }},
        {13, begins({"CMDO"}), bAnyName, [](PodSubmesh& s) { vFoldAtlas(s, 0.0f); }},
        {14, begins({"ECMDO"}), bAnyName, [](PodSubmesh& s) { vFoldAtlas(s, 0.5f); }},
        {15, begins({"MBASE3", "CAVE", "HOLO"}), beginsAny({"FOG"}),
         [](PodSubmesh& s) { vEachVertex(s, [](PodVertex& v) { v.nx = -v.nx, v.ny = -v.ny, v.nz = -v.nz; }); }},
        {16, begins({"TRPOD1"}), beginsAny({"DOOR"}, SUBMASK_DUMMYEND),
         [](PodSubmesh& s) { vEachVertex(s, [](PodVertex& v) { v.z += 0.1f; }); }},
        {17, begins({"ECRUS", "CRUS"}), beginsAny({"DOOR"}, SUBMASK_DUMMYEND),
         [](PodSubmesh& s) {
             vScaleAxes(s, 1, 1, 0.5f);
             s.vCalcCentre();
         }},
        // Fog spheres are seen from inside: the winding is reversed and the
        // normals turned inwards with it (every vertex once).
        {18, begins({"FOG"}),
         [](const PodSubmesh& s) {
             // Reads pOwner directly, so the submesh must have an owner.
             return bPodBegins(s.acName, "FOG") && !bBeginsAny(s.pOwner->acName, {"FOGBASE", "FOGTST"});
         },
         [](PodSubmesh& s) {
             s.vCalcCentre();
             vEachVertex(s, [](PodVertex& v) {
                 // Pulls coordinates near either edge to one value just inside it: 0.05 becomes
                 // 0.0018 and 0.95 becomes 0.9982. Exactly 0 stays 0.
                 if (v.tu > 0 && v.tu < 0.1f) v.tu = 0.0018f;
                 if (v.tu > 0.9f) v.tu = 0.9982f;
                 v.nx = -v.nx, v.ny = -v.ny, v.nz = -v.nz;
             });
             // Swapping the outer indices turns (0,1,2) into (2,1,0). The bound t + 2 leaves an
             // incomplete last triangle alone and cannot wrap on an empty list.
             for (size_t t = 0; t + 2 < s.indices.size(); t += 3) std::swap(s.indices[t], s.indices[t + 2]);
         }},
    };
    return rows;
}

}  // namespace

// The tests run in sequence and the last assignment to iParent wins; the traced value is therefore
// the overridden one. Without an owner the model name is empty and no model code applies.
void PodSubmesh::vOverrideParent() {
    TraceOut(kSource, __LINE__, 1);
    const char* model = pOwner ? pOwner->acName : "";
    if (qel::stricmp(model, "ALIENH") == 0 && qel::stricmp(acName, "BASE02!S01") == 0) iParent = 0;
    for (const Detach& d : kDetached)
        if (bPodBegins(model, d.model)) {
            iParent = -1;
            StuffOut("%s", d.line);
        }
    for (const Detach& d : kTraced) {
        if (!bPodBegins(model, d.model)) continue;
        if (std::strcmp(d.model, "ETURT1") == 0 && bPodBegins(acName, "KNOB")) iParent = -1;
        StuffOut(d.line, s_iSubmeshCount, acName, iParent);
    }
    // Raised after the trace, so the first submesh is numbered 0.
    ++s_iSubmeshCount;
}

void PodSubmesh::vCollectPivot() {
    TraceOut(kSource, __LINE__, 1);
    const char* model = pOwner ? pOwner->acName : "";
    // Fog models keep every attach point at the origin. The pivot record
    // takes the reset as well: the pivot binding hands the record's point to
    // the submeshes of its base name, the pivot itself included.
    const bool fog = bPodBegins(model, "FOG");
    if (bHas(*this, '^')) {
        if (bPodBegins(acName, "BOST")) {
            const float f = fStretchFactor(model, acName);
            // Positive z grows and negative z shrinks by the same share, which pushes the booster
            // towards +z: with f = 0.3, 2 becomes 2.6 and -2 becomes -1.4. Names such as "BOST10"
            // are not stretched.
            if (bPodBegins(acName, "BOST0"))
                vEachVertex(*this, [f](PodVertex& v) { v.z = v.z >= 0 ? v.z * (1 + f) : v.z * (1 - f); });
        }
        // Must follow the stretch, so that the attach point is the middle of the stretched part.
        vCalcCentre();
        rAttach = fog ? D3DVECTOR{0, 0, 0} : rCentre;
        if (pOwner) {
            // Taken once rAttach is final. The copy belongs to the owner's pivots, and later
            // changes to this submesh do not reach it.
            PodSubmesh* copy = new PodSubmesh;
            bCopySubmesh(copy, this);
            pOwner->pivots.push_back(copy);
        }
    }
    // Also covers fog submeshes without '^', which skipped the block above.
    if (fog) rAttach = {0, 0, 0};
}

void PodSubmesh::vAdjustVertices() {
    TraceOut(kSource, __LINE__, 1);
    // No stop at the first match: each row works on what the rows before it left.
    for (const Adjustment& a : adjustments())
        if (a.model.bMatches(pOwner) && a.applies(*this)) a.adjust(*this);
}
