// The argument of one target slot of a mission, order or command: a world
// object, a plain number, two 16-bit numbers, a pair of floats, a point, a
// list of objects, a template orbit or marker path, a previous mission, a
// command or a kept view of the player camera. Every slot says what it
// holds; nothing travels as a number disguised as a pointer or a pointer
// disguised as a number.
//
// An argument lives only while a mission is given and planned: it points to
// what its caller holds (the list, the template, the object) and takes no
// reference. The commands that keep an object take their own counted
// reference while they are built; targets are never saved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/scene/motion/worldtransform.h"

class cssMission;
class cssCommand;
class cssOrbit;
class stcFollow;
struct CUICameraShot;

class cssTargetArg {
public:
    enum Kind : int32_t {
        ARG_NONE = 0,
        ARG_OBJECT,
        ARG_INT,
        ARG_PAIR16,
        ARG_FLOATS,
        ARG_POINT,
        ARG_OBJECTS,
        ARG_ORBIT,
        ARG_PATH,
        ARG_MISSION,
        ARG_COMMAND,
        ARG_CAMERA_SHOT,
    };

    // An empty slot.
    cssTargetArg() = default;
    // An object (an empty slot for null). Implicit: most slots hold objects.
    cssTargetArg(cssWorldTransform* object) : m_Kind(object ? ARG_OBJECT : ARG_NONE), m_pObject(object) {}

    static cssTargetArg Int(int32_t value) {
        cssTargetArg a;
        a.m_Kind = ARG_INT;
        a.m_iValue = value;
        return a;
    }
    // Two 16-bit numbers: high (the upper half of the word) and low.
    static cssTargetArg Pair16(int32_t high, int32_t low) {
        cssTargetArg a;
        a.m_Kind = ARG_PAIR16;
        a.m_iValue = static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xffffu));
        return a;
    }
    static cssTargetArg Floats(float first, float second) {
        cssTargetArg a;
        a.m_Kind = ARG_FLOATS;
        a.m_afValue[0] = first;
        a.m_afValue[1] = second;
        return a;
    }
    static cssTargetArg Point(const D3DVECTOR& point) {
        cssTargetArg a;
        a.m_Kind = ARG_POINT;
        a.m_rPoint = point;
        return a;
    }
    // A list of count objects (the caller keeps it while the mission is given).
    static cssTargetArg Objects(cssWorldTransform* const* objects, size_t count) {
        cssTargetArg a;
        a.m_Kind = ARG_OBJECTS;
        a.m_ppObjects = count ? objects : nullptr;
        a.m_iValue = static_cast<int32_t>(count);
        return a;
    }
    static cssTargetArg Orbit(const cssOrbit* orbit) {
        cssTargetArg a;
        a.m_Kind = orbit ? ARG_ORBIT : ARG_NONE;
        a.m_pOrbit = orbit;
        return a;
    }
    static cssTargetArg Path(const stcFollow* path) {
        cssTargetArg a;
        a.m_Kind = path ? ARG_PATH : ARG_NONE;
        a.m_pPath = path;
        return a;
    }
    static cssTargetArg Mission(cssMission* mission) {
        cssTargetArg a;
        a.m_Kind = mission ? ARG_MISSION : ARG_NONE;
        a.m_pMission = mission;
        return a;
    }
    static cssTargetArg Command(cssCommand* command) {
        cssTargetArg a;
        a.m_Kind = command ? ARG_COMMAND : ARG_NONE;
        a.m_pCommand = command;
        return a;
    }

    // A kept view of the player camera (the glide of a camera set goes to it).
    static cssTargetArg CameraShot(const CUICameraShot* shot) {
        cssTargetArg a;
        a.m_Kind = shot ? ARG_CAMERA_SHOT : ARG_NONE;
        a.m_pShot = shot;
        return a;
    }

    Kind eKind() const { return m_Kind; }
    bool bEmpty() const { return m_Kind == ARG_NONE; }

    // The object; null when the slot holds anything else.
    cssWorldTransform* pObject() const { return m_Kind == ARG_OBJECT ? m_pObject : nullptr; }
    // The number of an Int or the whole word of a Pair16; the fallback otherwise.
    int32_t iValue(int32_t fallback = 0) const {
        return m_Kind == ARG_INT || m_Kind == ARG_PAIR16 ? m_iValue : fallback;
    }
    // The upper and lower 16 bits of an Int or a Pair16 (0 otherwise).
    int32_t iHigh16() const { return static_cast<int32_t>(static_cast<uint32_t>(iValue()) >> 16); }
    int32_t iLow16() const { return static_cast<int32_t>(static_cast<int16_t>(iValue() & 0xffff)); }
    // The float pair; null when the slot holds anything else.
    const float* pFloats() const { return m_Kind == ARG_FLOATS ? m_afValue : nullptr; }
    const D3DVECTOR* pPoint() const { return m_Kind == ARG_POINT ? &m_rPoint : nullptr; }
    int iObjectCount() const { return m_Kind == ARG_OBJECTS ? m_iValue : 0; }
    cssWorldTransform* pObjectAt(int i) const {
        return m_Kind == ARG_OBJECTS && i >= 0 && i < m_iValue ? m_ppObjects[i] : nullptr;
    }
    const cssOrbit* pOrbit() const { return m_Kind == ARG_ORBIT ? m_pOrbit : nullptr; }
    const stcFollow* pPath() const { return m_Kind == ARG_PATH ? m_pPath : nullptr; }
    cssMission* pMission() const { return m_Kind == ARG_MISSION ? m_pMission : nullptr; }
    cssCommand* pCommand() const { return m_Kind == ARG_COMMAND ? m_pCommand : nullptr; }
    const CUICameraShot* pCameraShot() const { return m_Kind == ARG_CAMERA_SHOT ? m_pShot : nullptr; }

private:
    Kind m_Kind = ARG_NONE;
    int32_t m_iValue = 0;
    float m_afValue[2] = {0.0f, 0.0f};
    D3DVECTOR m_rPoint{0.0f, 0.0f, 0.0f};
    union {
        cssWorldTransform* m_pObject = nullptr;
        cssWorldTransform* const* m_ppObjects;
        const cssOrbit* m_pOrbit;
        const stcFollow* m_pPath;
        cssMission* m_pMission;
        cssCommand* m_pCommand;
        const CUICameraShot* m_pShot;
    };
};
