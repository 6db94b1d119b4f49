/*
 * Animates single meshes of a model: glow, translucency, texture frames, lights, moving parts and
 * billboards, each an alias object bound to one mesh. Each kind reads its settings from a text
 * line and can write that line back, and it copies, saves and loads itself through the same
 * virtual calls. A holder owns several aliases and passes these calls on to its children. Each
 * update takes a shared record with the body, camera, viewport and wanted mode; bFilter first
 * settles which mode applies, then the kind steps its state and writes it to the mesh's states,
 * material, device light or part transform. Moving parts and billboards build on the matrix of
 * their parent part or owner, so those must be current before they are updated.
 */
#include "game/models/effects.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/foundation/CMemPool.h"
#include "game/foundation/array.h"
#include "game/foundation/dxmath.h"
#include "game/foundation/quaternion.h"
#include "game/foundation/vecmath.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/models/model.h"
#include "game/models/pools.h"
#include "game/models/submask.h"
#include "game/scene/material.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/worldtransform.h"
#include "game/scene/statesset.h"
#include "game/shell/device/d3dlight.h"
#include "game/shell/device/framewrk.h"

namespace {
constexpr const char* kSource = "game/pod";
// Every operation of the mesh effects writes a trace line at this level.
constexpr int kMeshEffectTraceLevel = 4;
// The number passed in is the caller's __LINE__, so the trace names the place of the call and not
// this helper.
void vTraceMeshEffect(int line) { TraceOut(kSource, line, kMeshEffectTraceLevel); }
// The profiler sections of the kinds' updates.
constexpr int kProfileSectionGlow = 39;         // "    Glow"
constexpr int kProfileSectionTranslucent = 40;  // "    Translucent"
constexpr int kProfileSectionUV = 41;           // "    UV"
constexpr int kProfileSectionLight = 42;        // "    Light"
constexpr int kProfileSectionTransform = 43;    // "    Transform"
constexpr int kProfileSectionBillboard = 49;    // "    Billboard"
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = 0.017453292f;
// Degrees are written with the inverse of the reading factor, so a line read
// and written again is the same line (a separate factor made the angles creep
// on every regeneration).
float fDegrees(float radians) { return radians / kDegToRad; }
D3DVECTOR Degrees(const D3DVECTOR& r) { return D3DVECTOR{fDegrees(r.x), fDegrees(r.y), fDegrees(r.z)}; }
// Raised in the base constructor and lowered in the base destructor, so it counts aliases of every
// kind, holders included. It is a plain int and so expects construction and destruction on one
// thread at a time.
int g_iLive = 0;

// A plain substring search that knows no word borders: "ACC" is found in "NOACC" and "AUTO" in
// "SCREENAUTO". The order of the word tables and of the tests in the parsers depends on this.
bool bHas(const char* line, const char* word) { return std::strstr(line, word) != nullptr; }

// The first word of the table found in the line gives its code; -1 when none.
struct WordCode {
    const char* word;
    int code;
};
// The order of the table decides, not the order in the line. Where one word contains another, the
// longer must stand first.
template <size_t N>
int iFirstWord(const char* line, const WordCode (&table)[N]) {
    for (const WordCode& w : table)
        if (bHas(line, w.word)) return w.code;
    return -1;
}
// The way back from code to word; callers leave the word out of the line when this gives null.
template <size_t N>
const char* pcWordOf(int code, const WordCode (&table)[N]) {
    for (const WordCode& w : table)
        if (w.code == code) return w.word;
    return nullptr;
}

D3DVECTOR V(float x, float y, float z) { return D3DVECTOR{x, y, z}; }
D3DVECTOR Add(const D3DVECTOR& a, const D3DVECTOR& b) { return V(a.x + b.x, a.y + b.y, a.z + b.z); }
D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
D3DVECTOR Mul(const D3DVECTOR& a, float f) { return V(a.x * f, a.y * f, a.z * f); }
D3DVECTOR MulV(const D3DVECTOR& a, const D3DVECTOR& b) { return V(a.x * b.x, a.y * b.y, a.z * b.z); }
bool bZero(const D3DVECTOR& a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float fLength(const D3DVECTOR& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// Row vector times the 3 x 3 part of the matrix, plus its position row when `point`.
D3DVECTOR RowTimes(const D3DVECTOR& v, const D3DMATRIX& m, bool point) {
    D3DVECTOR r = rTurned(v, m);
    if (point) r = Add(r, V(m._41, m._42, m._43));
    return r;
}
// Brings an angle back by one turn at most, which is enough for a sum of two angles that were
// already in range. -1 becomes about 5.283, while an angle several turns out stays out of range.
float fWrap(float a) {
    if (a < 0.0f) return a + kTwoPi;
    if (a >= kTwoPi) return a - kTwoPi;
    return a;
}
D3DVECTOR WrapV(const D3DVECTOR& a) { return V(fWrap(a.x), fWrap(a.y), fWrap(a.z)); }
// Passing one end jumps to the other end exactly; the overshoot is dropped. With a range of 0 to
// 1, an input of 1.2 gives 0 and not 0.2, and -0.1 gives 1.
float fCycle(float x, float min, float max) { return x < min ? max : (x > max ? min : x); }
// Truncates rather than rounds: 1.0 gives 255 and 0.5 gives 127. The mask keeps only the low byte,
// so the input has to lie between 0 and 1 already; 1.5 would come out as 126.
uint32_t uChannel(float x) { return static_cast<uint32_t>(static_cast<int>(x * 255.0f)) & 0xFFu; }

void vAppend(char* buffer, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Writes at the buffer's end mark, so the buffer must hold a terminated string and be kLineSize
// bytes long; every line starts with an snprintf for that reason. A text that does not fit is cut,
// and once the line is full further calls change nothing.
void vAppend(char* buffer, const char* fmt, ...) {
    const size_t used = std::strlen(buffer);
    if (used >= cssMeshAlias::kLineSize - 1) return;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer + used, cssMeshAlias::kLineSize - used, fmt, args);
    va_end(args);
}
void vAppendKey3(char* buffer, const char* key, const D3DVECTOR& v) {
    vAppend(buffer, "%s %f %f %f ", key, static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
}
D3DVECTOR rKey(const char* line, const char* key) { return rGetKeyVector<D3DVECTOR>(line, key); }

// The world transform of the owner body (null when none).
cssWorldTransform* pOwnerTransform(cssMeshOwner* body) { return body ? body->pMeshOwnerTransform() : nullptr; }

// The owner's rotation applied to (owner scale times the point) plus its position.
D3DVECTOR rOwnerPoint(cssWorldTransform* owner, const D3DVECTOR& p) {
    if (!owner) return p;
    return Add(RowTimes(MulV(owner->ScaleVector, p), owner->RotationMatrix, false), owner->TranslationVector);
}

// One table serves both vSaveBase and vLoadBase, so a field added, moved or relabelled changes the
// writing and the reading together. It is built on first use and shared by every kind.
const qel::RecordDescription<cssMeshAlias>& BaseRecord() {
    using qel::field;
    static const qel::RecordDescription<cssMeshAlias> d(
        1, {field<&cssMeshAlias::iMode>(" iMode: ", qel::kRecordEndsLine),
            field<&cssMeshAlias::bDone>(" bDone: ", qel::kRecordEndsLine),
            field<&cssMeshAlias::bIsUpdatable>(" bIsUpdatable: ", qel::kRecordEndsLine),
            field<&cssMeshAlias::iRequestMax>(" iRequestMax: ", qel::kRecordEndsLine),
            field<&cssMeshAlias::uiRequest>(" uiRequest: ", qel::kRecordEndsLine | qel::kRecordUnsigned),
            field<&cssMeshAlias::uiRequestMax>(" uiRequestMax: ", qel::kRecordEndsLine | qel::kRecordUnsigned),
            field<&cssMeshAlias::iPart>(" iPart: ", qel::kRecordEndsLine),
            field<&cssMeshAlias::iMesh>(" iMesh: ", qel::kRecordEndsLine)});
    return d;
}

// Covers the waits as well as the range, step and colour. The text line carries only the range,
// step and colour, so a running wait survives a save but is not part of the line.
const qel::RecordDescription<stcIntensity>& IntensityRecord() {
    using qel::field;
    constexpr unsigned L = qel::kRecordEndsLine;
    static const qel::RecordDescription<stcIntensity> d(
        1, {field<&stcIntensity::fIntensity>(" fIntensity: ", L), field<&stcIntensity::fIntensityMin>(" fIntensityMin: ", L),
            field<&stcIntensity::fIntensityMax>(" fIntensityMax: ", L),
            field<&stcIntensity::fIntensityInc>(" fIntensityInc: ", L),
            field<&stcIntensity::rEmissiveColor>(" rEmissiveColor: ", L), field<&stcIntensity::fWait>(" fWait: ", L),
            field<&stcIntensity::fWaitMin>(" fWaitMin: ", L), field<&stcIntensity::fWaitMax>(" fWaitMax: ", L),
            field<&stcIntensity::fWaitInc>(" fWaitInc: ", L)});
    return d;
}

// Reads one version line; a version other than 1 is warned about and read on.
void vReadVersion(cssStream& s) {
    int32_t v = 0;
    s >> v;
    if (!s.bFailed()) bCheckSaveVersion(v, 1);
}
void vWriteVersion(cssStream& s) { s << " " << static_cast<int32_t>(1) << "\n"; }

// The codes are the values held in iMode and compared with the ALIASMODE constants in the updates,
// so the words and those constants have to be kept in step.
const WordCode kGlowModes[] = {{"NONE", 1}, {"AUTO", 3}, {"EVENT", 4}, {"PINGPONG", 5},
                               {"BLINK", 6}, {"DIMUP", 7}, {"DIMDOWN", 8}};
const WordCode kTransModes[] = {{"NONE", 9},   {"SETINTENSITY", 10}, {"AUTO", 11},  {"EVENT", 12},
                                {"PINGPONG", 13}, {"BLINK", 14},     {"DIMUP", 15}, {"DIMDOWN", 16}};
const WordCode kTransformModes[] = {{"NONE", 17}, {"UPD", 18}, {"AUTO", 19}, {"EVENT", 20}, {"ANIM", 21}, {"COPY", 22}};
// LOOP stands last because LOOP_FORWARD and LOOP_BACKWARD contain it: a line with "EXEC" and
// "LOOP_FORWARD" must read as EXEC. A line that has a direction word but no mode word reads as
// LOOP, and that is how the LOOP mode, for which no mode word is written, comes back.
const WordCode kUVModes[] = {{"AUTO", 23}, {"EVENT", 26}, {"EXEC", 27}, {"FOREVER", 25}, {"LOOP", 24}};
// Used to turn a code into its word. It is no use for finding the word in a line, since AUTO and
// EVENT would match all the longer words; the billboard's parser tries the prefixes itself.
const WordCode kBillboardWords[] = {{"AUTO", 32},       {"EVENT", 33},  {"SCREENAUTO", 34}, {"SCREENEVENT", 35},
                                    {"XAUTO", 36},      {"XEVENT", 37}, {"YAUTO", 38},      {"YEVENT", 39},
                                    {"ZAUTO", 40},      {"ZEVENT", 41}, {"VAUTO", 42},      {"VEVENT", 43}};
const WordCode kSizeTypes[] = {{"SIZENORMAL", 0}, {"SIZEBORDER", 1}, {"SIZENOT", 2}};
// PARALLELPOINT must come before POINT, which it contains. The codes are those of D3DLIGHTTYPE,
// and loading a light casts them straight to that type.
const WordCode kLightKinds[] = {{"PARALLELPOINT", 4}, {"POINT", 1}, {"SPOT", 2}, {"DIRECTIONAL", 3}};

// The material line shared by glow and translucency.
template <size_t N>
char* pMaterialLine(char* buffer, int mode, const stcIntensity& I, const WordCode (&modes)[N]) {
    std::snprintf(buffer, cssMeshAlias::kLineSize, "D3DLIGHTSTATE_MATERIAL ");
    if (const char* w = pcWordOf(mode, modes)) vAppend(buffer, "%s ", w);
    vAppend(buffer, "EMISSIVE ");
    vAppendKey3(buffer, "MIN", V(I.fIntensityMin, I.fIntensityMin, I.fIntensityMin));
    vAppendKey3(buffer, "MAX", V(I.fIntensityMax, I.fIntensityMax, I.fIntensityMax));
    vAppendKey3(buffer, "INC", V(I.fIntensityInc, I.fIntensityInc, I.fIntensityInc));
    vAppendKey3(buffer, "PRO", I.rEmissiveColor);
    return buffer;
}
template <size_t N>
bool bParseMaterial(const char* line, int32_t* mode, stcIntensity& I, const WordCode (&modes)[N]) {
    if (!line || !bHas(line, "D3DLIGHTSTATE_MATERIAL")) return false;
    if (int m = iFirstWord(line, modes); m >= 0) *mode = m;
    I.fIntensityMin = rKey(line, "MIN").x;
    I.fIntensityMax = rKey(line, "MAX").x;
    I.fIntensityInc = rKey(line, "INC").x;
    I.rEmissiveColor = rKey(line, "PRO");
    return true;
}

// The acceleration ratio an EVENT glow shows, clamped.
float fEventIntensity(const stcIntensity& I, const stcAliasUpdate* r) {
    return I.fClamp(r->prBody ? r->prBody->fMeshOwnerAccelRatio() : 0.0f);
}
}  // namespace

// Codes as in the word tables above: the even numbers from 32 to 42 are the AUTO billboard modes,
// 9 is the translucency's NONE, and 1, 4 and 3 are the glow's NONE, EVENT and AUTO.
const int32_t kPausedAliasModes[12] = {34, 32, 40, 38, 36, 42, 9, 1, 4, 3, 28, 29};
// The AUTO billboard modes alone, the EVENT ones being the odd codes after them.
const int32_t kRenderAliasModes[6] = {32, 34, 40, 38, 36, 42};
// The six transform modes, NONE to COPY.
const int32_t kPreviewAliasModes[6] = {17, 18, 19, 20, 21, 22};

int iLiveAliasCount() { return g_iLive; }

// --- base ----------------------------------------------------------------------

cssMeshAlias::cssMeshAlias(cssMesh* mesh, int part, int meshIndex) : iPart(part), iMesh(meshIndex), pMesh(mesh) {
    vTraceMeshEffect(__LINE__);
    ++g_iLive;
}
cssMeshAlias::~cssMeshAlias() {
    vTraceMeshEffect(__LINE__);
    --g_iLive;
}

void cssMeshAlias::vInitCursor(stcAliasUpdate& record, cssMeshOwner* body) {
    vTraceMeshEffect(__LINE__);
    record = stcAliasUpdate{};
    record.prBody = body;
}

// Settles the mode of an update. A negative record mode lets the alias run its own; a mode of 0 or
// more picks out the aliases already in that mode; with bForce it overrides them. An alias in mode
// 3 asked for mode 4 is refused, but runs as 4 when forced, with its own iMode unchanged. The mode
// may have been written even on a refusal, so only the return value counts. A null record is
// refused too, which lets the updates use the record freely afterwards.
bool cssMeshAlias::bFilter(const stcAliasUpdate* record, int* mode) const {
    if (!bIsUpdatable || !record) return false;
    *mode = iMode;
    if (record->iMode >= 0) {
        if (record->bForce)
            *mode = record->iMode;
        else if (iMode != record->iMode)
            return false;
    }
    return true;
}

void cssMeshAlias::vReportUnknownMode(const char* kind) const {
    // A foreign mode reaches here only when a caller forces it; reported, and
    // the game goes on.
    WarningMessage(kSource, __LINE__, ERR_MESSAGE, 7, "%s::bUpdAlias: UNKNOWN MODE", kind);
}

// The axis runs from the pivot to the end of the mesh's dummy line. It is turned by the part's
// world matrix but not moved, since it is a direction, and it is not normalised. Without an own
// transform it stays in the model's space, and without a mesh it is zero.
void cssMeshAlias::rGetAxis(D3DVECTOR& out) const {
    vTraceMeshEffect(__LINE__);
    out = V(0, 0, 0);
    if (!pMesh) return;
    const D3DVECTOR d = Sub(pMesh->rDummyEnd, pMesh->rPivot);
    out = pMesh->pOwnTransform ? RowTimes(d, pMesh->pOwnTransform->WorldMatrix, false) : d;
}

namespace {
D3DVECTOR WorldPositionOf(const cssWorldTransform& t) { return V(t.WorldMatrix._41, t.WorldMatrix._42, t.WorldMatrix._43); }
}  // namespace

// Tries the most exact source first: the part's own matrix, then the parent part's, then the
// owner's. Pivots are given in the model's space, so the parent's pivot is taken off before the
// parent's matrix is applied.
void cssMeshAlias::rGetWorldPosition(D3DVECTOR& out, cssMeshOwner* body) const {
    vTraceMeshEffect(__LINE__);
    out = V(0, 0, 0);
    if (!pMesh) return;
    cssWorldTransform* owner = pOwnerTransform(body);
    const cssTransformAI* own = pMesh->pOwnTransform;
    // A billboard's own matrix is a result of its update, which works from the pivot and the
    // parent or owner, so the position is taken from those here and not from the part itself.
    const bool billboard = (pMesh->uFlags & SUBMASK_BILLBOARD) != 0;
    if (own && !billboard) {
        out = WorldPositionOf(*own);
        return;
    }
    const cssMesh* parent = pMesh->pParentMesh;
    if (parent && parent->pOwnTransform) {
        out = RowTimes(Sub(pMesh->rPivot, parent->rPivot), parent->pOwnTransform->WorldMatrix, true);
        return;
    }
    out = rOwnerPoint(owner, pMesh->rPivot);
}

// Differs from rGetWorldPosition in that the own matrix is used only for a part with a parent, and
// billboards are not set apart. A part without a parent gets its pivot carried through the owner.
void cssMeshAlias::rGetPivotPosition(D3DVECTOR& out, cssMeshOwner* body) const {
    vTraceMeshEffect(__LINE__);
    out = V(0, 0, 0);
    if (!pMesh) return;
    if (pMesh->pParentMesh && pMesh->pOwnTransform) {
        out = WorldPositionOf(*pMesh->pOwnTransform);
        return;
    }
    // The owner's point transform and the direct sum give the same point.
    out = rOwnerPoint(pOwnerTransform(body), pMesh->rPivot);
}

// Gives the direction a part faces when it stands in the middle of its allowed turn, not where it
// points now. The third row of the mid-angle matrix is turned by the mid angles of each parent
// part and then by the owner's matrix. Anything but a transform alias gives (0, 0, 1). The result
// is not normalised.
void cssMeshAlias::vGetWorldDirection(D3DVECTOR& out, const cssModel& model) const {
    out = V(0, 0, 1);
    if (!pMesh || iGetType() != MESHALIAS_TRANSFORM) return;
    auto turnBy = [](const D3DVECTOR& angles, const D3DVECTOR& v) {
        cssRotation r;
        r.RotationVector = angles;
        r.vUpdRotationMatrix();
        return RowTimes(v, r.RotationMatrix, false);
    };
    const auto* self = static_cast<const cssMeshAliasTransform*>(this);
    cssRotation mid;
    mid.RotationVector = self->rAngleMid;
    mid.vUpdRotationMatrix();
    D3DVECTOR d = V(mid.RotationMatrix._31, mid.RotationMatrix._32, mid.RotationMatrix._33);
    // Bounded: a parent chain in data never loops past the model's mesh count.
    int guard = 0;
    // The walk stops before the topmost mesh, the one without a parent, so that mesh's angles take
    // no part. Parents without a transform alias are stepped over and add no turn.
    for (const cssMesh* a = pMesh->pParentMesh; a && a->pParentMesh && guard < 4096; a = a->pParentMesh, ++guard)
        if (const cssMeshAlias* e = model.pFindAlias(MESHALIAS_TRANSFORM, a))
            d = turnBy(static_cast<const cssMeshAliasTransform*>(e)->rAngleMid, d);
    if (pMesh->pOwner)
        if (cssWorldTransform* owner = pMesh->pOwner->pMeshOwnerTransform()) d = RowTimes(d, owner->WorldMatrix, false);
    out = d;
}

// Two version lines are written, and vLoadVersions reads exactly two; dropping one on either side
// would shift everything that follows in the stream.
void cssMeshAlias::vSaveVersions(cssStream& s) {
    vWriteVersion(s);
    vWriteVersion(s);
}
void cssMeshAlias::vLoadVersions(cssStream& s) {
    vReadVersion(s);
    vReadVersion(s);
}
void cssMeshAlias::vSaveBase(cssStream& s) {
    s << " ";
    BaseRecord().vDump(*this, s);
}
void cssMeshAlias::vLoadBase(cssStream& s) { BaseRecord().bLoad(*this, s); }

// The order is version, base fields, then the kind's own fields through vSaveFields. vLoad reads
// in the same order, and a kind adds data by overriding the two field methods rather than these.
void cssMeshAlias::vSave(cssStream& s) {
    vTraceMeshEffect(__LINE__);
    vWriteVersion(s);
    vSaveBase(s);
    vSaveFields(s);
}
void cssMeshAlias::vLoad(cssStream& s) {
    vTraceMeshEffect(__LINE__);
    vReadVersion(s);
    vLoadBase(s);
    vLoadFields(s);
}
// The moving kinds (transform, billboard) carry their part's mission queue.
void cssMeshAlias::vSaveReferences(cssStream& s) {
    vTraceMeshEffect(__LINE__);
    vSaveVersions(s);
    const int type = iGetType();
    if (type == MESHALIAS_TRANSFORM || type == MESHALIAS_BILLBOARD)
        if (cssTransformAI* o = pGetMeshBody()) o->vSaveMissions(s);
}
void cssMeshAlias::vLoadReferences(cssStream& s) {
    vTraceMeshEffect(__LINE__);
    vLoadVersions(s);
    const int type = iGetType();
    if (type == MESHALIAS_TRANSFORM || type == MESHALIAS_BILLBOARD)
        if (cssTransformAI* o = pGetMeshBody()) o->bLoadMissions(s, true);
}

// The new alias belongs to the caller, usually to be handed to a holder, which deletes its
// children. An unknown type gives null, and so does the holder's type, which is not made here;
// vAdd accepts that null.
cssMeshAlias* cssMeshAlias::pCreate(int type, cssMesh* mesh, int part, int meshIndex) {
    switch (type) {
        case MESHALIAS_GLOW: return new cssMeshAliasGlow(mesh, part, meshIndex);
        case MESHALIAS_TRANSLUSCENT: return new cssMeshAliasTranslucent(mesh, part, meshIndex);
        case MESHALIAS_TRANSFORM: return new cssMeshAliasTransform(mesh, part, meshIndex);
        case MESHALIAS_UV: return new cssMeshAliasUV(mesh, part, meshIndex);
        case MESHALIAS_LIGHT: return new cssMeshAliasLight(mesh, part, meshIndex);
        case MESHALIAS_BILLBOARD: return new cssMeshAliasBillboard(mesh, part, meshIndex);
        default: return nullptr;
    }
}

// --- pools ---------------------------------------------------------------------

namespace {
// Made on first use, living until exit (blocks may be given back late).
CMemPool& HolderPool() {
    static CMemPool* pool = new CMemPool(kAliasHolderPoolBlocks, sizeof(cssMeshAliasHolder));
    return *pool;
}
CMemPool& TranslucentPool() {
    static CMemPool* pool = new CMemPool(kAliasTranslucentPoolBlocks, sizeof(cssMeshAliasTranslucent));
    return *pool;
}
CMemPool& UVPool() {
    static CMemPool* pool = new CMemPool(kAliasUVPoolBlocks, sizeof(cssMeshAliasUV));
    return *pool;
}
}  // namespace

// The size asked for is ignored, because the pool's blocks are exactly as large as this class. A
// larger class derived from it must not inherit these operators. The same holds for the two pairs
// below.
void* cssMeshAliasHolder::operator new(size_t) { return HolderPool().pAlloc(); }
void cssMeshAliasHolder::operator delete(void* block) { HolderPool().vFree(block); }
void* cssMeshAliasTranslucent::operator new(size_t) { return TranslucentPool().pAlloc(); }
void cssMeshAliasTranslucent::operator delete(void* block) { TranslucentPool().vFree(block); }
void* cssMeshAliasUV::operator new(size_t) { return UVPool().pAlloc(); }
void cssMeshAliasUV::operator delete(void* block) { UVPool().vFree(block); }

// --- holder --------------------------------------------------------------------

cssMeshAliasHolder::~cssMeshAliasHolder() {
    vTraceMeshEffect(__LINE__);
    for (cssMeshAlias* c : children) delete c;
}

// The children's request counts are added up, so the holder's totals cover the lines of all of
// them: a transform child adds 3 to iRequestMax and 4 to uiRequestMax, a glow child 1 to each. A
// null child is ignored.
void cssMeshAliasHolder::vAdd(cssMeshAlias* child) {
    if (!child) return;
    children.push_back(child);
    iRequestMax += child->iRequestMax;
    uiRequestMax += child->uiRequestMax;
}

// A child that answers null passes the request on to the next one, as a transform does when it has
// no further component to give.
char* cssMeshAliasHolder::pGetTemplateLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    for (cssMeshAlias* c : children)
        if (char* r = c->pGetTemplateLine(buffer)) return r;
    return nullptr;
}

// Each call serves one child, chosen by the holder's own uiRequest, and null marks the end. The
// counter is not wound back here, so uiRequest must be set to 0 before the lines are read a second
// time. The child's cursor is cleared so that it answers with its first line.
char* cssMeshAliasHolder::pGetCurrentLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    const uint32_t n = uiRequest++;
    if (n >= children.size()) return nullptr;
    cssMeshAlias* c = children[n];
    c->uiRequest = 0;
    return c->pGetCurrentLine(buffer);
}

// The first child that accepts the line ends the search. Each kind checks for its own keyword, so
// the order matters only between two children of the same kind.
int cssMeshAliasHolder::bParseLine(const char* line) {
    vTraceMeshEffect(__LINE__);
    if (!line) return 0;
    for (cssMeshAlias* c : children)
        if (c->bParseLine(line)) return 1;
    return 0;
}

// Children are matched by place, and each checks that its partner is of its own kind. A missing
// partner is passed as null, which every kind refuses. The copy stops at the first refusal, and
// children before it keep what they have already taken.
int cssMeshAliasHolder::bCopy(const cssMeshAlias* other) {
    vTraceMeshEffect(__LINE__);
    if (!other || other->iGetType() != MESHALIAS_HOLDER) return 0;
    const auto* h = static_cast<const cssMeshAliasHolder*>(other);
    for (size_t i = 0; i < children.size(); ++i)
        if (!children[i]->bCopy(i < h->children.size() ? h->children[i] : nullptr)) return 0;
    return 1;
}

int cssMeshAliasHolder::bUpdAlias(float timeStep, stcAliasUpdate* record) {
    vTraceMeshEffect(__LINE__);
    if (!bIsUpdatable || !record) return 0;
    // Starts as the owner's transform and moves to an animated child's part once one is met,
    // staying there for the children after it. A light therefore follows the animated part only if
    // that part stands before it in the list.
    cssWorldTransform* t = pOwnerTransform(record->prBody);
    // The transform handed to this mesh's light is this mesh's alone: the
    // record goes back as it came, so that the next mesh's light does not
    // follow this one's moving part.
    cssWorldTransform* const given = record->pTransform;
    int result = 1;
    for (cssMeshAlias* c : children) {
        if (c->pMesh && (c->pMesh->uFlags & SUBMASK_ANIM) && c->pMesh->pOwnTransform) t = c->pMesh->pOwnTransform;
        if (c->pMesh && (c->pMesh->uFlags & SUBMASK_LIGHT)) record->pTransform = t;
        // The update is called before its result is combined, so every child runs even after one
        // has answered 0. Glow, light and billboard always answer 0, so a 0 here does not mean
        // that something failed. An empty holder gives 1.
        result &= c->bUpdAlias(timeStep, record) ? 1 : 0;
    }
    record->pTransform = given;
    return result;
}

// The children are written one after another without a count or their types. Loading needs a
// holder that already has the same kinds of children in the same order.
void cssMeshAliasHolder::vSave(cssStream& s) {
    vTraceMeshEffect(__LINE__);
    vWriteVersion(s);
    vSaveBase(s);
    for (cssMeshAlias* c : children) c->vSave(s);
}
void cssMeshAliasHolder::vLoad(cssStream& s) {
    vTraceMeshEffect(__LINE__);
    vReadVersion(s);
    vLoadBase(s);
    for (cssMeshAlias* c : children) c->vLoad(s);
}
void cssMeshAliasHolder::vSaveReferences(cssStream& s) {
    vTraceMeshEffect(__LINE__);
    vSaveVersions(s);
    for (cssMeshAlias* c : children) c->vSaveReferences(s);
}
void cssMeshAliasHolder::vLoadReferences(cssStream& s) {
    vTraceMeshEffect(__LINE__);
    vLoadVersions(s);
    for (cssMeshAlias* c : children) c->vLoadReferences(s);
}

// --- intensity stepping --------------------------------------------------------

void stcIntensity::vPingPong() {
    fIntensity = fClamp(fIntensity + fIntensityInc);
    auto waitAt = [this](float limit) {
        if (fWait < limit) {
            fWait += fWaitInc;
        } else {
            fWait = 0.0f;
            fIntensityInc = -fIntensityInc;
        }
    };
    if (fIntensity >= fIntensityMax)
        waitAt(fWaitMax);
    else if (fIntensity <= fIntensityMin)
        waitAt(fWaitMin);
}

// Jumps between the two limits and waits at each. The comparisons are exact, which works because
// the values are assigned from the limits and never computed. A value in between, as left by
// another mode, first drops to the minimum. With fWaitMin 2 and fWaitInc 1, the third update at
// the minimum makes the switch.
void stcIntensity::vBlink() {
    if (fIntensity == fIntensityMax) {
        if (fWait < fWaitMax) {
            fWait += fWaitInc;
        } else {
            fIntensity = fIntensityMin;
            fWait = 0.0f;
        }
    } else if (fIntensity == fIntensityMin) {
        if (fWait < fWaitMin) {
            fWait += fWaitInc;
        } else {
            fIntensity = fIntensityMax;
            fWait = 0.0f;
        }
    } else {
        fIntensity = fIntensityMin;
    }
}

// --- glow ----------------------------------------------------------------------

cssMeshAliasGlow::cssMeshAliasGlow(cssMesh* mesh, int part, int meshIndex) : cssMeshAlias(mesh, part, meshIndex) {
    vTraceMeshEffect(__LINE__);
    iMode = ALIASMODE_GLOW_AUTO;
    iRequestMax = 1;
    uiRequestMax = 1;
}

// The factor is kept in the alias even when the mesh has no states to take it.
void cssMeshAliasGlow::vSetFactor(uint32_t factor) {
    uTextureFactor = factor;
    if (pMesh && pMesh->pStates) pMesh->pStates->bSetEntry(0, 60, static_cast<StateValue>(factor), 0);
}

// A value outside the range is ignored, not clamped. The value is then used as a fraction of the
// range: with a range of 0 to 0.5, a value of 0.5 shows 0.25, which is 63 in the alpha byte. The
// colour fills the three bytes below it.
void cssMeshAliasGlow::vSetIntensity(float value) {
    if (value < I.fIntensityMin || value > I.fIntensityMax) return;
    I.fIntensity = value;
    const float a = I.fIntensityMin + value * (I.fIntensityMax - I.fIntensityMin);
    vSetFactor(uChannel(a) << 24 | uChannel(I.rEmissiveColor.x) << 16 | uChannel(I.rEmissiveColor.y) << 8 |
               uChannel(I.rEmissiveColor.z));
}

char* cssMeshAliasGlow::pGetTemplateLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    std::snprintf(buffer, kLineSize, "D3DLIGHTSTATE_MATERIAL NONE/AUTO/EVENT/PINGPONG/BLINK/DIMUP/DIMDOWN EMISSIVE MIN MAX INC PRO ");
    return buffer;
}
char* cssMeshAliasGlow::pGetCurrentLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    return buffer ? pMaterialLine(buffer, iMode, I, kGlowModes) : nullptr;
}
int cssMeshAliasGlow::bParseLine(const char* line) {
    vTraceMeshEffect(__LINE__);
    return bParseMaterial(line, &iMode, I, kGlowModes) ? 1 : 0;
}
// Takes over the whole intensity, with its running wait and present value, so both glows go on in
// step. The texture factor is not copied; the next update that shows something writes it.
int cssMeshAliasGlow::bCopy(const cssMeshAlias* other) {
    vTraceMeshEffect(__LINE__);
    if (!other || other->iGetType() != MESHALIAS_GLOW) return 0;
    iMode = other->iMode;
    I = static_cast<const cssMeshAliasGlow*>(other)->I;
    return 1;
}

