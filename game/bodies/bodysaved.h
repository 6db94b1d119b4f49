// The small records a body carries inside its save record for other parts of
// the game: the remembered camera view of the body (the interface fills and
// applies it), the trail of a "ghost" body (the effects build and draw it)
// and the entries of a carrier's build queue. The body keeps them, writes
// and reads them; what they do belongs to their owners.
#pragma once

#include <cstdint>
#include <memory>

#include "game/foundation/qelstream.h"
#include "game/foundation/reference.h"
#include "platform/math/d3dtypes.h"

class cssUnitType;
class cssWorldTransform;

// The remembered camera view of a body (mode -1: none).
struct CUIBodyCamera {
    int32_t iMode = -1;
    D3DVECTOR rOffset{0, 0, 0};
    D3DVECTOR rAngles{0, 0, 0};
    float fFOV = 0.0f;

    // The default view of a body: the mode (negative: the settings' camera
    // mode) and field of view; the view distance from the settings' camera
    // distance, the body's radius and the factor; the settings' view angles
    // (added to the body's own in modes 0 and 1; mode 0 also stands the view
    // at the body's position). Other modes than 0 to 4 keep the angles.
    void vSetFromBody(const cssWorldTransform& body, int32_t mode, float factor);
    // Version 1: "Body Camera", mode, offset, angles, field of view.
    void vWrite(cssStream& s) const;
    // False (and the record unchanged) when the stream failed.
    bool bRead(cssStream& s);
};

// The trail of glowing particles a "ghost" body leaves behind it.
struct cssParticleTrail {
    static constexpr int kMaxParticles = 256;
    struct Particle {
        float size = 0.0f;
        D3DVECTOR pos{0, 0, 0};
        D3DVECTOR speed{0, 0, 0};
        float alpha = 0.0f;
    };
    void* pBody = nullptr;  // the owning body
    D3DVECTOR bodySpeed{0, 0, 0};
    D3DVECTOR followPts[4]{};
    float followT = -1.0f;
    D3DVECTOR followPt{0, 0, 0};
    D3DVECTOR followPrevPt{0, 0, 0};
    float xAngle = 0.0f, yAngle = 0.0f, zAngle = 0.0f;
    int32_t attack = 0;
    int32_t numParticles = 0;
    Particle particles[kMaxParticles];

    // A new trail of the body: no speed, path not started, no particles.
    void vInit(void* body);
    // Version 1, every particle in use.
    void vDumpTrail(cssStream& s) const;
    // False when the stream failed or the particle count lies outside 0..256
    // (the trail is then unchanged).
    bool bLoadTrail(cssStream& s);
};

// One entry of a carrier's build queue.
struct BuildOrder {
    float fTime = 0.0f;
    int32_t iPlayer = -1;
    char acUnitType[64] = "";  // the unit type's name, found again within its category
    int32_t Side = 0;          // the unit type's category
    float fCostSpent = 0.0f;
    int32_t iTypeToBuild = 0;
    cssObjectRef rBody;  // the body under construction (type -1: none)
    // Not saved: the unit type (found again by name and category after a
    // load) and the counted hold on the body under construction (found
    // again by its reference once the whole world is loaded).
    const cssUnitType* pUnitType = nullptr;
    cssHandle<cssReference> pBuildingBody{cssHandle<cssReference>::Counted};

    BuildOrder() { rBody.iType = -1; rBody.iId = -1; }
    void vDump(cssStream& s) const;
    bool bLoad(cssStream& s);
};
