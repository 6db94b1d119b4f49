/*
 * Stores the vertices and indices of a drawable piece, measures its bounds, draws it and steps its
 * texture sheet. Geometry arrives through the constructor, pDeepCopy, or bAlloc followed by
 * bSetData; the box must be folded before the radius, which is measured from the box's centre. A
 * deep copy keeps its source alive, and the UV handler writes the source's texture coordinates
 * plus the current cell's offset into the copy. Bounding records may be shared between objects, so
 * a write through one holder shows in the others.
 */
#include "game/models/vtx.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/shell/device/framewrk.h"
#include "platform/math/detm.h"

namespace {
constexpr const char* kSource = "game/models/vtx.cpp";

float fDistance(float dx, float dy, float dz) { return detm::sqrtf(dx * dx + dy * dy + dz * dz); }

// Truncation toward zero that stays defined for any float a file or a save
// may hold: NaN gives 0, values beyond the int range the nearest end.
int iTrunc(float f) {
    // NaN is the only value that differs from itself. Without this test it would pass both range
    // checks and reach a cast that is undefined for it.
    if (!(f == f)) return 0;
    // This is the largest float below 2^31, where neighbouring floats lie 128 apart; the next one
    // up no longer fits an int.
    if (f >= 2147483520.0f) return INT_MAX;
    if (f <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(f);
}
}  // namespace

// Both constructors raise it and the destructor lowers it; copying is deleted, so no buffer can
// appear uncounted. It is a plain integer without locking.
int32_t cssVTX::s_iLiveCount = 0;

// --- cssSize ----------------------------------------------------------------

void cssSize::vAllocSize() {
    // New records start with the minimum at 9999999 and the maximum at -9999999, ready for
    // folding. Other holders of the old records keep them unchanged.
    pSize = std::make_shared<cssSizeRecords>();
    bOwnsSize = 1;
}

void cssSize::vFreeSize() {
    pSize.reset();
    bOwnsSize = 0;
    fRadius = 0.0f;
}

// Only the records are shared: later changes to the box show in both objects, but fRadius is a
// copy and does not follow. The cleared flag makes bCopySizeValues refuse to write here.
void cssSize::vShareSize(const cssSize& other) {
    pSize = other.pSize;
    fRadius = other.fRadius;
    bOwnsSize = 0;
}

bool cssSize::bCopySizeValues(const cssSize& other) {
    if (!bOwnsSize || !pSize) return false;
    if (other.pSize) *pSize = *other.pSize;
    fRadius = other.fRadius;
    return true;
}

// The minimum and maximum tests are independent because the first point has to set both: x = 5 is
// below 9999999 and above -9999999, so lo.x and hi.x both become 5. A NaN fails every comparison
// and leaves the box as it was.
void cssSize::vFoldPoint(float x, float y, float z) {
    if (!pSize) return;
    D3DVECTOR& lo = pSize->rMin;
    D3DVECTOR& hi = pSize->rMax;
    if (x < lo.x) lo.x = x;
    if (y < lo.y) lo.y = y;
    if (z < lo.z) lo.z = z;
    if (x > hi.x) hi.x = x;
    if (y > hi.y) hi.y = y;
    if (z > hi.z) hi.z = z;
}

void cssSize::vCentreAndEllipsoid() {
    if (!pSize) return;
    const D3DVECTOR& lo = pSize->rMin;
    const D3DVECTOR& hi = pSize->rMax;
    D3DVECTOR& c = pSize->rCentre;
    c.x = lo.x + (hi.x - lo.x) / 2.0f;
    c.y = lo.y + (hi.y - lo.y) / 2.0f;
    c.z = lo.z + (hi.z - lo.z) / 2.0f;
    D3DVECTOR& e = pSize->rEllipsoid;
    const float dy = hi.y - c.y;
    if (dy != 0.0f) {
        // Each radius comes to the half extent times the square root of 3, which puts the box's
        // corners on the ellipsoid. Half extents 2, 1, 3 give radii of about 3.46, 1.73 and 5.20,
        // and at a corner the three squared ratios are 1/3 each, adding up to 1.
        const float ry = detm::sqrtf(3.0f * dy * dy);
        e.x = (hi.x - c.x) / dy * ry;
        e.y = ry;
        e.z = (hi.z - c.z) / dy * ry;
    } else {
        // The height is the divisor above, so a box flat in y gets zero radii even when it is wide
        // in x or z.
        e.x = e.y = e.z = 0.0f;
    }
}

void cssSize::vSetRadius(float radius) {
    fRadius = radius;
    if (pSize) pSize->rSize = D3DVECTOR{radius, radius, radius};
}

// --- cssVTX -----------------------------------------------------------------

cssVTX::cssVTX() { ++s_iLiveCount; }

cssVTX::cssVTX(int primitiveType, const cssVertex* v, int vertexCount, const uint16_t* i, int indexCount,
               const D3DVECTOR& scale) {
    ++s_iLiveCount;
    iPrimitiveType = primitiveType;
    uVertexFormat = VTX_FVF;
    // A null pointer is accepted only with a count of 0. Otherwise the arrays stay empty, and the
    // object still gets its bounding records.
    const bool usable = (vertexCount == 0 || v) && (indexCount == 0 || i);
    if (usable && bAllocArrays(vertexCount, indexCount, true)) {
        if (vertexCount) std::memcpy(vertices.data(), v, sizeof(cssVertex) * static_cast<size_t>(vertexCount));
        if (indexCount) std::memcpy(indices.data(), i, sizeof(uint16_t) * static_cast<size_t>(indexCount));
    }
    for (cssVertex& p : vertices) {
        p.x *= scale.x;
        p.y *= scale.y;
        p.z *= scale.z;
    }
    vAllocSize();
    // The positions are already scaled at this point, so the box and the radius describe the
    // geometry as stored.
    vComputeBounds();
    fComputeRadius();
}

cssVTX::~cssVTX() {
    --s_iLiveCount;
    vDeleteUVHandler();
    vDeleteXYZHandler();
}

std::shared_ptr<cssVTX> cssVTX::pDeepCopy(const std::shared_ptr<const cssVTX>& source) {
    auto copy = std::make_shared<cssVTX>();
    // A null source yields an empty buffer, never a null pointer.
    if (!source) return copy;
    copy->vShareSize(*source);
    copy->iPrimitiveType = source->iPrimitiveType;
    copy->uVertexFormat = source->uVertexFormat;
    if (copy->bAllocArrays(source->iVertexCount(), source->iIndexCount(), true)) {
        copy->vertices = source->vertices;
        copy->indices = source->indices;
    }
    copy->pSourceVTX = source;
    // Fresh records replace the shared ones before the values are copied, because bCopySizeValues
    // writes only into owned records. Without this step the copy would go on sharing the source's
    // box.
    copy->vAllocSize();
    copy->bCopySizeValues(*source);
    return copy;
}

bool cssVTX::bAllocArrays(int vertexCount, int indexCount, bool debugLine) {
    // Clearing comes before the limit check, so a refused request leaves the buffer empty instead
    // of keeping old geometry.
    vertices.clear();
    indices.clear();
    if (vertexCount < 0 || vertexCount > kVtxMaxVertices || indexCount < 0 || indexCount > kVtxMaxIndices) {
        WarningMessage(kSource, __LINE__, ERR_MESSAGE, 0, "Vertex buffer of %d vertices and %d indices refused",
                       vertexCount, indexCount);
        return false;
    }
    vertices.resize(static_cast<size_t>(vertexCount));
    indices.resize(static_cast<size_t>(indexCount));
    bOwnsArrays = 1;
    if (debugLine) DebugOut("*** cssVTX::bAlloc(): VERTEXNBR[%d]", vertexCount);
    return true;
}

void cssVTX::vFree() {
    if (bOwnsArrays) {
        // Swapping with an empty temporary gives the memory back, which clear() would not do. The
        // bounding records are not touched.
        std::vector<cssVertex>().swap(vertices);
        std::vector<uint16_t>().swap(indices);
    }
    vDeleteUVHandler();
    vDeleteXYZHandler();
}

// Handlers go together with the old arrays, so create them after this call. The new arrays still
// need bSetData, and the bounds still need computing.
bool cssVTX::bAlloc(int vertexCount, int indexCount) {
    vFree();
    return bAllocArrays(vertexCount, indexCount, true);
}

// The buffer owns the handler: the returned pointer dies with the next create, delete or vFree.
// With a null pSourceVTX the handler still counts frames but rewrites no coordinates.
cssUVHandler* cssVTX::pCreateUVHandler() {
    pUVHandler = std::make_unique<cssUVHandler>();
    pUVHandler->pVTX = this;
    pUVHandler->pSource = pSourceVTX;
    return pUVHandler.get();
}

cssUVHandler* cssVTX::pCreateUVAnimation(int totalFrames, int totalRows, int framesPerRow, int play, int startFrame,
                                         int endFrame, float frameRate) {
    cssUVHandler* h = pCreateUVHandler();
    // The cell arithmetic divides by both.
    if (totalRows < 1) totalRows = 1;
    if (framesPerRow < 1) framesPerRow = 1;
    h->total_frames = totalFrames;
    h->total_rows = totalRows;
    h->frames_per_row = framesPerRow;
    h->play = play;
    h->start_frame = startFrame;
    h->end_frame = endFrame;
    h->frame_rate = frameRate;
    h->iDir = 1;
    // Starts one step early so that the first bUpd lands on the start frame: with start 4 and rate
    // 0.5 this is 3.5, and the first step gives 4.0.
    h->current_frame = static_cast<float>(startFrame) - frameRate;
    // Start frame 5 on a sheet of 2 rows of 4 is row 1, column 1, giving offsets 0.25 and 0.5. The
    // vertices change only at the next vUpdUV.
    h->iRow = startFrame / framesPerRow;
    h->iCol = startFrame % framesPerRow;
    h->fUOff = (1.0f / static_cast<float>(framesPerRow)) * static_cast<float>(h->iCol);
    h->fVOff = (1.0f / static_cast<float>(totalRows)) * static_cast<float>(h->iRow);
    return h;
}

void cssVTX::vDeleteUVHandler() { pUVHandler.reset(); }

cssXYZHandler* cssVTX::pCreateXYZHandler() {
    pXYZHandler = std::make_unique<cssXYZHandler>();
    pXYZHandler->pVTX = this;
    return pXYZHandler.get();
}

void cssVTX::vDeleteXYZHandler() { pXYZHandler.reset(); }

// Smaller counts are allowed: the elements beyond them keep their old contents, and the arrays
// keep their size, so iDraw still submits them all. The bounds are not recomputed.
bool cssVTX::bSetData(const cssVertex* v, int vertexCount, const uint16_t* i, int indexCount) {
    if (vertexCount < 0 || indexCount < 0 || vertexCount > iVertexCount() || indexCount > iIndexCount() ||
        (vertexCount && !v) || (indexCount && !i))
        return false;
    if (vertexCount) std::memcpy(vertices.data(), v, sizeof(cssVertex) * static_cast<size_t>(vertexCount));
    if (indexCount) std::memcpy(indices.data(), i, sizeof(uint16_t) * static_cast<size_t>(indexCount));
    return true;
}

// Points are folded into existing records, so a repeated call can widen the box but never shrink
// it. Call vAllocSize first to measure from scratch, as the constructor does.
void cssVTX::vComputeBounds() {
    if (!pSize) vAllocSize();
    for (const cssVertex& p : vertices) vFoldPoint(p.x, p.y, p.z);
    vCentreAndEllipsoid();
}

// Takes the greatest distance of a vertex from the box's centre, or from the origin without
// records, and overwrites the size vector through vSetRadius.
float cssVTX::fComputeRadius() {
    const D3DVECTOR c = rCentre();
    float r = 0.0f;
    for (const cssVertex& p : vertices) {
        float d = fDistance(p.x - c.x, p.y - c.y, p.z - c.z);
        if (d > r) r = d;
    }
    vSetRadius(r);
    return r;
}

// Subtracts v, so passing the centre moves the middle of the box to the origin: x = 5 with centre
// 3 becomes 2. The records keep the old centre, and a second vCentre would shift the vertices
// again.
void cssVTX::vTranslate(const D3DVECTOR& v) {
    for (cssVertex& p : vertices) {
        p.x -= v.x;
        p.y -= v.y;
        p.z -= v.z;
    }
}

// The result is 0 whether or not anything was drawn; a missing device or an empty array simply
// skips the call.
int cssVTX::iDraw(uint32_t flags) const {
    if (!g_pDXFramework || !g_pDXFramework->m_pd3dDevice || vertices.empty() || indices.empty()) return 0;
    g_pDXFramework->m_pd3dDevice->DrawIndexedPrimitive(
        static_cast<D3DPRIMITIVETYPE>(iPrimitiveType), uVertexFormat,
        const_cast<cssVertex*>(vertices.data()), static_cast<DWORD>(vertices.size()),
        const_cast<uint16_t*>(indices.data()), static_cast<DWORD>(indices.size()), flags);
    return 0;
}

void cssVTXL::vFree() {
    if (bOwnsArrays) {
        std::vector<cssVertex>().swap(vertices);
        std::vector<uint16_t>().swap(indices);
    }
}

bool cssVTXL::bAlloc(int vertexCount, int indexCount) {
    vFree();
    return bAllocArrays(vertexCount, indexCount, false);
}

void cssVTXL::vCentre() { vTranslate(rCentre()); }

// --- cssUVHandler -----------------------------------------------------------

int cssUVHandler::bUpd(float, void*) {
    if (!play) return 1;
    // A frame that is no number (a damaged record) starts over from the end
    // the run heads away from.
    if (!(current_frame == current_frame)) current_frame = static_cast<float>(iDir ? start_frame : end_frame);
    int result;
    if (iDir) {
        // The wider type keeps e + 1 from overflowing when end_frame is the largest int.
        const int64_t e = end_frame;
        if (iTrunc(current_frame) == e + 1) {
            result = 1;
        } else {
            // With frames 0 to 3 and rate 1, iPlay sets -1 and the steps show 0, 1, 2, 3 with
            // result 0. The next reaches 4, is put back to 3 and returns 1, as do later ones.
            current_frame += frame_rate;
            // A NaN rate makes the frame NaN, which iTrunc turns into 0; the self-comparison
            // catches that and ends the run.
            if (iTrunc(current_frame) < e + 1 && current_frame == current_frame) {
                result = 0;
            } else {
                current_frame = static_cast<float>(e);
                result = 1;
            }
        }
    } else {
        const int s = start_frame;
        if (iTrunc(current_frame) == s) {
            result = 1;
        } else {
            current_frame -= frame_rate;
            // Running backwards, the result is already 1 when the start frame is reached: from 4
            // with rate 1 the steps give 3, 2, 1 with 0, then 0 with 1.
            if (iTrunc(current_frame) > s && current_frame == current_frame) {
                result = 0;
            } else {
                current_frame = static_cast<float>(s);
                result = 1;
            }
        }
    }
    vUpdUV();
    return result;
}

// Continues from the current frame, whereas iPlay rewinds to one step outside the end it starts
// from. Any nonzero direction runs forward.
void cssUVHandler::vSetPlay(int direction) {
    iDir = direction;
    play = 1;
}

int cssUVHandler::iPlay(int direction) {
    iDir = direction;
    play = 1;
    current_frame = direction ? static_cast<float>(start_frame) - frame_rate : static_cast<float>(end_frame) + frame_rate;
    return direction;
}

void cssUVHandler::vUpdUV() {
    const int perRow = frames_per_row < 1 ? 1 : frames_per_row;
    const int rows = total_rows < 1 ? 1 : total_rows;
    const int n = iTrunc(current_frame);
    iRow = n / perRow;
    iCol = n % perRow;
    fUOff = (1.0f / static_cast<float>(perRow)) * static_cast<float>(iCol);
    fVOff = (1.0f / static_cast<float>(rows)) * static_cast<float>(iRow);
    if (!pSource || !pVTX) return;
    // Either buffer may have been reallocated since the copy was made, so only vertices present in
    // both are touched.
    const size_t count = std::min(pVTX->vertices.size(), pSource->vertices.size());
    for (size_t i = 0; i < count; ++i) {
        // Adding to the source's coordinates keeps the offsets from piling up: a source tu of 0.1
        // with offset 0.25 gives 0.35 however often this runs.
        pVTX->vertices[i].tu = pSource->vertices[i].tu + fUOff;
        pVTX->vertices[i].tv = pSource->vertices[i].tv + fVOff;
    }
}

namespace {
// Saving and loading share this one description, so both handle the same fields.
const qel::RecordDescription<cssUVHandler>& UVRecord() {
    using qel::field;
    using qel::kRecordEndsLine;
    static const qel::RecordDescription<cssUVHandler> d(
        1, {
               field<&cssUVHandler::play>(" play: ", kRecordEndsLine),
               field<&cssUVHandler::total_rows>(" total_rows: ", kRecordEndsLine),
               field<&cssUVHandler::total_frames>(" total_frames: ", kRecordEndsLine),
               field<&cssUVHandler::frames_per_row>(" frames_per_row: ", kRecordEndsLine),
               field<&cssUVHandler::current_frame>(" current_frame: ", kRecordEndsLine),
               field<&cssUVHandler::iDir>(" iDir: ", kRecordEndsLine),
               field<&cssUVHandler::iRow>(" iRow: ", kRecordEndsLine),
               field<&cssUVHandler::iCol>(" iCol: ", kRecordEndsLine),
               field<&cssUVHandler::fUOff>(" fUOff: ", kRecordEndsLine),
               field<&cssUVHandler::fVOff>(" fVOff: ", kRecordEndsLine),
               field<&cssUVHandler::start_frame>(" start_frame: ", kRecordEndsLine),
               field<&cssUVHandler::frame_rate>(" frame_rate: ", kRecordEndsLine),
           });
    return d;
}
}  // namespace

void cssUVHandler::vSave(cssStream& s) const {
    s << " ";
    UVRecord().vDump(*this, s);
    s.vSaveEnd();
}

bool cssUVHandler::bLoad(cssStream& s) {
    // Reading into a copy leaves this handler unchanged on failure. The copy also carries over
    // what the record does not list: the buffer, its source and end_frame.
    cssUVHandler loaded = *this;
    if (!UVRecord().bLoad(loaded, s)) return false;
    // A saved sheet of no rows or columns would divide by zero.
    if (loaded.total_rows < 1) loaded.total_rows = 1;
    if (loaded.frames_per_row < 1) loaded.frames_per_row = 1;
    *this = loaded;
    s.vLoadEnd();
    return true;
}