// Works on the mesh's texture factor alone, and always returns 0.
int cssMeshAliasGlow::bUpdAlias(float, stcAliasUpdate* record) {
    const ProfileSectionScope section(kProfileSectionGlow);
    vTraceMeshEffect(__LINE__);
    int m = 0;
    if (!bFilter(record, &m)) return 0;
    switch (m) {
        case ALIASMODE_GLOW_NONE: vSetFactor(0xFFFFFF01u); break;
        // A one-way run that ends at the limit it moves towards, or at once when the step is 0.
        // The end is found by exact comparison, which relies on the clamp giving back the limit
        // itself. The mode becomes NONE, and the next update in that mode replaces the factor with
        // the fixed one above.
        case ALIASMODE_GLOW_AUTO:
            I.fIntensity = I.fClamp(I.fIntensity + I.fIntensityInc);
            vSetFactor(uChannel(I.fIntensity) << 24);
            if (I.fIntensityInc == 0.0f || (I.fIntensity == I.fIntensityMax && I.fIntensityInc > 0.0f) ||
                (I.fIntensity == I.fIntensityMin && I.fIntensityInc < 0.0f))
                vSetMode(ALIASMODE_GLOW_NONE);
            break;
        // Not stepped at all: the body's acceleration ratio sets the intensity at each update, and
        // this is the one update mode that also puts the emissive colour into the factor.
        case ALIASMODE_GLOW_EVENT: {
            const float v = fEventIntensity(I, record);
            I.fIntensity = v;
            const float a = I.fIntensityMin + v * (I.fIntensityMax - I.fIntensityMin);
            vSetFactor(uChannel(a) << 24 | uChannel(I.rEmissiveColor.x) << 16 | uChannel(I.rEmissiveColor.y) << 8 |
                       uChannel(I.rEmissiveColor.z));
            break;
        }
        // These four step the intensity and show it in the alpha byte, as AUTO does.
        case ALIASMODE_GLOW_PINGPONG: I.vPingPong(); vSetFactor(uChannel(I.fIntensity) << 24); break;
        case ALIASMODE_GLOW_BLINK: I.vBlink(); vSetFactor(uChannel(I.fIntensity) << 24); break;
        // The sign of the step is ignored here and in DIMDOWN, so a line with a negative INC still
        // brightens with DIMUP. Both fall back to NONE on reaching their limit.
        case ALIASMODE_GLOW_DIMUP:
            I.fIntensity = I.fClamp(I.fIntensity + std::fabs(I.fIntensityInc));
            vSetFactor(uChannel(I.fIntensity) << 24);
            if (I.fIntensity == I.fIntensityMax) vSetMode(ALIASMODE_GLOW_NONE);
            break;
        case ALIASMODE_GLOW_DIMDOWN:
            I.fIntensity = I.fClamp(I.fIntensity - std::fabs(I.fIntensityInc));
            vSetFactor(uChannel(I.fIntensity) << 24);
            if (I.fIntensity == I.fIntensityMin) vSetMode(ALIASMODE_GLOW_NONE);
            break;
        default: vReportUnknownMode("cssMeshAliasGlow"); break;
    }
    return 0;
}

