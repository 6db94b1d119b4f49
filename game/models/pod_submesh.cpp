// The per-submesh reader of both roads, the drop rules of the archive road and
// the submeshes the mesh-set reader builds itself (damage decals, the combined
// submesh of the two "CMDO" models).
#include "game/models/pod.h"

#include "game/foundation/bytebuffer.h"
#include "game/foundation/qelerror.h"
#include "game/shell/config/settings.h"
#include "platform/base/byteorder.h"
#include "platform/base/strings.h"

#include <cmath>
#include <cstring>

namespace {

constexpr char kSource[] = "game\\models\\pod_submesh.cpp";

int32_t le32s(const unsigned char* p) { return qel::readLE32Signed(p); }
// The bits are assembled as an integer and then copied, because the bytes in the block need not be
// aligned for a float and a pointer cast would break the aliasing rules.
float lef(const unsigned char* p) {
    const uint32_t bits = qel::readLE32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// A text field that may lack its terminator: at most size - 1 characters.
void vFieldText(char* out, size_t capacity, const unsigned char* field, size_t size) {
    // n stops one short of both the field and the buffer, which leaves room for the terminator. A
    // 32-byte name field without a zero byte gives 31 characters.
    size_t n = 0;
    while (n + 1 < size && n + 1 < capacity && field[n]) ++n;
    std::memcpy(out, field, n);
    out[n] = '\0';
}

bool bBeginsAny(const char* name, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (bPodBegins(name, c)) return true;
    return false;
}
// Unlike bBeginsAny this compares the whole name, ignoring case, so "PIEC05_S17" does not also
// catch a longer name that starts the same way.
bool bIsAny(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (qel::stricmp(name, n) == 0) return true;
    return false;
}

}  // namespace

// Gives the number of decal submeshes for a model, three or none. Decals placed in front of the
// submeshes of the file move their positions by this number, so stored parent numbers must move
// with them.
int iDamageDecalCount(const char* modelName) {
    return bBeginsAny(modelName, {"LFGT", "ELFGT", "MFGT", "EMFGT", "HFGT", "AFGT", "EAFGT", "TRNS", "ETRNS", "EPOD",
                                  "MREC", "EMREC"})
               ? 3
               : 0;
}

// Decides by the model name n and the stored submesh name h whether the archive road leaves a
// submesh out. The rules run from top to bottom and the first one that returns decides, so their
// order matters.
bool bIsDroppedSubmesh(const cssObjMesh* o, const char* h) {
    const char* n = o->acName;
    // A box model keeps nothing but its BOX parts. This is the one rule that also prints a
    // message.
    if (o->iKind == POD_KIND_BOX && !bPodBegins(h, "BOX")) {
        PrintObjects("[BOX MODEL PROBLEM][%s.pod] Bad Mesh or Name!!![%s]", n, h);
        return true;
    }
    const bool parking = bBeginsAny(h, {"PARK", "PLOT"});
    if (bPodBegins(n, "FOGBASE") && parking) return true;
    // Parking places survive only in the model families listed here: "SDCK1" keeps PARK02, while
    // "CRUS1" loses it.
    if (!bBeginsAny(n, {"BASE", "EBASE", "TRPOD", "ETRPOD", "SDCK", "ESDCK", "SHPYRD", "ESHPYRD"}) && parking)
        return true;
    if (bBeginsAny(n, {"CARG", "ECARG"}) && bBeginsAny(h, {"BASE", "BSGN", "NOZL"})) return true;
    if (bPodBegins(n, "ECARG") && bIsAny(h, {"PIEC05_S17", "PIEC05_S18", "PIEC05_S19"})) return true;
    if (bPodBegins(n, "CARG") && bIsAny(h, {"PIEC05_S15", "PIEC05_S16", "PIEC05_S17"})) return true;
    const size_t len = std::strlen(n);
    // The length is tested first because an empty model name has no last character to look at. As
    // an example, "SHIPX" loses GUN01_S01 but keeps HULL01_S01.
    if (len && n[len - 1] == 'X' && bBeginsAny(h, {"ENRG", "GUN", "BSGN", "BASE"})) return true;
    if (bPodBegins(n, "BSPRT") && bPodBegins(h, "SPOT")) return true;
    if (bPodBegins(n, "MABSE") && bPodBegins(h, "PASS")) return true;
    if (bPodBegins(n, "SPRT") && bBeginsAny(h, {"CORR", "NUMB"})) return true;
    // BOST14 also begins with BOST1, so the exception has to come before the general rule: BOST14
    // stays and BOST11 goes. Other names fall through to the rules below.
    if (bPodBegins(n, "CMDO")) {
        if (bPodBegins(h, "BOST14")) return false;
        if (bPodBegins(h, "BOST1")) return true;
    }
    // A BOST0 name is decided here for good. BOST02 is kept in MISL models alone, so "MISL1" keeps
    // BOST02^S01 and loses BOST05^S01.
    if (bPodBegins(h, "BOST0")) return !(bPodBegins(n, "MISL") && bPodBegins(h, "BOST02"));
    return bPodBegins(h, "FLSH");
}

// Reads one submesh at the reader's position in two phases: the block is first checked as a whole,
// then the reader moves past it and the record is filled. READ_BAD leaves the reader where it was
// and puts the reason in owner->sProblem. READ_DROPPED has already moved the reader, so the next
// block can be read, but the record holds nothing beyond its owner.
PodSubmesh::ReadResult PodSubmesh::eRead(cssObjMesh* owner, cssByteReader& reader, bool archiveRoad) {
    TraceOut(kSource, __LINE__, 1);
    pOwner = owner;
    // This has to come before the header fields are read, since they are taken straight from the
    // buffer.
    if (reader.iRemaining() < kPodSubmeshHeaderSize) {
        owner->sProblem = qel::format("submesh %d: its header is cut short", owner->iSubmeshCount());
        return READ_BAD;
    }
    const unsigned char* h = reader.pData + reader.iPos;
    char name[kPodNameSize];
    vFieldText(name, sizeof name, h, kPodNameSize);
    char field[kPodTextureFieldSize];
    vFieldText(field, sizeof field, h + kPodSubTexture, kPodTextureFieldSize);
    const int32_t vc = le32s(h + kPodSubVertexCount);
    const int32_t ic = le32s(h + kPodSubIndexCount);
    // Whole block checked before anything of it is used.
    const int64_t body = int64_t(vc) * kPodVertexSize + int64_t(ic) * 2;
    // The sum is made in 64 bits so that large counts cannot wrap: 0x10000000 vertices of 32 bytes
    // come to 0x200000000, which 32 bits would cut to 0 and let pass. Negative counts are refused
    // separately, as a negative product could hide behind a positive one.
    if (vc < 0 || ic < 0 || body > reader.iRemaining() - kPodSubmeshHeaderSize) {
        FatalError(kSource, __LINE__, ERR_READ, 0, "[%s] Vertexes from Object [%s]", name, owner->acName);
        owner->sProblem = qel::format("submesh [%s]: %d vertices and %d indices do not fit the %d bytes left", name,
                                      vc, ic, reader.iRemaining() - kPodSubmeshHeaderSize);
        return READ_BAD;
    }
    const unsigned char* vdata = h + kPodSubmeshHeaderSize;
    const unsigned char* idata = vdata + size_t(vc) * kPodVertexSize;
    // An index must lie below the vertex count, so with 4 vertices 3 is the last valid one, and a
    // block without vertices can have no indices either. Later code may then use the indices
    // without a range check.
    for (int32_t i = 0; i < ic; ++i) {
        const int index = qel::readLE16(idata + 2 * i);
        if (index >= vc) {
            FatalError(kSource, __LINE__, ERR_READ, 0, "[%s] Indexes from Object [%s]", name, owner->acName);
            owner->sProblem = qel::format("submesh [%s]: index %d names vertex %d of %d", name, i, index, vc);
            return READ_BAD;
        }
    }
    // The position moves before the drop rules are asked, otherwise a dropped submesh would be
    // read again as the next one.
    reader.vSetPos(reader.iPos + kPodSubmeshHeaderSize + static_cast<int>(body));

    // 2. Drop rules (archive road), on the name as stored.
    if (archiveRoad && bIsDroppedSubmesh(owner, name)) return READ_DROPPED;
    // 3-5. Name, the two rename passes, mask.
    qel::copyText(acName, sizeof acName, name);
    vRenameByModel();
    vFixTokensByModel();
    // The mask is derived from the name after both rename passes but before the canonical names
    // below, which choose by this mask.
    uMask = iGetSubMask(acName);
    // 6. Canonical names (archive road, neither box nor damage models).
    if (archiveRoad && owner->iKind != POD_KIND_BOX && owner->iKind != POD_KIND_DAMAGE) {
        // On "KELP3", ENG02*S01 becomes GLOW01*S01 and HULL01_S01 becomes DEFA01_S01, while
        // INTR01*S01 is spared. The strncmp tests are case-sensitive and rely on acName being
        // upper-cased by now. The steps after this see the canonical name, so parts can no longer
        // be told apart by their old names.
        if (!bBeginsAny(owner->acName, {"CMDO", "ECMDO"}) && (uMask == SUBMASK_GLOW || uMask == SUBMASK_GLWFIXED) &&
            std::strncmp(acName, "INTR", 4) != 0 && std::strncmp(acName, "INTI", 4) != 0 &&
            std::strncmp(acName, "GUN", 3) != 0 && !bPodBegins(acName, "TUNL") && !bIsBodyGlowAlias(acName))
            qel::copyText(acName, sizeof acName, "GLOW01*S01");
        else if (uMask == SUBMASK_DEFAULT &&
                 !bBeginsAny(acName, {"SPOT", "FLSH", "BCAP", "BEAM", "FOG", "LOGO", "ASS", "AST"}))
            qel::copyText(acName, sizeof acName, "DEFA01_S01");
        else if (uMask == SUBMASK_SPRITE && bPodBegins(acName, "DOOR") &&
                 !bBeginsAny(owner->acName, {"TRPOD", "ETRPOD"}))
            qel::copyText(acName, sizeof acName, "DEFA01_S01");
    }
    // 7. Parent.
    iParent = le32s(h + kPodSubParent);
    // Runs after the stored parent has been taken over, which would otherwise wipe out an
    // override.
    vOverrideParent();
    // 8. Textures.
    vSetTextureName(field);
    vRegisterTextures();
    // 9. Vertices, with the fifth vertex of a beam quad that the pivot binding sets.
    const bool beamExtra = bPodBegins(acName, "BEAM") && !std::strchr(acName, '^') &&
                           !bBeginsAny(owner->acName, {"CMDO", "ECMDO"});
    // A beam quad of 4 vertices gets a zeroed fifth one at the end. The loop below fills only the
    // vc stored vertices, and no index can name the extra one, since all were checked against vc.
    vertices.assign(size_t(vc) + (beamExtra ? 1 : 0), PodVertex{});
    for (int32_t i = 0; i < vc; ++i) {
        const unsigned char* p = vdata + size_t(i) * kPodVertexSize;
        vertices[size_t(i)] = {lef(p),      lef(p + 4),  lef(p + 8),  lef(p + 12),
                               lef(p + 16), lef(p + 20), lef(p + 24), lef(p + 28)};
    }
    // 10. Indices.
    indices.resize(size_t(ic));
    for (int32_t i = 0; i < ic; ++i) indices[size_t(i)] = qel::readLE16(idata + 2 * i);
    // 11. Attach point (its presence flag stays).
    rAttach = {lef(h + kPodSubAttach), lef(h + kPodSubAttach + 4), lef(h + kPodSubAttach + 8)};
    // 12-14.
    vCollectPivot();
    vAdjustVertices();
    // Cleared before vCollectDummies, which may set the centre and one of the two points. A
    // submesh without ':' or ';' in its name leaves here with all three at zero.
    rCentre = rDummyStart = rDummyEnd = {0, 0, 0};
    vCollectDummies();
    return READ_OK;
}

// The rename passes are in pod_renames.cpp; the parent overrides, the pivot
// records and the vertex adjustments in pod_adjust.cpp.

void PodSubmesh::vCollectDummies() {
    // A ':' in the name makes the submesh's centre the start point and a ';' the end point. In
    // both cases a separately allocated copy goes into the owner's dummies list, while the submesh
    // itself stays as it is.
    for (char token : {':', ';'}) {
        if (!std::strchr(acName, token)) continue;
        vCalcCentre();
        (token == ':' ? rDummyStart : rDummyEnd) = rCentre;
        const int copies = bPodBegins(pOwner->acName, "CMDO") && bPodBegins(acName, "GUN") ? 2 : 1;
        for (int k = 0; k < copies; ++k) {
            PodSubmesh* copy = new PodSubmesh;
            bCopySubmesh(copy, this);
            // The fifth character is the last digit of the gun number, so the second copy of
            // GUN01;S01 is called GUN02;S01.
            if (k == 1) copy->acName[4] = '2';
            pOwner->dummies.push_back(copy);
        }
    }
}

// Builds a flat square around p in the x-z plane, with its normal along +y. a and b divide the
// texture, so a = 4 lets tu run from 0 to 0.25; neither may be zero.
void cssObjMesh::vBuildDecalSubmesh(PodSubmesh* r, const char* name, uint32_t mask, const char* texture, float size,
                                    float a, float b, const D3DVECTOR& p) {
    TraceOut(kSource, __LINE__, 1);
    r->pOwner = this;
    r->iMarkerCount = 0;
    r->iParent = -1;
    qel::copyText(r->acName, sizeof r->acName, name);
    qel::copyText(r->acTexture, sizeof r->acTexture, texture);
    // The mask chooses how the texture is registered. The damage texture is shared by the models,
    // so it is added only when Pod_bTakeDamageTexture agrees, and its number is kept in
    // g_iPodDamageTexture.
    if (mask & SUBMASK_SPRITE) {
        Pod_iAddTexture(texture, 9);
    } else if (!(mask & SUBMASK_DAMAGE)) {
        Pod_iAddTexture(texture, g_Settings.Video.bit_depth == 32 ? 12 : 8);
    } else if (Pod_bTakeDamageTexture(true)) {
        g_iPodDamageTexture = Pod_iAddTexture(texture, 32);
    }
    r->uMask = mask;
    // size is the distance from the centre to a corner, so each side offset is size divided by the
    // square root of two.
    const float h = 0.70710677f * size;
    r->vertices = {{p.x + h, p.y, p.z + h, 0, 1, 0, 1 / a, 0},
                   {p.x - h, p.y, p.z + h, 0, 1, 0, 0, 0},
                   {p.x + h, p.y, p.z - h, 0, 1, 0, 1 / a, 1 / b},
                   {p.x - h, p.y, p.z - h, 0, 1, 0, 0, 1 / b}};
    // Both lists describe the same two triangles with opposite winding, so a scar faces the other
    // way from the remaining decals.
    if (bPodBegins(name, "SCAR"))
        r->indices = {0, 1, 3, 3, 2, 0};
    else
        r->indices = {3, 1, 0, 0, 2, 3};
    // The square is symmetric about p, so its centre, and with it the attach point, is p.
    r->vCalcCentre();
    r->rAttach = r->rCentre;
}

void cssObjMesh::vBuildCombinedSubmesh(PodSubmesh* r, int vertexCount, int indexCount) {
    TraceOut(kSource, __LINE__, 1);
    r->pOwner = this;
    r->iMarkerCount = 0;
    r->iParent = -1;
    r->acName[0] = '\0';
    qel::copyText(r->acTexture, sizeof r->acTexture, "cmdo1.BMP");
    qel::copyText(r->acTexture2, sizeof r->acTexture2, "cmdo1G.BMP");
    Pod_iAddTexture(r->acTexture, 0);
    Pod_iAddTexture(r->acTexture2, 0);
    // The counts asked for are raised to at least 4 and 6 so that the starting square below fits.
    // Further vertices stay zero and further indices name vertex 0, which gives triangles without
    // area until real data is copied in.
    r->vertices.assign(size_t(std::max(vertexCount, 4)), PodVertex{});
    r->indices.assign(size_t(std::max(indexCount, 6)), 0);
    r->uMask = SUBMASK_UVANIM | SUBMASK_GLOW;
    // The same corner formula as for the decals, with a size of 0.001, here in the x-y plane
    // facing +z.
    const float h = 0.70710677f * 0.001f;
    r->vertices[0] = {h, h, 0, 0, 0, 1, 1, 0};
    r->vertices[1] = {-h, h, 0, 0, 0, 1, 0, 0};
    r->vertices[2] = {h, -h, 0, 0, 0, 1, 1, 1};
    r->vertices[3] = {-h, -h, 0, 0, 0, 1, 0, 1};
    const uint16_t first[6] = {0, 1, 3, 3, 2, 0};
    std::copy(first, first + 6, r->indices.begin());
    r->vCalcCentre();
    r->rAttach = r->rCentre;
}

