// Circular motion about a reference object. An orbit is a world transform of
// its own: its translation is the radius along local z, its rotation lays
// the orbit plane and turns the radius about the reference, its rotation
// speed is the rate of turning. The offset of the orbiting body from its
// reference is always the radius times the third row of the rotation.
//
// The orbit command keeps one as the moving frame of its body; everything
// else builds a short-lived template with the setters and hands it to
// vInitOrbit, which copies it and fits it to the body's present position.
#pragma once

#include <cstdint>

#include "game/scene/motion/worldtransform.h"

namespace qel {
template <class T>
class RecordDescription;
}

class cssOrbit : public cssWorldTransform {
public:
    float fPlaneAngX = 0.0f;  // tilt of the orbit plane about X
    float fPlaneAngY = 0.0f;  // turn of the orbit plane about Y
    int32_t bHasPos;          // 0: vInitOrbit measures the radius from the body
    int32_t bFace;            // handed to the orbit command's facing part
    int32_t bCreatePos = 0;   // build the frame from the plane angles, not the body's position
    int32_t bCreateRefPos = 1;          // with bCreatePos: put the body on its orbit point
    int32_t bCreateRefRelativePos = 1;  // the orbit point is taken in the reference's frame
    float fTurnToDo;          // full turns to make; negative: never done
    float fTurnDone = 0.0f;
    float fTurnInc = 0.0f;    // turns added per step

    // (has position, face, turns to do); the two trailing values are ignored.
    explicit cssOrbit(int32_t hasPos = 1, int32_t face = 0, float turnToDo = -1.0f, int32_t = 0, int32_t = 0);
    ~cssOrbit() override;

    // The radius: the translation is (0, 0, d).
    void vSetDistance(float d);
    float fGetDistance() const { return TranslationVector.z; }
    // Angles, each wrapped once into [0, 2 pi); the matrix is not rebuilt.
    void vSetAngles(float x, float y, float z);
    void vGetAngles(D3DVECTOR* out) const { *out = RotationVector; }
    // The turning rate; fTurnInc becomes its largest component over 2 pi.
    void vSetAngularSpeed(float wx, float wy, float wz);
    void vGetAngularSpeed(D3DVECTOR* out) const { *out = rRotationSpeed; }

    // Takes over the template (which may be this orbit) and fits the orbit
    // to the body about the reference. Without a reference only the turning stops.
    void vInitOrbit(const cssOrbit* tmpl, cssWorldTransform* body, cssWorldTransform* reference);
    // One step: turns the frame, counts the turn and writes the offset of the
    // orbit point from the reference (in the orbit's axes) to `out`.
    void vAdvance(D3DVECTOR* out, float dt);
    // The complete turn count is reached (never while fTurnToDo is negative).
    bool bTurnsDone() const { return fTurnToDo >= 0.0f && fTurnToDo <= fTurnDone; }
    // The offset of the orbit point from the reference without a step.
    D3DVECTOR rOffset() const;
    // The offset vAdvance would write, measured on a copy: the orbit itself
    // neither turns nor counts the step.
    D3DVECTOR rOffsetAfterStep(float dt) const;

    // " 1", the ten orbit values, then the world transform record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    // That record's description (a command holding an orbit saves it as a part).
    static const qel::RecordDescription<cssOrbit>& Record();

protected:
    // An orbit of its own takes over a template's shared transform values;
    // the orbit inside a command keeps its command's.
    virtual bool bOwnsTransformBase() const { return true; }
    // The orbit's own values of another orbit (the ten fields and the world
    // transform's parts), keeping the shared transform base when `withBase` is false.
    void vTakeOver(const cssOrbit& tmpl, bool withBase);
};