namespace {
LPDIRECT3D3 pFrameworkD3D() { return g_pDXFramework ? g_pDXFramework->m_pD3D : nullptr; }
LPDIRECT3DDEVICE3 pFrameworkDevice() { return g_pDXFramework ? g_pDXFramework->m_pd3dDevice : nullptr; }
}  // namespace

// The glow keeps no material: a default one stands in the saved form.
void cssMeshAliasGlow::vSaveFields(cssStream& s) {
    IntensityRecord().vDumpFields(I, s, 1);
    cssDeviceMaterial scratch;
    scratch.pInit(pFrameworkD3D(), pFrameworkDevice());
    scratch.vSave(s);
}
// The material block has to be read although nothing uses it, or the next alias would start
// reading in the middle of it.
void cssMeshAliasGlow::vLoadFields(cssStream& s) {
    IntensityRecord().bLoadFields(I, s, 1);
    cssDeviceMaterial scratch;
    scratch.vLoad(s);
}

// --- translucency --------------------------------------------------------------

cssMeshAliasTranslucent::cssMeshAliasTranslucent(cssMesh* mesh, int part, int meshIndex)
    : cssMeshAlias(mesh, part, meshIndex) {
    vTraceMeshEffect(__LINE__);
    iMode = ALIASMODE_TRANS_AUTO;
    iRequestMax = 1;
    uiRequestMax = 1;
    I.fIntensityMin = 0.7f;
    // A mesh without a material gets one owned by this alias, so that the emissive colour has
    // somewhere to go. The mesh's material, where there is one, is only borrowed and may be seen
    // by other users of it.
    if (!(mesh && mesh->pMaterial)) pOwnMaterial = std::make_unique<cssMaterial>();
    vSetEmissive(1.0f);  // white, the colour (1, 1, 1) at full scale
}

