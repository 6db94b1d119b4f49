// The passes over a whole mesh set: the marker pass (marker submeshes, and the
// launchers, mines, guns and station doors that grow pivot, animation and
// sprite submeshes from their dummy starts) and the damage pieces split from
// the damaged companion of a model.
#include "game/foundation/qelerror.h"
#include "game/models/pod.h"
#include "game/models/pod_rules.h"
#include "game/models/submesh_list.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

#include <cstring>
#include <memory>

namespace {

using namespace podrules;

constexpr char kSource[] = "game\\models\\pod_markers.cpp";
constexpr char kFramnum[] = "FRAMNUM.BMP";

// Models that skip the marker pass entirely.
const Codes& markerShipCodes() {
    static const Codes codes = {"CMDO",  "CSHP",  "CRUS",  "DSTR",  "ADSTR", "MDSTR",  "MDSHP",  "TURT",
                                "ECMDO", "ECSHP", "ECRUS", "EDSTR", "ETURT", "ALIENH", "ALIENC", "AMTHR"};
    return codes;
}

// The name with one character replaced (names too short keep their length).
std::string sWithChar(const char* name, size_t pos, char c) {
    std::string n = name;
    if (pos < n.size()) n[pos] = c;
    return n;
}

enum class Grows { NOTHING, LAUNCHER, GUN, DOOR };

Grows eGrows(const cssObjMesh& set, const PodSubmesh& s) {
    if (!std::strchr(s.acName, ':')) return Grows::NOTHING;
    if (bBeginsAny(s.acName, {"MISS", "MINE"})) return Grows::LAUNCHER;
    if (bPodBegins(s.acName, "GUN")) return Grows::GUN;
    if (bBeginsAny(set.acName, {"BASE", "EBASE"}) && bPodBegins(s.acName, "DOOR")) return Grows::DOOR;
    return Grows::NOTHING;
}

}  // namespace

void cssObjMesh::vExpandMarkers() {
    TraceOut(kSource, __LINE__, 1);
    if (bBeginsAny(acName, markerShipCodes())) return;
    size_t added = 0;
    for (PodSubmesh* s : submeshes) {
        if (std::strchr(s->acName, '.')) {
            s->vCalcCentre();
            s->rDummyStart = s->rCentre;
            PodSubmesh* copy = new PodSubmesh;
            bCopySubmesh(copy, s);
            markers.push_back(copy);
        }
        const Grows g = eGrows(*this, *s);
        added += g == Grows::LAUNCHER ? 2 : (g == Grows::NOTHING ? 0 : 1);
    }
    if (!added) return;
    const size_t count = submeshes.size();
    submeshes.reserve(count + added);
    for (size_t i = 0; i < count; ++i) {
        const Grows g = eGrows(*this, *submeshes[i]);
        if (g == Grows::NOTHING) continue;
        // The changes are made on a working copy: the submesh in the set stays
        // as read, and only the submeshes added from it carry them. The added
        // submeshes register their texture, so that every drawn submesh names
        // a texture of the table.
        PodSubmesh s;
        bCopySubmesh(&s, submeshes[i]);
        s.vCalcCentre();
        qel::copyText(s.acTexture, sizeof s.acTexture, kFramnum);
        s.rDummyStart = s.rAttach = s.rCentre;
        switch (g) {
        case Grows::LAUNCHER: {
            const std::string pivot = sWithChar(s.acName, 6, '^');
            bAddSubmesh(&s, pivot.c_str(), kFramnum, SUBMASK_PIVOT);
            qel::copyText(s.acName, sizeof s.acName, pivot.c_str());
            PodSubmesh* record = new PodSubmesh;
            bCopySubmesh(record, &s);
            pivots.push_back(record);
            bAddSubmesh(&s, sWithChar(s.acName, 6, '!').c_str(), kFramnum, SUBMASK_ANIM);
            break;
        }
        case Grows::GUN: bAddSubmesh(&s, sWithChar(s.acName, 5, '!').c_str(), kFramnum, SUBMASK_ANIM); break;
        case Grows::DOOR:
            s.uMask = SUBMASK_SPRITE;
            bAddSubmesh(&s, sWithChar(s.acName, 6, '@').c_str(), kFramnum, SUBMASK_SPRITE);
            break;
        case Grows::NOTHING: break;
        }
    }
}

bool cssObjMesh::bLoadDamageCompanion() {
    TraceOut(kSource, __LINE__, 1);
    if (g_Settings.Object.object_damage_types != 0) return false;
    // A companion is itself a damage model: it has no companion of its own.
    if (iKind == POD_KIND_DAMAGE) return false;
    std::string file = acName;
    file = file.substr(0, file.find('.')) + "X.POD";
    // The models folder as every model path takes it (its default when the
    // setting is empty, never a rooted "\\name").
    const std::string path = qel::format("%s\\%s", pcModelsFolder(), file.c_str());
    auto companion = std::make_unique<cssObjMesh>();
    companion->iKind = POD_KIND_DAMAGE;
    if (companion->Mesh_LoadPOD(path.c_str())) bBuildDamagePieces(*companion);
    return true;
}

bool cssObjMesh::bBuildDamagePieces(const cssObjMesh& c) {
    TraceOut(kSource, __LINE__, 1);
    const bool cruiser = bPodBegins(c.acName, "CRUS");
    size_t first = 0;
    for (int run = 0; first < c.submeshes.size(); ++run) {
        size_t end = first + 1;
        while (end < c.submeshes.size() && bSameNameKey(c.submeshes[end - 1], c.submeshes[end], SUBKEY_BASE)) ++end;
        cssObjMesh* p = new cssObjMesh;
        p->iKind = POD_KIND_DAMAGE;
        children.push_back(p);
        for (size_t i = first; i < end; ++i) {
            PodSubmesh* copy = new PodSubmesh;
            bCopySubmesh(copy, c.submeshes[i]);
            copy->iParent = -1;
            copy->pOwner = this;
            if (cruiser && !bPodBegins(copy->acName, "PIEC") && copy->acName[0]) copy->acName[0] = 'X';
            p->submeshes.push_back(copy);
        }
        qel::formatText(p->acName, sizeof p->acName, "%s_%s", c.acName, p->submeshes[0]->acName);
        qel::formatText(p->acOldName, sizeof p->acOldName, "%s%d", c.acName, run);
        p->iReduction = 0;
        p->vComputeTotals();
        p->iCentreParts(1);
        first = end;
    }
    return true;
}
