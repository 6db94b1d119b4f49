// The transform base shared (virtually) by every part of a moving object, and
// the free matrix functions of the chain.
#pragma once

#include <cstdint>

#include "game/foundation/reference.h"
#include "game/foundation/qelstream.h"
#include "platform/math/d3dtypes.h"

namespace qel {
struct RecordRead;
}

class cssTransform : public cssReference {
public:
    int32_t iListLevel = -1;
    // The last walk of the world body list that handed this body over: a
    // body re-linked ahead of a walk is not handed over twice in it.
    uint32_t uListWalk = 0;
    int32_t bIsAccelerated;
    int32_t bIsBreaked;
    float fMass = 1.0f;
    D3DVECTOR rRadius{0.5773503f, 0.5773503f, 0.5773503f};
    float fRadiusMax = 1.0f;

    // Reads the acceleration and braking defaults from g_SceneConfig.
    cssTransform();
    ~cssTransform() override = default;

    virtual D3DMATRIX* pGetMatrix() = 0;
    // One update; dt and frame (null: identity) are accepted, the step is per update.
    virtual void vUpdate(float dt, D3DMATRIX* frame) = 0;
    virtual void vStop() = 0;
    virtual void vUpdMatrix() = 0;

    // out := in x M with the perspective divide (M = pGetMatrix()).
    virtual D3DVECTOR* vTransformPoint(D3DVECTOR* out, const D3DVECTOR* in);
    virtual void vTransformPointInPlace(D3DVECTOR* p);
    // out := in x M^-1 (affine inverse).
    virtual D3DVECTOR* vInverseTransformPoint(D3DVECTOR* out, const D3DVECTOR* in);
    virtual void vInverseTransformPointInPlace(D3DVECTOR* p);
    // matrix := matrix x M, and matrix := M x matrix.
    virtual void vPostMultiply(D3DMATRIX* m);
    virtual void vPreMultiply(D3DMATRIX* m);

    // Save record (version 1, labelled values; labels only in the text form).
    // Loading keeps the current values of whatever the stream fails to give;
    // the caller checks s.bFailed() and refuses the file.
    virtual void vDump(cssStream& s);
    virtual void vLoad(cssStream& s);
    // The record read whole into `out` (the object unchanged; false when the
    // stream failed), then taken. A whole transform reads all its parts
    // before it takes any.
    bool bReadTransform(cssStream& s, qel::RecordRead& out);
    void vTakeTransform(const qel::RecordRead& read);
    // The speed and acceleration limits of the translation and rotation
    // records and the radius of this record are saved, but a load keeps the
    // object's own (its unit type's limits, the radius its scale gives). An
    // object for which they are state of its own, built up while it ran,
    // answers true and takes the saved ones back.
    virtual bool bKeepsSavedDerivedValues() const { return false; }
};

// matrix := R x matrix, R the Direct3D rotation about that axis.
void MatrixRotateX(D3DMATRIX* m, float angle);
void MatrixRotateY(D3DMATRIX* m, float angle);
void MatrixRotateZ(D3DMATRIX* m, float angle);

// Euler-angle order codes used by the chain.
constexpr int EULER_XYZ_R = 21;  // X-Y-Z, rotating frame
constexpr int EULER_YXZ_R = 17;  // Y-X-Z, rotating frame
constexpr int EULER_YXZ_S = 12;  // Y-X-Z, static frame
// out := (angle about X, angle about Y, angle about Z) of the 3x3 part of m,
// each wrapped once into [0, 2 pi).
D3DVECTOR* EulerFromMatrix(D3DVECTOR* out, const D3DMATRIX* m, int order);