cssMeshAliasTranslucent::~cssMeshAliasTranslucent() = default;

// The mesh's material comes first even if this alias has its own. The result can be null when the
// mesh had a material at construction and has lost it since, so callers test it.
cssMaterial* cssMeshAliasTranslucent::pGetMaterial() const {
    if (pMesh && pMesh->pMaterial) return pMesh->pMaterial;
    return pOwnMaterial.get();
}

// The emissive colour of the mesh's material, marked changed; applying sends
// it to the device material (SetMaterial), which the mesh's draw uses.
void cssMeshAliasTranslucent::vSetEmissive(float scale) {
    if (cssMaterial* m = pGetMaterial()) {
        const D3DVECTOR e = Mul(I.rEmissiveColor, scale);
        m->vSetEmissive(MaterialColor{e.x, e.y, e.z});
    }
}
void cssMeshAliasTranslucent::vApply() {
    if (cssMaterial* m = pGetMaterial()) m->vApply();
}

void cssMeshAliasTranslucent::vSetColour(const D3DVECTOR& colour) {
    I.rEmissiveColor = colour;
    vSetEmissive(1.0f);
}

// As for the glow, a value outside the range is ignored and one inside it is used as a fraction of
// the range. The material is changed but not applied here.
void cssMeshAliasTranslucent::vSetIntensity(float value) {
    if (value < I.fIntensityMin || value > I.fIntensityMax) return;
    I.fIntensity = value;
    vSetEmissive(I.fIntensityMin + value * (I.fIntensityMax - I.fIntensityMin));
}

char* cssMeshAliasTranslucent::pGetTemplateLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    std::snprintf(buffer, kLineSize,
                  "D3DLIGHTSTATE_MATERIAL NONE/SETINTENSITY/AUTO/EVENT/PINGPONG/BLINK/DIMUP/DIMDOWN EMISSIVE MIN MAX INC PRO ");
    return buffer;
}
char* cssMeshAliasTranslucent::pGetCurrentLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    return buffer ? pMaterialLine(buffer, iMode, I, kTransModes) : nullptr;
}
int cssMeshAliasTranslucent::bParseLine(const char* line) {
    vTraceMeshEffect(__LINE__);
    if (!bParseMaterial(line, &iMode, I, kTransModes)) return 0;
    // After reading a line, as after a copy, the material shows the brightest intensity until the
    // first update steps it.
    vSetEmissive(I.fIntensityMax);
    return 1;
}
int cssMeshAliasTranslucent::bCopy(const cssMeshAlias* other) {
    vTraceMeshEffect(__LINE__);
    if (!other || other->iGetType() != MESHALIAS_TRANSLUSCENT) return 0;
    const auto* o = static_cast<const cssMeshAliasTranslucent*>(other);
    iMode = o->iMode;
    iSrcBlend = o->iSrcBlend;
    iDestBlend = o->iDestBlend;
    I = o->I;
    vSetEmissive(I.fIntensityMax);
    return 1;
}

// Returns 1 when it has run, even for an unknown mode, and 0 when it was held back by the view
// test or by bFilter.
int cssMeshAliasTranslucent::bUpdAlias(float, stcAliasUpdate* record) {
    const ProfileSectionScope section(kProfileSectionTranslucent);
    vTraceMeshEffect(__LINE__);
    // A body out of view, or showing another of its models, leaves its
    // translucent meshes as they are.
    if (pMesh && pMesh->pOwner && (!pMesh->pOwner->bMeshOwnerInView() || !pMesh->pOwner->bMeshOwnerShowsFirstModel()))
        return 0;
    int m = 0;
    if (!bFilter(record, &m)) return 0;
    // Shows the intensity directly as the scale of the emissive colour and sends the material on
    // at once. EVENT does not use it, as it scales within the range first.
    auto showApply = [this] {
        vSetEmissive(I.fIntensity);
        vApply();
    };
    switch (m) {
        // Nothing moves in this mode, so the material is sent only when somebody else has marked
        // it changed.
        case ALIASMODE_TRANS_NONE:
            if (cssMaterial* mat = pGetMaterial(); mat && mat->iChanged) vApply();
            break;
        case ALIASMODE_TRANS_SETINTENSITY: I.fIntensity = I.fClamp(I.fIntensity); showApply(); break;
        // The step is taken and shown before the end is tested, so the last value reaches the
        // material before the mode falls back to NONE. Unlike the glow, a step of 0 does not end
        // this mode.
        case ALIASMODE_TRANS_AUTO:
            I.fIntensity = I.fClamp(I.fIntensity + I.fIntensityInc);
            showApply();
            if ((I.fIntensity == I.fIntensityMax && I.fIntensityInc > 0.0f) ||
                (I.fIntensity == I.fIntensityMin && I.fIntensityInc < 0.0f))
                vSetMode(ALIASMODE_TRANS_NONE);
            break;
        case ALIASMODE_TRANS_EVENT: {
            I.fIntensity = fEventIntensity(I, record);
            vSetEmissive(I.fIntensityMin + I.fIntensity * (I.fIntensityMax - I.fIntensityMin));
            break;
        }
        case ALIASMODE_TRANS_PINGPONG: I.vPingPong(); showApply(); break;
        case ALIASMODE_TRANS_BLINK: I.vBlink(); showApply(); break;
        case ALIASMODE_TRANS_DIMUP:
            I.fIntensity = I.fClamp(I.fIntensity + std::fabs(I.fIntensityInc));
            showApply();
            if (I.fIntensity == I.fIntensityMax) vSetMode(ALIASMODE_TRANS_NONE);
            break;
        case ALIASMODE_TRANS_DIMDOWN:
            I.fIntensity = I.fClamp(I.fIntensity - std::fabs(I.fIntensityInc));
            showApply();
            if (I.fIntensity == I.fIntensityMin) vSetMode(ALIASMODE_TRANS_NONE);
            break;
        default: vReportUnknownMode("cssMeshAliasTranslucent"); break;
    }
    return 1;
}

namespace {
// The own fields of the translucency, the light, the transform and the
// billboard, written inside their alias records (whose version line is
// the alias's own).
const qel::RecordDescription<cssMeshAliasTranslucent>& TranslucentFields() {
    using A = cssMeshAliasTranslucent;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<A> d(
        1, {qel::field<&A::iSrcBlend>(" iSrcBlend: ", E), qel::field<&A::iDestBlend>(" iDestBlend: ", E)});
    return d;
}
const qel::RecordDescription<cssMeshAliasLight>& LightFields() {
    using A = cssMeshAliasLight;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<A> d(
        1, {qel::field<&A::iType>(" iType: ", E), qel::field<&A::rOffset>(" rOffset: ", E),
            qel::field<&A::iLocation>(" iLocation: ", E), qel::field<&A::bStatus>(" bStatus: ", E)});
    return d;
}
// The mid angles are not among these fields: bParseLine works them out from the limits and bCopy
// carries them over. rPositionZero is saved because the position limits are absolute and the text
// line is written relative to it.
const qel::RecordDescription<cssMeshAliasTransform>& TransformFields() {
    using A = cssMeshAliasTransform;
    using qel::field;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<A> d(
        1, {field<&A::uiTransformFlags>(" uiTransformFlags: ", E | qel::kRecordUnsigned),
            field<&A::rPositionZero>(" rPositionZero: ", E), field<&A::rPositionMin>(" rPositionMin: ", E),
            field<&A::rPositionMax>(" rPositionMax: ", E), field<&A::rPositionInit>(" rPositionInit: ", E),
            field<&A::rAngleMin>(" rAngleMin: ", E), field<&A::rAngleMax>(" rAngleMax: ", E),
            field<&A::rAngleInit>(" rAngleInit: ", E), field<&A::rSizeMin>(" rSizeMin: ", E),
            field<&A::rSizeMax>(" rSizeMax: ", E), field<&A::rSizeInit>(" rSizeInit: ", E),
            field<&A::rPositionKeep>(" rPositionKeep: ", E)});
    return d;
}
const qel::RecordDescription<cssMeshAliasBillboard>& BillboardFields() {
    using A = cssMeshAliasBillboard;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<A> d(
        1, {qel::field<&A::iType>(" iType: ", E), qel::field<&A::iSizeType>(" iSizeType: ", E)});
    return d;
}
}  // namespace

// The block is written even when the material or one of its colours is missing, in its default
// state, so the saved form always has the same shape.
void cssMeshAliasTranslucent::vSaveFields(cssStream& s) {
    TranslucentFields().vDumpFields(*this, s, 1);
    IntensityRecord().vDumpFields(I, s, 1);
    // The material's block in the device material's saved form.
    cssDeviceMaterial block;
    if (const cssMaterial* m = pGetMaterial(); m && m->pDiffuse && m->pAmbient && m->pSpecular && m->pEmissive) {
        D3DMATERIAL& r = block.dmMaterial;
        auto set = [](D3DCOLORVALUE& c, const MaterialColor& v) { c.r = v.r, c.g = v.g, c.b = v.b; };
        set(r.ambient, *m->pAmbient);
        set(r.diffuse, *m->pDiffuse);
        set(r.emissive, *m->pEmissive);
        set(r.specular, *m->pSpecular);
        // The alpha of the whole material travels in the diffuse colour's alpha, and vLoadFields
        // takes it from there.
        r.diffuse.a = m->fAlpha;
        r.power = m->fPower;
        r.dwRampSize = static_cast<DWORD>(m->iRampSize);
    }
    block.vSave(s);
}
void cssMeshAliasTranslucent::vLoadFields(cssStream& s) {
    TranslucentFields().bLoadFields(*this, s, 1);
    IntensityRecord().bLoadFields(I, s, 1);
    cssDeviceMaterial block;
    // Read before the material is tested, so the stream moves past the block even when there is
    // nowhere to put it.
    block.vLoad(s);
    cssMaterial* m = pGetMaterial();
    if (!m || !m->pDiffuse || !m->pAmbient || !m->pSpecular || !m->pEmissive) return;
    const D3DMATERIAL& r = block.dmMaterial;
    auto get = [](MaterialColor& v, const D3DCOLORVALUE& c) { v = MaterialColor{c.r, c.g, c.b}; };
    get(*m->pAmbient, r.ambient);
    get(*m->pDiffuse, r.diffuse);
    get(*m->pEmissive, r.emissive);
    get(*m->pSpecular, r.specular);
    m->fAlpha = r.diffuse.a;
    m->fPower = r.power;
    m->iRampSize = static_cast<int32_t>(r.dwRampSize);
    m->iChanged = 1;  // loading marks the material changed
}

// --- texture frames ------------------------------------------------------------

cssMeshAliasUV::cssMeshAliasUV(cssMesh* mesh, int part, int meshIndex) : cssMeshAlias(mesh, part, meshIndex) {
    vTraceMeshEffect(__LINE__);
    iMode = ALIASMODE_UV_AUTO;
    iRequestMax = 1;
    uiRequestMax = 1;
    // The handler is normally borrowed from the mesh's vertex data; without one the alias makes
    // its own. pHandler is thus set after construction, and the other methods use it without a
    // test.
    if (mesh && mesh->pVTX) pHandler = mesh->pVTX->pCreateUVHandler();
    if (!pHandler) {
        pOwnHandler = std::make_unique<cssUVHandler>();
        pHandler = pOwnHandler.get();
    }
}

