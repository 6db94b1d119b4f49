// Vertex buffers: the geometry of one drawable piece of a model (32-byte
// vertices, 16-bit indices, drawn with one indexed call), the bounding part
// they share with model levels and models (cssSize), and the two handlers a
// buffer can carry: texture-sheet stepping (cssUVHandler) and a position
// handler that does nothing (cssXYZHandler).
//
// Buffers are held through shared pointers: a model instance's copy shares
// the buffers of its source (or deep-copies them and keeps the source for the
// texture coordinates of its frames), and either may be destroyed first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/models/pod.h"
#include "platform/math/d3dtypes.h"

class cssStream;

// A 32-byte vertex. cssVTX reads the eight fields as x y z nx ny nz tu tv; the
// pre-lit and transformed kinds keep colours (bit patterns) in the middle
// three and rhw in the fourth.
using cssVertex = PodVertex;
static_assert(sizeof(cssVertex) == 32);

constexpr uint32_t VTX_FVF = 0x112;    // position, normal, one texture coordinate set
constexpr uint32_t VTXL_FVF = 0x1E2;   // pre-lit
constexpr uint32_t VTXTL_FVF = 0x1C4;  // transformed and lit
constexpr int VTX_TRIANGLELIST = 4;
// Indices are 16-bit: a buffer holds at most this many vertices.
constexpr int kVtxMaxVertices = 65536;
constexpr int kVtxMaxIndices = 3 * 1024 * 1024;

// The five bounding records (centre, size, ellipsoid radii, minimum, maximum).
struct cssSizeRecords {
    D3DVECTOR rCentre{0, 0, 0};
    D3DVECTOR rSize{0, 0, 0};
    D3DVECTOR rEllipsoid{0, 0, 0};
    D3DVECTOR rMin{9999999.0f, 9999999.0f, 9999999.0f};
    D3DVECTOR rMax{-9999999.0f, -9999999.0f, -9999999.0f};
};

// The bounding part of vertex buffers, model levels and models. The records
// are owned (allocated here) or shared with another object's (a copy); shared
// records stay alive as long as any holder.
class cssSize {
public:
    int32_t bOwnsSize = 0;
    std::shared_ptr<cssSizeRecords> pSize;
    float fRadius = 0.0f;

    // Fresh records (the radius stays).
    void vAllocSize();
    // Drops the records; every field zero.
    void vFreeSize();
    // Shares another object's records (owns flag 0).
    void vShareSize(const cssSize& other);
    // Copies the values into this object's own records; false without records of its own.
    bool bCopySizeValues(const cssSize& other);

    bool bHasSize() const { return pSize != nullptr; }
    D3DVECTOR rCentre() const { return pSize ? pSize->rCentre : D3DVECTOR{0, 0, 0}; }
    D3DVECTOR rMin() const { return pSize ? pSize->rMin : D3DVECTOR{0, 0, 0}; }
    D3DVECTOR rMax() const { return pSize ? pSize->rMax : D3DVECTOR{0, 0, 0}; }
    D3DVECTOR rEllipsoid() const { return pSize ? pSize->rEllipsoid : D3DVECTOR{0, 0, 0}; }
    D3DVECTOR rSizeVector() const { return pSize ? pSize->rSize : D3DVECTOR{0, 0, 0}; }
    // Folds a point into the box.
    void vFoldPoint(float x, float y, float z);
    // Centre = middle of the box; ellipsoid radii of the box's proportions.
    void vCentreAndEllipsoid();
    // Sets the radius and the size vector (radius, radius, radius).
    void vSetRadius(float radius);
};

class cssVTX;

// Texture-sheet animation of one buffer: each step shows the next cell of a
// sheet of total_rows rows of frames_per_row cells, read left to right, then
// top to bottom, offsetting the texture coordinates of the buffer's source.
class cssUVHandler {
public:
    cssVTX* pVTX = nullptr;                 // the buffer rewritten (the owner)
    std::shared_ptr<const cssVTX> pSource;  // its source: the base coordinates
    int32_t play = 1;
    int32_t total_rows = 1;
    int32_t total_frames = 1;
    int32_t frames_per_row = 1;
    float current_frame = 0.0f;
    int32_t iDir = 1;
    int32_t iRow = 0;
    int32_t iCol = 0;
    float fUOff = 0.0f;
    float fVOff = 0.0f;
    int32_t start_frame = 0;
    int32_t end_frame = 0;  // not saved
    float frame_rate = 1.0f;