// Only a borrowed handler is handed back to the vertex data, and an own one goes with its
// unique_ptr. The mesh and its vertex data must still exist at this point.
cssMeshAliasUV::~cssMeshAliasUV() {
    vTraceMeshEffect(__LINE__);
    if (!pOwnHandler && pMesh && pMesh->pVTX) pMesh->pVTX->vDeleteUVHandler();
}

char* cssMeshAliasUV::pGetTemplateLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    std::snprintf(buffer, kLineSize,
                  "D3DTSS_QELTEXTURENAME AUTO/EVENT BMP texname FRAMES ROWS LOOP_FORWARD/LOOP_BACKWARD START END RATE ");
    return buffer;
}

char* cssMeshAliasUV::pGetCurrentLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    const cssUVHandler& h = *pHandler;
    std::snprintf(buffer, kLineSize, "D3DTSS_QELTEXTURENAME ");
    if (iMode == ALIASMODE_UV_AUTO) vAppend(buffer, "AUTO ");
    if (iMode == ALIASMODE_UV_EVENT) vAppend(buffer, "EVENT ");
    if (iMode == ALIASMODE_UV_EXEC) vAppend(buffer, "EXEC ");
    // The parser never reads BMP: the number 0 stands there.
    vAppend(buffer, "BMP 0 ");
    vAppend(buffer, "FRAMES %d ROWS %d ", h.total_frames, h.total_rows);
    if (h.iDir == 1) vAppend(buffer, "LOOP_FORWARD ");
    if (h.iDir == 0) vAppend(buffer, "LOOP_BACKWARD ");
    vAppend(buffer, "START %d END %d RATE %f ", h.start_frame, h.end_frame, static_cast<double>(h.frame_rate));
    return buffer;
}

// A line with the keyword always replaces the frame counts, limits and rate. The mode, and the
// direction with its starting frame, change only when their words are present.
int cssMeshAliasUV::bParseLine(const char* line) {
    vTraceMeshEffect(__LINE__);
    if (!line || !bHas(line, "D3DTSS_QELTEXTURENAME")) return 0;
    if (int m = iFirstWord(line, kUVModes); m >= 0) iMode = m;
    cssUVHandler& h = *pHandler;
    h.total_frames = iGetKeyInt(line, "FRAMES");
    h.total_rows = iGetKeyInt(line, "ROWS");
    h.start_frame = iGetKeyInt(line, "START");
    h.end_frame = iGetKeyInt(line, "END");
    // Without rows there is nothing to divide by: one row of all the frames.
    if (h.total_rows <= 0) h.total_rows = 1;
    if (h.total_frames < 0) h.total_frames = 0;
    // 16 frames in 4 rows give 4 per row. 3 frames in 5 rows would give 0, so the next line raises
    // it to 1 and keeps later divisions by it defined.
    h.frames_per_row = h.total_frames / h.total_rows;
    if (h.frames_per_row < 1) h.frames_per_row = 1;
    h.frame_rate = fGetKeyFloat(line, "RATE");
    if (bHas(line, "LOOP_FORWARD")) {
        h.current_frame = static_cast<float>(h.start_frame);
        h.iDir = 1;
    } else if (bHas(line, "LOOP_BACKWARD")) {
        // A backward run starts one past its last frame: END 7 starts at 8.0, where a forward run
        // starts exactly on START.
        h.current_frame = static_cast<float>(h.end_frame) + 1.0f;
        h.iDir = 0;
    }
    return 1;
}

int cssMeshAliasUV::bCopy(const cssMeshAlias* other) {
    vTraceMeshEffect(__LINE__);
    if (!other || other->iGetType() != MESHALIAS_UV) return 0;
    // The values are copied and not the pointer, because each alias gives back or deletes its own
    // handler. The present frame comes along, so the copy goes on from the same picture.
    const cssUVHandler& o = *static_cast<const cssMeshAliasUV*>(other)->pHandler;
    cssUVHandler& h = *pHandler;
    iMode = other->iMode;
    h.total_frames = o.total_frames;
    h.total_rows = o.total_rows;
    h.frames_per_row = o.frames_per_row;
    h.start_frame = o.start_frame;
    h.end_frame = o.end_frame;
    h.frame_rate = o.frame_rate;
    h.current_frame = o.current_frame;
    h.iDir = o.iDir;
    return 1;
}

int cssMeshAliasUV::bUpdAlias(float timeStep, stcAliasUpdate* record) {
    const ProfileSectionScope section(kProfileSectionUV);
    vTraceMeshEffect(__LINE__);
    if (!bIsUpdatable || !record) return 0;
    if (record->bPaused) return 0;  // nothing advances while the world stands
    // An EXEC run that has ended stays ended while aliases run their own modes, and still reports
    // success. A record that names a mode passes this test and can run it again.
    if (record->iMode < 0 && bDone == 1) return 1;
    int m = 0;
    if (!bFilter(record, &m)) return 0;
    if (m < ALIASMODE_UV_AUTO || m > ALIASMODE_UV_EXEC) {
        vReportUnknownMode("cssMeshAliasUV");
        return 0;
    }
    cssUVHandler& h = *pHandler;
    switch (m) {
        // LOOP, EXEC and the default differ only in what they do once bUpd answers nonzero: LOOP
        // starts playing again, EXEC stops and marks itself done, and the default turns the
        // direction round.
        case ALIASMODE_UV_LOOP:
            if (h.bUpd(timeStep, record)) {
                h.iPlay(1);
                bDone = 0;
                h.play = 1;
            }
            return 1;
        case ALIASMODE_UV_EVENT: return 0;
        case ALIASMODE_UV_EXEC:
            if (h.bUpd(timeStep, record)) {
                bDone = 1;
                h.play = 0;
                return 1;
            }
            return 0;
        default:
            if (h.bUpd(timeStep, record)) {
                h.iDir = h.iDir == 1 ? 0 : 1;
                bDone = 0;
            }
            return 1;
    }
}

// The frame state lives in the handler, so this alias has no field table of its own.
void cssMeshAliasUV::vSaveFields(cssStream& s) { pHandler->vSave(s); }
void cssMeshAliasUV::vLoadFields(cssStream& s) {
    pHandler->bLoad(s);
    pHandler->vUpdUV();
}

// --- light ---------------------------------------------------------------------

namespace {
D3DCOLORVALUE Color(const D3DVECTOR& c) {
    D3DCOLORVALUE v{};
    v.r = c.x;
    v.g = c.y;
    v.b = c.z;
    v.a = 1.0f;
    return v;
}
D3DVECTOR ColorOf(const D3DLIGHT2& l) { return V(l.dcvColor.r, l.dcvColor.g, l.dcvColor.b); }
D3DVECTOR AttenuationOf(const D3DLIGHT2& l) { return V(l.dvAttenuation0, l.dvAttenuation1, l.dvAttenuation2); }
void vSetAttenuation(D3DLIGHT2& l, const D3DVECTOR& a) {
    l.dvAttenuation0 = a.x;
    l.dvAttenuation1 = a.y;
    l.dvAttenuation2 = a.z;
}
// Sends a changed light to the device.
void vApplyLight(cssDeviceLight& l) { l.vApply(); }
}  // namespace

cssMeshAliasLight::cssMeshAliasLight(cssMesh* mesh, int part, int meshIndex) : cssMeshAlias(mesh, part, meshIndex) {
    vTraceMeshEffect(__LINE__);
    iMode = ALIASMODE_LIGHT_AUTO;
    iRequestMax = 1;
    uiRequestMax = 1;
    // Without a mesh there is no light at all, and pLight stays null; the other methods test for
    // it.
    if (!mesh) return;
    D3DVECTOR d = Sub(mesh->rDummyEnd, mesh->rDummyStart);
    // The dummy line gives the light both its direction and its range. A line of no length has
    // neither, so the range becomes 2.8 times the radius of the mesh, 28 for a radius of 10, and
    // the light looks along (0, 0, 1).
    float range = fLength(d);
    if (range == 0.0f) {
        range = 2.8f * (mesh->pVTX ? mesh->pVTX->fRadius : 0.0f);
        d = V(0, 0, 1);
    }
    pLight = std::make_unique<cssDeviceLight>();
    // The cone angles are 45 and 60 degrees in radians, the same pair vReplaceLight falls back on.
    pLight->pInitSpotLight(pFrameworkD3D(), Color(V(1.0f, 1.0f, 0.0f)), Add(mesh->rPivot, mesh->rDummyStart), d,
                           0.7853982f, 1.0471976f);
    pLight->dlLight.dvRange = range;
    vSetAttenuation(pLight->dlLight, V(1.0f, 0.0f, 0.0f));
    // The range and attenuation are written straight into the light's data, so it has to be marked
    // changed before it is applied. Each place here that edits dlLight does the same.
    pLight->iChanged = 1;
    vApplyLight(*pLight);
}

cssMeshAliasLight::~cssMeshAliasLight() = default;  // the device light is released with it

char* cssMeshAliasLight::pGetTemplateLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    std::snprintf(buffer, kLineSize,
                  "QEL_LIGHT AUTO/EVENT EXTERIOR/INTERIOR POINT/SPOT/DIRECTIONAL/PARALLELPOINT COLOR RANGE ATTENUATION "
                  "UMBRA PENMBRA OFFSET ");
    return buffer;
}

// Angles are written in degrees, and a missing light gives zeros. The spelling PENMBRA is part of
// the line's form: the parser looks for exactly this word.
char* cssMeshAliasLight::pGetCurrentLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    std::snprintf(buffer, kLineSize, "QEL_LIGHT ");
    if (iMode == ALIASMODE_LIGHT_AUTO) vAppend(buffer, "AUTO ");
    if (iMode == ALIASMODE_LIGHT_EVENT) vAppend(buffer, "EVENT ");
    vAppend(buffer, "%s ", iLocation == 1 ? "INTERIOR" : "EXTERIOR");
    if (const char* k = pcWordOf(iType, kLightKinds)) vAppend(buffer, "%s ", k);
    D3DLIGHT2 none{};
    const D3DLIGHT2& l = pLight ? pLight->dlLight : none;
    vAppendKey3(buffer, "COLOR", ColorOf(l));
    vAppendKey3(buffer, "ATTENUATION", AttenuationOf(l));
    vAppend(buffer, "RANGE %f ", static_cast<double>(l.dvRange));
    vAppend(buffer, "UMBRA %f ", static_cast<double>(fDegrees(l.dvTheta)));
    vAppend(buffer, "PENMBRA %f ", static_cast<double>(fDegrees(l.dvPhi)));
    vAppendKey3(buffer, "OFFSET", rOffset);
    return buffer;
}

// A changed kind needs a newly made light, so this builds one from the old data and swaps it in at
// the end. The codes are those of kLightKinds, and any other code makes a spot light. Colour,
// range and attenuation are carried over for each kind.
void cssMeshAliasLight::vReplaceLight(const D3DLIGHT2& from, int type) {
    auto l = std::make_unique<cssDeviceLight>();
    LPDIRECT3D3 d3d = pFrameworkD3D();
    const D3DCOLORVALUE color = Color(ColorOf(from));
    switch (type) {
        case 1: l->pInitPointLight(d3d, color, from.dvPosition); break;
        case 3:
            l->pInitDirectionalLight(d3d, color, from.dvDirection);
            // This kind is set up from a direction alone, so the position is put back by hand and
            // the line and later updates still find it.
            l->dlLight.dvPosition = from.dvPosition;
            break;
        case 4: l->pInitParallelPointLight(d3d, color, from.dvPosition); break;
        default: {
            float umbra = from.dvTheta, penumbra = from.dvPhi;
            // An angle above half a turn is no usable cone. Both are then replaced together, so
            // that the inner cone stays within the outer one.
            if (umbra > kPi || penumbra > kPi) {
                umbra = 0.7853982f;
                penumbra = 1.0471976f;
            }
            l->pInitSpotLight(d3d, color, from.dvPosition, from.dvDirection, umbra, penumbra);
            break;
        }
    }
    // The cone and the direction are kept whatever the kind (only a spot
    // light uses them), so that the effect's line reads back as it was read.
    if (type != 2) {
        l->dlLight.dvTheta = from.dvTheta;
        l->dlLight.dvPhi = from.dvPhi;
        if (type != 3) l->dlLight.dvDirection = from.dvDirection;
    }
    l->dlLight.dvRange = from.dvRange;
    vSetAttenuation(l->dlLight, AttenuationOf(from));
    l->iChanged = 1;
    vApplyLight(*l);
    pLight = std::move(l);  // the old light is released with its wrapper
}

// Missing AUTO or EVENT, location or kind words keep the present setting. The new data starts from
// the light as it stands, so whatever the line does not carry, such as the direction, is kept.
int cssMeshAliasLight::bParseLine(const char* line) {
    vTraceMeshEffect(__LINE__);
    if (!line || !bHas(line, "QEL_LIGHT")) return 0;
    if (bHas(line, "AUTO"))
        iMode = ALIASMODE_LIGHT_AUTO;
    else if (bHas(line, "EVENT"))
        iMode = ALIASMODE_LIGHT_EVENT;
    if (bHas(line, "EXTERIOR"))
        iLocation = 0;
    else if (bHas(line, "INTERIOR"))
        iLocation = 1;
    if (int k = iFirstWord(line, kLightKinds); k >= 0) iType = k;
    rOffset = rKey(line, "OFFSET");
    D3DLIGHT2 n{};
    if (pLight) n = pLight->dlLight;
    n.dvPosition = Add(n.dvPosition, rOffset);
    const D3DVECTOR color = rKey(line, "COLOR");
    n.dcvColor = Color(color);
    const float range = fGetKeyFloat(line, "RANGE");
    // A range of 0 keeps the one the light already has, at first the length of the dummy line.
    if (range != 0.0f) n.dvRange = range;
    // The line holds degrees and the light wants radians: UMBRA 45 becomes about 0.7854.
    n.dvTheta = fGetKeyFloat(line, "UMBRA") * kDegToRad;
    n.dvPhi = fGetKeyFloat(line, "PENMBRA") * kDegToRad;
    vSetAttenuation(n, rKey(line, "ATTENUATION"));
    vReplaceLight(n, iType);
    return 1;
}

int cssMeshAliasLight::bCopy(const cssMeshAlias* other) {
    vTraceMeshEffect(__LINE__);
    if (!other || other->iGetType() != MESHALIAS_LIGHT) return 0;
    const auto* o = static_cast<const cssMeshAliasLight*>(other);
    iMode = o->iMode;
    iLocation = o->iLocation;
    iType = o->iType;
    rOffset = o->rOffset;
    bStatus = o->bStatus;
    // A source without a light leaves this alias without one too, and the updates then skip it.
    if (!o->pLight) {
        pLight.reset();
        return 1;
    }
    D3DLIGHT2 n = o->pLight->dlLight;
    n.dvPosition = Add(n.dvPosition, rOffset);
    vReplaceLight(n, iType);
    return 1;
}

// AUTO and EVENT place the light anew at each update, while ATTACH and DETACH only add it to the
// record's viewport or remove it. All four need a light and bStatus set, and the answer is always
// 0.
int cssMeshAliasLight::bUpdAlias(float, stcAliasUpdate* record) {
    const ProfileSectionScope section(kProfileSectionLight);
    vTraceMeshEffect(__LINE__);
    int m = 0;
    if (!bFilter(record, &m)) return 0;
    cssDeviceLight* l = pLight.get();
    auto place = [l](const D3DVECTOR& position, const D3DVECTOR& direction) {
        l->dlLight.dvPosition = position;
        l->dlLight.dvDirection = direction;
        l->iChanged = 1;
        vApplyLight(*l);
    };
    switch (m) {
        case ALIASMODE_LIGHT_AUTO: {
            if (!l || !bStatus || !pMesh) break;
            // Both ends of the dummy line are moved into the world and the light shines from the
            // first to the second. The transform is the one the holder put into the record, so it
            // may be an animated part. Only its turn and position are used, not its scale.
            const D3DVECTOR base = Add(pMesh->rPivot, rOffset);
            D3DVECTOR low = Add(base, pMesh->rDummyStart);
            D3DVECTOR high = Add(base, pMesh->rDummyEnd);
            if (record->pTransform) {
                low = Add(RowTimes(low, record->pTransform->RotationMatrix, false), record->pTransform->TranslationVector);
                high = Add(RowTimes(high, record->pTransform->RotationMatrix, false), record->pTransform->TranslationVector);
            }
            D3DVECTOR d = Sub(high, low);
            if (bZero(d)) d = V(0, 0, 1);
            place(low, d);
            break;
        }
        case ALIASMODE_LIGHT_EVENT: {
            if (!l || !bStatus || !record->prSun || !pMesh) break;
            cssWorldTransform* owner = pOwnerTransform(record->prBody);
            D3DVECTOR p = pMesh->rPivot;
            if (owner) p = Add(p, owner->TranslationVector);
            p = Add(p, rOffset);
            // The offset is added to both ends, so it moves the light without turning it. With
            // pivot (1, 0, 0), owner at (10, 0, 0), offset (0, 2, 0) and the sun at (100, 0, 0),
            // the light stands at (11, 2, 0) and looks along (89, 0, 0).
            D3DVECTOR d = Sub(Add(record->prSun->TranslationVector, rOffset), p);
            if (bZero(d)) d = V(0, 0, 1);
            place(p, d);
            break;
        }
        case ALIASMODE_LIGHT_ATTACH:
            if (l && bStatus && record->pViewport) {
                // Applied first, so that the viewport gets the light with its latest data. The
                // device light is tested only afterwards.
                vApplyLight(*l);
                if (l->pLight) record->pViewport->AddLight(l->pLight);
            }
            break;
        case ALIASMODE_LIGHT_DETACH:
            if (l && bStatus && record->pViewport && l->pLight) record->pViewport->DeleteLight(l->pLight);
            break;
        default: vReportUnknownMode("cssMeshAliasLight"); break;
    }
    return 0;
}

void cssMeshAliasLight::vSaveFields(cssStream& s) {
    LightFields().vDumpFields(*this, s, 1);
    if (pLight) {
        pLight->vSave(s);
        return;
    }
    cssDeviceLight none;  // an effect whose light could not be made saves a default block
    none.vInit(nullptr);
    none.vSave(s);
}
void cssMeshAliasLight::vLoadFields(cssStream& s) {
    LightFields().bLoadFields(*this, s, 1);
    cssDeviceLight scratch;
    // A scratch light takes the block when this alias has none, so that the stream stays in step.
    cssDeviceLight& into = pLight ? *pLight : scratch;
    into.vLoad(s);  // marks it changed
    if (pLight) {
        // The kind saved with the alias wins over the type in the light's own block.
        pLight->dlLight.dltType = static_cast<D3DLIGHTTYPE>(iType);
        vApplyLight(*pLight);
    }
}

// Looks into holders one level deep and counts only the lights the list accepted. The list gets
// plain pointers: the lights still belong to their aliases, and vReplaceLight frees the old one,
// so a list made before a line is parsed or copied must not be used after it.
int iCollectAliasLights(const std::vector<cssMeshAlias*>& effects, cssArray& lights) {
    int added = 0;
    auto take = [&](const cssMeshAlias* a) {
        if (a && a->iGetType() == MESHALIAS_LIGHT)
            if (cssDeviceLight* l = static_cast<const cssMeshAliasLight*>(a)->pLight.get())
                if (lights.iAdd(l) >= 0) ++added;
    };
    for (const cssMeshAlias* a : effects) {
        if (!a) continue;
        if (a->iGetType() == MESHALIAS_HOLDER)
            for (const cssMeshAlias* c : static_cast<const cssMeshAliasHolder*>(a)->children) take(c);
        else
            take(a);
    }
    return added;
}

// --- transform animation -------------------------------------------------------

cssMeshAliasTransform::cssMeshAliasTransform(cssMesh* mesh, int part, int meshIndex)
    : cssMeshAlias(mesh, part, meshIndex) {
    vTraceMeshEffect(__LINE__);
    iMode = ALIASMODE_TRANSFORM_NONE;
    iRequestMax = 3;
    // The request cursor runs over the component bits 1, 2 and 4, so its limit is the highest bit,
    // while iRequestMax counts the three lines.
    uiRequestMax = 4;
    cssTransformAI* o = pGetMeshBody();
    if (!o) return;
    o->rPositionInc = V(0, 0, 0);
    o->rAnglesInc = V(0, 0, 0);
    o->rScaleInc = V(1, 1, 1);
    // Parts turn up to speed at one degree per update per update (for mass 1),
    // four times as fast as a body's own default.
    o->fRotationAccelMax = 0.017453292f / o->fMass;
    // A part turns about its own axes; it never levels its roll as a body does.
    o->bKeepLevel = 0;
    const D3DVECTOR p = rRestPosition();
    o->TranslationVector = p;
    o->rPositionOld = p;
    o->vUpdTranslationMatrix();
    // A part hanging on a mesh that has no transform of its own starts in EVENT mode, in which its
    // update does nothing.
    if (mesh->pParentMesh && !mesh->pParentMesh->pOwnTransform) iMode = ALIASMODE_TRANSFORM_EVENT;
    rPositionKeep = p;
    o->vUpdMatrix();
    // All limits start at the rest position, so a part whose line has no TRN stays where it is.
    // rPositionZero remains there as the origin for the MIN, MAX and INIT offsets.
    rPositionZero = rPositionMin = rPositionMax = rPositionInit = p;
}

cssMeshAliasTransform::~cssMeshAliasTransform() {
    vTraceMeshEffect(__LINE__);
    if (cssTransformAI* o = pGetMeshBody()) o->prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
}

// The source is held weakly, so this alias does not keep the character alive. When the source
// goes, the ANIM mode finds it gone at the next update and the part keeps its last place.
void cssMeshAliasTransform::vSetPose(std::weak_ptr<cssAliasPoseSource> source, int32_t key) {
    pPoseSource = std::move(source);
    iPartKey = key;
    vSetMode(ALIASMODE_TRANSFORM_ANIM);
}

// A part on a parent stands relative to the parent's pivot: a pivot at (0, 8, 0) on a parent at
// (0, 5, 0) rests at (0, 3, 0). With iParent 0 the pivot is used as it is, and vCompose then uses
// the owner's matrix instead of the parent's.
D3DVECTOR cssMeshAliasTransform::rRestPosition() const {
    if (!pMesh) return V(0, 0, 0);
    if (pMesh->pParentMesh && pMesh->iParent > 0) return Sub(pMesh->rPivot, pMesh->pParentMesh->rPivot);
    return pMesh->rPivot;
}

// The unit of the positions in the text line, so that one line suits meshes of different size. It
// is 0 for a mesh without vertices, and the line writer avoids the division then.
float cssMeshAliasTransform::fRadius() const {
    const float r = pMesh && pMesh->pVTX ? pMesh->pVTX->fRadius : 0.0f;
    return r;
}

// Moves the cursor to the next component bit that is set in uiTransformFlags. With flags 6, bit 1
// is passed over and the calls give 2, then 4, then 0 as the cursor reaches 8. The call after that
// also gives 0 but winds the cursor back to the start.
uint32_t cssMeshAliasTransform::uNextRequest() {
    if (uiRequest > uiRequestMax) {
        uiRequest = 0;
        return 0;
    }
    uiRequest = uiRequest == 0 ? 1 : uiRequest << 1;
    while (uiRequest <= uiRequestMax && !(uiTransformFlags & uiRequest)) uiRequest <<= 1;
    return uiRequest <= uiRequestMax ? uiRequest : 0;
}