    virtual ~cssUVHandler() = default;
    // One step (both arguments are unused); 1 when the last frame is reached or
    // the animation is not playing.
    virtual int bUpd(float timeStep = 0.0f, void* record = nullptr);
    void vSetPlay(int direction);
    int iPlay(int direction);
    // Cell of the current frame and the coordinates of the buffer from the source's.
    void vUpdUV();
    void vSave(cssStream& s) const;
    // False when the record could not be read whole (nothing changes then).
    bool bLoad(cssStream& s);
};

// The position handler: kept, never read; its update does nothing.
class cssXYZHandler {
public:
    cssVTX* pVTX = nullptr;
    const cssVTX* pSource = nullptr;
    int32_t iValue1 = 0;
    int32_t iValue2 = 0;
    virtual ~cssXYZHandler() = default;
    virtual int bUpd() { return 1; }
};

class cssVTX : public cssSize, public std::enable_shared_from_this<cssVTX> {
public:
    std::shared_ptr<const cssVTX> pSourceVTX;  // the buffer this one was deep-copied from
    int32_t bOwnsArrays = 0;
    int32_t iPrimitiveType = VTX_TRIANGLELIST;
    uint32_t uVertexFormat = VTX_FVF;
    std::vector<cssVertex> vertices;
    std::vector<uint16_t> indices;
    std::unique_ptr<cssUVHandler> pUVHandler;
    std::unique_ptr<cssXYZHandler> pXYZHandler;

    cssVTX();
    // From data: the positions multiplied by the scale, then bounds and radius.
    // Counts outside the buffer's limits give an empty buffer.
    cssVTX(int primitiveType, const cssVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
           const D3DVECTOR& scale);
    virtual ~cssVTX();
    cssVTX(const cssVTX&) = delete;
    cssVTX& operator=(const cssVTX&) = delete;

    // A copy with arrays and bounding records of its own, no handlers, and the
    // source kept as its source buffer.
    static std::shared_ptr<cssVTX> pDeepCopy(const std::shared_ptr<const cssVTX>& source);

    int iVertexCount() const { return static_cast<int>(vertices.size()); }
    int iIndexCount() const { return static_cast<int>(indices.size()); }

    virtual void vFree();
    // False (and nothing allocated) for counts outside the limits.
    virtual bool bAlloc(int vertexCount, int indexCount);
    cssUVHandler* pCreateUVHandler();
    cssUVHandler* pCreateUVAnimation(int totalFrames, int totalRows, int framesPerRow, int play, int startFrame,
                                     int endFrame, float frameRate);
    void vDeleteUVHandler();
    cssXYZHandler* pCreateXYZHandler();
    void vDeleteXYZHandler();
    // Copies into the existing arrays; false (nothing copied) when they are too small.
    virtual bool bSetData(const cssVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    virtual void vComputeBounds();
    virtual float fComputeRadius();
    void vTranslate(const D3DVECTOR& v);
    // One indexed draw on the framework's device; 0.
    int iDraw(uint32_t flags) const;

    static int32_t s_iLiveCount;

protected:
    bool bAllocArrays(int vertexCount, int indexCount, bool debugLine);
};

// The pre-lit and transformed kinds: the same buffer with another vertex
// format; freeing keeps the handlers, and vCentre moves the vertices by minus
// the centre.
class cssVTXL : public cssVTX {
public:
    cssVTXL() { uVertexFormat = VTXL_FVF; }
    void vFree() override;
    bool bAlloc(int vertexCount, int indexCount) override;
    void vCentre();
};
class cssVTXTL : public cssVTXL {
public:
    cssVTXTL() { uVertexFormat = VTXTL_FVF; }
};