// Writes the line of one component: bit 1 is TRN, 2 is ROT and 4 is SCA. The current form reads
// the mesh body without a test, so the caller must have checked it.
void cssMeshAliasTransform::vLineFor(uint32_t bit, char* buffer, bool current) const {
    const char* comp = bit == 1 ? "TRN" : (bit == 2 ? "ROT" : "SCA");
    if (!current) {
        std::snprintf(buffer, kLineSize, "D3DTRANSFORMSTATE_WORLD NONE/UPD/AUTO/EVENT/ANIM/COPY %s ACC/NOACC "
                      "BREAK/NOBREAK INC MIN MAX INIT ", bit == 1 ? "TRN/ROT/SCA" : comp);
        return;
    }
    const cssTransformAI* o = pGetMeshBody();
    std::snprintf(buffer, kLineSize, "D3DTRANSFORMSTATE_WORLD ");
    if (const char* w = pcWordOf(iMode, kTransformModes)) vAppend(buffer, "%s ", w);
    vAppend(buffer, "%s %s %s ", comp, o->bIsAccelerated ? "ACC" : "NOACC", o->bIsBreaked ? "BREAK" : "NOBREAK");
    if (bit == 1) {
        const float r = fRadius();
        const float k = r != 0.0f ? 1.0f / r : 0.0f;
        vAppendKey3(buffer, "INC", Mul(o->rPositionInc, k));
        // Limits are stored as absolute positions and written as offsets from rPositionZero in
        // units of the radius. With a radius of 20, a maximum 10 units out is written as 0.5, and
        // the parser multiplies it back.
        vAppendKey3(buffer, "MIN", Mul(Sub(rPositionMin, rPositionZero), k));
        vAppendKey3(buffer, "MAX", Mul(Sub(rPositionMax, rPositionZero), k));
        vAppendKey3(buffer, "INIT", Mul(Sub(rPositionInit, rPositionZero), k));
    } else if (bit == 2) {
        vAppendKey3(buffer, "INC", Degrees(o->rAnglesInc));
        vAppendKey3(buffer, "MIN", Degrees(rAngleMin));
        vAppendKey3(buffer, "MAX", Degrees(rAngleMax));
        vAppendKey3(buffer, "INIT", Degrees(rAngleInit));
    } else {
        vAppendKey3(buffer, "INC", o->rScaleInc);
        vAppendKey3(buffer, "MIN", rSizeMin);
        vAppendKey3(buffer, "MAX", rSizeMax);
        vAppendKey3(buffer, "INIT", rSizeInit);
    }
}

char* cssMeshAliasTransform::pGetTemplateLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    const uint32_t flags = uiTransformFlags;
    // The template shows all three components whatever this part uses, so the flags are set to 7
    // for the one step of the cursor and put back straight after.
    uiTransformFlags = 7;
    const uint32_t bit = uNextRequest();
    uiTransformFlags = flags;
    if (!bit) return nullptr;
    vLineFor(bit, buffer, false);
    return buffer;
}

char* cssMeshAliasTransform::pGetCurrentLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer || !pGetMeshBody()) return nullptr;
    const uint32_t bit = uNextRequest();
    if (!bit) return nullptr;
    vLineFor(bit, buffer, true);
    return buffer;
}

// One line may name several components; each one found is switched on and takes the same INC, MIN,
// MAX and INIT, read in its own unit. Flags of components not named stay set from earlier lines.
// The part is put in its starting pose at once.
int cssMeshAliasTransform::bParseLine(const char* line) {
    vTraceMeshEffect(__LINE__);
    cssTransformAI* o = pGetMeshBody();
    if (!line || !*line || !o || !bHas(line, "D3DTRANSFORMSTATE_WORLD")) return 0;
    const char* comps[3] = {"TRN", "ROT", "SCA"};
    for (int c = 0; c < 3; ++c) {
        if (!bHas(line, comps[c])) continue;
        uiTransformFlags |= 1u << c;
        if (int m = iFirstWord(line, kTransformModes); m >= 0) iMode = m;
        // NOACC has to be tested before ACC, and NOBREAK before BREAK, since the longer word
        // contains the shorter. A line with neither keeps the present setting.
        if (bHas(line, "NOACC"))
            o->bIsAccelerated = 0;
        else if (bHas(line, "ACC"))
            o->bIsAccelerated = 1;
        if (bHas(line, "NOBREAK"))
            o->bIsBreaked = 0;
        else if (bHas(line, "BREAK"))
            o->bIsBreaked = 1;
        const D3DVECTOR inc = rKey(line, "INC"), mn = rKey(line, "MIN"), mx = rKey(line, "MAX"), in = rKey(line, "INIT");
        if (c == 0) {
            const D3DVECTOR p = rRestPosition();
            const float r = fRadius();
            o->TranslationVector = p;
            o->rPositionOld = p;
            o->vUpdTranslationMatrix();
            o->rPositionInc = Mul(inc, r);
            rPositionMin = Add(Mul(mn, r), rPositionZero);
            rPositionMax = Add(Mul(mx, r), rPositionZero);
            rPositionInit = Add(Mul(in, r), rPositionZero);
        } else if (c == 1) {
            o->rAnglesInc = Mul(inc, kDegToRad);
            // Limits are kept within one turn, so a range across zero ends up with its minimum
            // above its maximum: -10 to 10 degrees becomes 350 to 10. The middle and fArcClamp
            // both read that as an arc through zero.
            rAngleMin = WrapV(Mul(mn, kDegToRad));
            rAngleMax = WrapV(Mul(mx, kDegToRad));
            // For an arc through zero, half of the arc's length is added to its start: from 350 to
            // 10 degrees the arc is 20 long, so the middle is 350 + 10 = 360, wrapped to 0. A
            // plain mean would give 180, the opposite side.
            auto mid = [](float a, float b) { return fWrap(a > b ? a + (kTwoPi - (a - b)) / 2.0f : (a + b) / 2.0f); };
            rAngleMid = V(mid(rAngleMin.x, rAngleMax.x), mid(rAngleMin.y, rAngleMax.y), mid(rAngleMin.z, rAngleMax.z));
            rAngleInit = WrapV(Mul(in, kDegToRad));
            o->RotationVector = rAngleInit;
            o->rAnglesOld = rAngleInit;
            o->vUpdRotationMatrix();
        } else {
            // A factor that is 1 but for the rounding of its text is made exactly 1, so that a
            // scale meant to stand still does not creep over many updates.
            auto one = [](float f) { return f > 0.999999f && f < 1.00001f ? 1.0f : f; };
            o->rScaleInc = V(one(inc.x), one(inc.y), one(inc.z));
            rSizeMin = mn;
            rSizeMax = mx;
            rSizeInit = in;
            // Scaling starts from the minimum size, not from INIT, which is only stored; bCopy
            // does the same.
            o->vSetScale(rSizeMin);
        }
    }
    o->vUpdMatrix();
    return 1;
}

int cssMeshAliasTransform::bCopy(const cssMeshAlias* other) {
    vTraceMeshEffect(__LINE__);
    cssTransformAI* o = pGetMeshBody();
    if (!other || other->iGetType() != MESHALIAS_TRANSFORM || !o) return 0;
    const auto* t = static_cast<const cssMeshAliasTransform*>(other);
    iMode = t->iMode;
    uiTransformFlags = t->uiTransformFlags;
    rPositionMin = t->rPositionMin;
    rPositionMax = t->rPositionMax;
    rPositionInit = t->rPositionInit;
    rAngleMin = t->rAngleMin;
    rAngleMax = t->rAngleMax;
    rAngleInit = t->rAngleInit;
    rAngleMid = t->rAngleMid;
    rSizeMin = t->rSizeMin;
    rSizeMax = t->rSizeMax;
    rSizeInit = t->rSizeInit;
    if (const cssTransformAI* so = t->pGetMeshBody()) {
        o->bIsAccelerated = so->bIsAccelerated;
        o->bIsBreaked = so->bIsBreaked;
        o->rPositionInc = so->rPositionInc;
        o->rAnglesInc = so->rAnglesInc;
        o->rScaleInc = so->rScaleInc;
    }
    // Limits and steps come from the other part, but the place is this mesh's own rest position.
    // The part starts at the initial angles and the minimum size, as after reading a line.
    const D3DVECTOR p = rRestPosition();
    o->TranslationVector = p;
    o->rPositionOld = p;
    o->vUpdTranslationMatrix();
    o->RotationVector = rAngleInit;
    o->vUpdRotationMatrix();
    o->vSetScale(rSizeMin);
    o->vUpdMatrix();
    return 1;
}

// Clamps an angle to an arc by choosing the end that is nearer round the circle; angles are
// expected within one turn. In degrees, for an arc from 30 to 90 the gap outside is 300: 200 lies
// 110 past the maximum, under half the gap, and gives 90, while 300 gives 30.
float cssMeshAliasTransform::fArcClamp(float a, float min, float max) {
    if (min <= max) {
        if (a >= min && a <= max) return a;
        const float g = kTwoPi - (max - min);
        if ((a > max && a - max < g / 2.0f) || (min - a >= g / 2.0f)) return max;
        return min;
    }
    // The arc runs through zero. For 350 to 10 degrees the gap is 340: 100 lies 250 below the
    // minimum, more than half the gap, and gives 10, while 300 lies only 50 below and gives 350.
    if (a <= max || a >= min) return a;
    const float g = min - max;
    return min - a >= g / 2.0f ? max : min;
}

// Joins the part's matrix with that of its parent part, or of the owner when it has no usable
// parent. The part's WorldMatrix must have been rebuilt just before, since a second call on the
// same matrix would apply the parent twice. Without either, the matrix stays as it is.
void cssMeshAliasTransform::vCompose(const stcAliasUpdate* record) {
    cssTransformAI* o = pGetMeshBody();
    const D3DMATRIX* parent = nullptr;
    if (pMesh->pParentMesh && pMesh->iParent > 0 && pMesh->pParentMesh->pOwnTransform)
        parent = &pMesh->pParentMesh->pOwnTransform->WorldMatrix;
    else if (cssWorldTransform* owner = pOwnerTransform(record->prBody))
        parent = &owner->WorldMatrix;
    if (!parent) return;
    // Copied first because the product is written over this very matrix.
    const D3DMATRIX own = o->WorldMatrix;
    DXMath_pMatrixMultiply(&o->WorldMatrix, parent, &own);
}

// The modes differ in where the part's pose comes from; most then rebuild the matrix and compose
// it. COPY composes nothing, as it starts from the owner's finished matrix. A part without a body
// answers 1 with nothing done.
int cssMeshAliasTransform::bUpdAlias(float t, stcAliasUpdate* record) {
    const ProfileSectionScope section(kProfileSectionTransform);
    vTraceMeshEffect(__LINE__);
    int m = 0;
    if (!bFilter(record, &m)) return 0;
    cssTransformAI* o = pGetMeshBody();
    if (!o) return 1;
    switch (m) {
        case ALIASMODE_TRANSFORM_NONE:
            o->vPrepareWorldMatrix();
            vCompose(record);
            break;
        // The part is driven by its mission queue. The angles are clamped after the step, so a
        // mission cannot turn the part beyond its limits, and this also happens while the world is
        // paused.
        case ALIASMODE_TRANSFORM_UPD:
            if (!record->bPaused) o->vUpdate(t, nullptr);
            o->RotationVector = V(fArcClamp(o->RotationVector.x, rAngleMin.x, rAngleMax.x),
                                  fArcClamp(o->RotationVector.y, rAngleMin.y, rAngleMax.y),
                                  fArcClamp(o->RotationVector.z, rAngleMin.z, rAngleMax.z));
            o->vUpdMatrix();
            vCompose(record);
            // When only the free mission is left, the part has finished and leaves this mode: to
            // NONE on a parent part, otherwise to COPY. Speeds are cleared so that no movement is
            // left over for the next mission; for scaling the resting speed is 1, as it is a
            // factor.
            if (o->iMissionCount() == 1 && o->pGetMission(0) && o->pGetMission(0)->iType == MISSION_FREE) {
                iMode = pMesh->pParentMesh && pMesh->iParent > 0 ? ALIASMODE_TRANSFORM_NONE : ALIASMODE_TRANSFORM_COPY;
                o->rTranslationSpeed = o->rTranslationAccel = V(0, 0, 0);
                o->rRotationSpeed = o->rRotationAccel = V(0, 0, 0);
                o->rAnglesOld = o->RotationVector;
                o->rScalingSpeed = V(1, 1, 1);
                o->rScalingAccel = V(0, 0, 0);
            }
            break;
        case ALIASMODE_TRANSFORM_AUTO:
            // Bits 2, 1 and 4 are turn, place and size, each stepped only when its line was given.
            // Angles stop at their limits, while places and sizes jump from one end to the other
            // through fCycle.
            if (uiTransformFlags & 2) {
                o->rAnglesOld = o->RotationVector;
                D3DVECTOR a = WrapV(Add(o->RotationVector, Mul(o->rAnglesInc, t)));
                a = V(fArcClamp(a.x, rAngleMin.x, rAngleMax.x), fArcClamp(a.y, rAngleMin.y, rAngleMax.y),
                      fArcClamp(a.z, rAngleMin.z, rAngleMax.z));
                o->RotationVector = a;
            }
            if (uiTransformFlags & 1) {
                o->rPositionOld = o->TranslationVector;
                const D3DVECTOR p = Add(o->TranslationVector, Mul(o->rPositionInc, t));
                o->TranslationVector = V(fCycle(p.x, rPositionMin.x, rPositionMax.x), fCycle(p.y, rPositionMin.y, rPositionMax.y),
                                         fCycle(p.z, rPositionMin.z, rPositionMax.z));
            }
            if (uiTransformFlags & 4) {
                o->vStepScale(t, t, t);
                const D3DVECTOR s = o->ScaleVector;
                o->vSetScale(V(fCycle(s.x, rSizeMin.x, rSizeMax.x), fCycle(s.y, rSizeMin.y, rSizeMax.y),
                               fCycle(s.z, rSizeMin.z, rSizeMax.z)));
            }
            o->vUpdMatrix();
            vCompose(record);
            break;
        case ALIASMODE_TRANSFORM_EVENT: break;
        case ALIASMODE_TRANSFORM_ANIM:
            // The pose of the character's part; without a (living) pose source
            // the part keeps its place.
            if (std::shared_ptr<cssAliasPoseSource> source = pPoseSource.lock()) {
                cssQuaternion q;
                D3DVECTOR at = V(0, 0, 0);
                source->vGetPartPose(iPartKey, q, at);
                q.pToMatrix(&o->RotationMatrix);
                const D3DVECTOR p = Add(at, rPositionKeep);
                o->TranslationVector = p;
                o->rPositionOld = p;
                o->vUpdTranslationMatrix();
                o->vUpdScaleMatrix();
                o->vPrepareWorldMatrix();  // the rows the pose gave, not rebuilt from angles
            } else {
                o->vUpdMatrix();
            }
            vCompose(record);
            break;
        case ALIASMODE_TRANSFORM_COPY:
            // The part takes over the owner's turn and scale whole, and only its position is its
            // own: the part's place turned by the owner and added to the owner's. The owner's
            // scale does not stretch that offset. Without an owner the matrix is left alone.
            if (cssWorldTransform* owner = pOwnerTransform(record->prBody)) {
                o->WorldMatrix = owner->WorldMatrix;
                const D3DVECTOR p = Add(owner->TranslationVector, RowTimes(o->TranslationVector, owner->RotationMatrix, false));
                o->WorldMatrix._41 = p.x;
                o->WorldMatrix._42 = p.y;
                o->WorldMatrix._43 = p.z;
            }
            break;
        default: vReportUnknownMode("cssMeshAliasTransform"); break;
    }
    return 1;
}

void cssMeshAliasTransform::vSaveFields(cssStream& s) {
    TransformFields().vDumpFields(*this, s, 1);
    // Written only when the part has a body, with no mark in the stream, so vLoadFields must find
    // the same state to stay in step.
    if (cssTransformAI* o = pGetMeshBody()) o->cssWorldTransform::vDump(s);
}
void cssMeshAliasTransform::vLoadFields(cssStream& s) {
    TransformFields().bLoadFields(*this, s, 1);
    if (cssTransformAI* o = pGetMeshBody()) {
        // The matrices are rebuilt from the loaded angles, place and scale, so the first draw does
        // not need an update before it.
        o->cssWorldTransform::vLoad(s);
        o->vUpdMatrix();
    }
}

// --- billboard -----------------------------------------------------------------

cssMeshAliasBillboard::cssMeshAliasBillboard(cssMesh* mesh, int part, int meshIndex)
    : cssMeshAlias(mesh, part, meshIndex) {
    vTraceMeshEffect(__LINE__);
    iMode = ALIASMODE_BB_AUTO;
    iRequestMax = 1;
    uiRequestMax = 1;
    if (mesh && mesh->pOwnTransform && mesh->pVTX) mesh->pOwnTransform->rSize = mesh->pVTX->rSizeVector();
}

char* cssMeshAliasBillboard::pGetTemplateLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    std::snprintf(buffer, kLineSize,
                  "D3DTS_BILLBOARD AUTO/EVENT/SCREENAUTO/SCREENEVENT/XAUTO/XEVENT/YAUTO/YEVENT/ZAUTO/ZEVENT/VAUTO/VEVENT "
                  "SIZENORMAL/SIZEBORDER/SIZENOT ");
    return buffer;
}
char* cssMeshAliasBillboard::pGetCurrentLine(char* buffer) {
    vTraceMeshEffect(__LINE__);
    if (!buffer) return nullptr;
    std::snprintf(buffer, kLineSize, "D3DTS_BILLBOARD ");
    if (const char* w = pcWordOf(iMode, kBillboardWords)) vAppend(buffer, "%s ", w);
    if (const char* w = pcWordOf(iSizeType, kSizeTypes)) vAppend(buffer, "%s ", w);
    return buffer;
}
// The plain word of each family is found in all its longer forms too, so it is set first and then
// replaced when a prefixed word is present. The codes alternate AUTO and EVENT: XEVENT has base 33
// and k = 1, which gives mode 37 and iType 2, as in kBillboardWords.
int cssMeshAliasBillboard::bParseLine(const char* line) {
    vTraceMeshEffect(__LINE__);
    if (!line || !bHas(line, "D3DTS_BILLBOARD")) return 0;
    const char* prefixes[] = {"SCREEN", "X", "Y", "Z", "V"};
    for (const char* family : {"AUTO", "EVENT"}) {
        if (!bHas(line, family)) continue;
        const int base = family[0] == 'A' ? ALIASMODE_BB_AUTO : ALIASMODE_BB_EVENT;
        iMode = base;
        iType = 0;
        for (int k = 0; k < 5; ++k) {
            char word[16];
            std::snprintf(word, sizeof word, "%s%s", prefixes[k], family);
            if (bHas(line, word)) {
                iMode = base + 2 * (k + 1);
                iType = k + 1;
                break;
            }
        }
        break;
    }
    if (int s = iFirstWord(line, kSizeTypes); s >= 0) iSizeType = s;
    return 1;
}
int cssMeshAliasBillboard::bCopy(const cssMeshAlias* other) {
    vTraceMeshEffect(__LINE__);
    if (!other || other->iGetType() != MESHALIAS_BILLBOARD) return 0;
    const auto* b = static_cast<const cssMeshAliasBillboard*>(other);
    iMode = b->iMode;
    iType = b->iType;
    iSizeType = b->iSizeType;
    return 1;
}

// Builds the part's rotation rows anew from the camera at each update and always returns 0. The
// rows are written straight into the matrix, so the part's angles do not describe them.
int cssMeshAliasBillboard::bUpdAlias(float t, stcAliasUpdate* record) {
    const ProfileSectionScope section(kProfileSectionBillboard);
    vTraceMeshEffect(__LINE__);
    int m = 0;
    if (!bFilter(record, &m)) return 0;
    if (m < ALIASMODE_BB_AUTO || m > ALIASMODE_BB_VEVENT) {
        vReportUnknownMode("cssMeshAliasBillboard");
        return 0;
    }
    // Each pair of AUTO and EVENT modes shares one kind: 36 and 37 both give 2. The kind must
    // match iType, so a forced mode of another kind does nothing, and kind 2 is left as it stands.
    const int kind = (m - ALIASMODE_BB_AUTO) / 2;
    cssTransformAI* o = pGetMeshBody();
    if (kind != iType || kind == 2 || !o || !record->prCamera) return 0;
    cssWorldTransform* owner = pOwnerTransform(record->prBody);
    const cssTransformAI* parent =
        pMesh->pParentMesh && pMesh->iParent > 0 ? pMesh->pParentMesh->pOwnTransform : nullptr;
    D3DVECTOR P;
    // A parent part gives the position for kinds up to 3, and the owner for the rest. Without an
    // owner the pivot itself is the position.
    if (parent && kind <= 3) {
        P = RowTimes(Sub(pMesh->rPivot, pMesh->pParentMesh->rPivot), parent->WorldMatrix, true);
    } else if (owner && (kind == 3 || kind >= 4)) {
        vTransformPoint(*owner, P, pMesh->rPivot);
    } else {
        P = rOwnerPoint(owner, pMesh->rPivot);
    }
    vSetWorldPosition(*o, P);
    // The old position follows at once, so the jump to the new place is not seen as movement.
    o->rPositionOld = P;
    const cssWorldTransform& cam = *record->prCamera;
    const D3DVECTOR E = cam.TranslationVector;
    const D3DVECTOR U = V(cam.RotationMatrix._21, cam.RotationMatrix._22, cam.RotationMatrix._23);
    D3DVECTOR first, second, third;
    // first = lead x third, normalised; when that cross product (nearly)
    // vanishes a substitute of the lead vector gives the rows instead.
    auto rows = [](const D3DVECTOR& lead, const D3DVECTOR& third, D3DVECTOR& first, D3DVECTOR& second) {
        first = Cross(lead, third);
        if (fNormalize(first) < 0.0001f) {
            D3DVECTOR v = V(lead.z, lead.x, lead.y);
            fNormalize(v);
            second = Cross(third, v);
            first = Cross(second, third);
            fNormalize(first);
        } else {
            second = Cross(third, first);
        }
    };
    auto row = [](const D3DMATRIX& m, int r) {
        return r == 1 ? V(m._11, m._12, m._13) : r == 2 ? V(m._21, m._22, m._23) : V(m._31, m._32, m._33);
    };
    const D3DVECTOR toEye = Sub(E, P);
    switch (kind) {
        case 0:  // faces the camera
            // Points away from the camera, from the eye through the part. The camera's second row
            // serves as the lead, so the picture rolls with the camera. A part exactly at the eye
            // takes (0, 0, 1).
            third = Sub(P, E);
            if (bIsNullVector(third)) third = V(0, 0, 1);
            fNormalize(third);
            rows(U, third, first, second);
            break;
        case 1:  // parallel to the screen: along the camera's line of sight
            third = row(cam.RotationMatrix, 3);
            if (bIsNullVector(third)) third = V(0, 0, 1);
            rows(V(0, 1, 0), third, first, second);
            break;
        case 3:  // turns about the owner's (or the parent part's) third axis
            third = parent ? row(parent->WorldMatrix, 3) : (owner ? row(owner->RotationMatrix, 3) : V(0, 0, 1));
            if (bIsNullVector(third)) third = V(0, 0, 1);
            rows(toEye, third, first, second);
            break;
        case 4: {  // turns about the owner's second axis
            const D3DVECTOR up = owner ? row(owner->RotationMatrix, 2) : V(0, 1, 0);
            // The part is first aimed along the axis, which brings the axis into a row, and the
            // quarter turn about X (1.5707964) then leaves it to the second row. That row is kept
            // and the other two are built towards the eye.
            o->vSetAnglesToPoint(P, Add(P, up));
            o->vRotateX(1.5707964f);
            second = row(o->RotationMatrix, 2);
            first = Cross(second, toEye);
            fNormalize(first);
            third = Cross(first, second);
            fNormalize(third);
            break;
        }
        default: {  // 5: turns about the part's own axis
            D3DVECTOR A;
            // Here the axis comes from the mesh's dummy line through rGetAxis. The third row is
            // held on it and the first is set square to the line of sight, so the part turns about
            // its axis to show its face to the camera.
            rGetAxis(A);
            o->vSetAnglesToPoint(P, Add(P, A));
            third = row(o->RotationMatrix, 3);
            first = Cross(toEye, third);
            fNormalize(first);
            second = Cross(third, first);
            fNormalize(second);
            break;
        }
    }
    D3DMATRIX& R = o->RotationMatrix;
    R._11 = first.x, R._12 = first.y, R._13 = first.z;
    R._21 = second.x, R._22 = second.y, R._23 = second.z;
    R._31 = third.x, R._32 = third.y, R._33 = third.z;
    // Only the scaling is a movement over time here, so it alone stops in a pause; the part goes
    // on facing the camera.
    if (!record->bPaused) o->vUpdScaling();
    // The matrix from the rows set here (not rebuilt from angles), then scaled
    // by the parent part or the owner.
    o->vUpdTranslationMatrix();
    o->vUpdScaleMatrix();
    o->vPrepareWorldMatrix();
    // Position and turn already hold world values, so only the scale is taken from the parent or
    // owner; composing the whole matrix would apply their place and turn a second time.
    if (parent)
        parent->pScaleMatrix(&o->WorldMatrix);
    else if (owner)
        owner->pScaleMatrix(&o->WorldMatrix);
    (void)t;
    return 0;
}

void cssMeshAliasBillboard::vSaveFields(cssStream& s) { BillboardFields().vDumpFields(*this, s, 1); }
void cssMeshAliasBillboard::vLoadFields(cssStream& s) { BillboardFields().bLoadFields(*this, s, 1); }
