/*
 * Turns three small records to and from the save stream: a body's camera view, its particle trail
 * and a build order. Each has a description, built once at first use, that names its fields with
 * their labels, and the one description serves both writing and reading. Loading works on a copy
 * of the record and assigns it back after the read succeeded, so a failed load leaves the record
 * as it was. The camera view can also be computed from a body and the scene settings.
 */
#include "game/bodies/bodysaved.h"

#include <algorithm>
#include <vector>

#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/scene/motion/worldtransform.h"

namespace {

const qel::RecordDescription<CUIBodyCamera>& BodyCameraRecord() {
    using qel::field;
    static const qel::RecordDescription<CUIBodyCamera> d(
        1, {field<&CUIBodyCamera::iMode>("\n Body Camera: \n"), field<&CUIBodyCamera::rOffset>(" "),
            field<&CUIBodyCamera::rAngles>(" "), field<&CUIBodyCamera::fFOV>(" ", qel::kRecordEndsLine)});
    return d;
}

using Particle = cssParticleTrail::Particle;

const qel::RecordDescription<Particle>& ParticleRecord() {
    using qel::field;
    static const qel::RecordDescription<Particle> d(
        1, {field<&Particle::size>(" size: "), field<&Particle::pos>(" pos: "), field<&Particle::speed>(" speed: "),
            field<&Particle::alpha>(" alpha: ")});
    return d;
}

// The count of the particles in use, then each of them, end the record.
constexpr const char* kParticleCountLabel = " numParticles: ";

void vDumpParticles(const cssParticleTrail& t, cssStream& s) {
    s << kParticleCountLabel << t.numParticles;
    for (int i = 0; i < t.numParticles && i < cssParticleTrail::kMaxParticles; ++i)
        ParticleRecord().vDumpFields(t.particles[i], s, 1);
    s << "\n";
}

// Reads into the separate vector and leaves the trail alone; vTakeParticles is what moves the
// result into it.
bool bReadParticles(const cssParticleTrail& t, cssStream& s, int, std::vector<Particle>& particles) {
    int32_t count = 0;
    if (!qel::bReadRecordLabel(s, kParticleCountLabel)) return false;
    s >> count;
    // Tested before the count is used: a failed read that left the count at 0 would otherwise pass
    // the range check as an empty trail.
    if (s.bFailed()) {
        qel::vNoteFailedField(s, kParticleCountLabel);
        return false;
    }
    // 0 and 256 are both accepted, -1 and 257 are refused. The bound must hold before the next
    // step, which reads that many entries from the fixed array.
    if (count < 0 || count > cssParticleTrail::kMaxParticles) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: a trail of %d particles", count);
        return false;
    }
    particles.assign(t.particles, t.particles + count);
    for (Particle& p : particles)
        if (!ParticleRecord().bLoadFields(p, s, 1)) return false;
    return true;
}

void vTakeParticles(cssParticleTrail& t, std::vector<Particle>& particles) {
    // The reader has already limited the size to kMaxParticles, so the copy fits the array.
    // Entries past the new count keep their old contents.
    t.numParticles = static_cast<int32_t>(particles.size());
    std::copy(particles.begin(), particles.end(), t.particles);
}

const qel::RecordDescription<cssParticleTrail>& TrailRecord() {
    using qel::field;
    using T = cssParticleTrail;
    static const qel::RecordDescription<T> d = [] {
        std::vector<qel::RecordField<T>> f = {field<&T::bodySpeed>(" bodySpeed: ")};
        for (auto& p : qel::elements<&T::followPts, 4>(" followPts: ")) f.push_back(p);
        for (auto p : {field<&T::followT>(" followT: "), field<&T::followPt>(" followPt: "),
                       field<&T::followPrevPt>(" followPrevPt: "), field<&T::xAngle>(" xAngle: "),
                       field<&T::yAngle>(" yAngle: "), field<&T::zAngle>(" zAngle: "), field<&T::attack>(" attack: ")})
            f.push_back(p);
        // The particles go last because their number varies; one held value covers the count and
        // the entries, with its own write, read and take functions.
        f.push_back(qel::held<T, std::vector<Particle>>(&vDumpParticles, &bReadParticles, &vTakeParticles));
        return qel::RecordDescription<T>(1, std::move(f));
    }();
    return d;
}

const qel::RecordDescription<BuildOrder>& BuildOrderRecord() {
    using qel::field;
    // The body under construction ends the record on a line of its own.
    static const qel::RecordDescription<BuildOrder> d(
        1, {field<&BuildOrder::fTime>(" fTime: "), field<&BuildOrder::iPlayer>(" iPlayer: "),
            field<&BuildOrder::acUnitType>(" "), field<&BuildOrder::Side>(" Side: "),
            field<&BuildOrder::fCostSpent>(" fCostSpent: "), field<&BuildOrder::iTypeToBuild>(" iTypeToBuild: "),
            field<&BuildOrder::rBody>(" ", qel::kRecordEndsLine)});
    return d;
}

}  // namespace

namespace {
// One turn added to or taken from an angle sum that left [0, 2 pi).
float fWrapViewAngle(float a) {
    // A single turn suffices for sums from -2 pi up to, but not including, 4 pi. For example 6.0 +
    // 1.0 = 7.0 becomes about 0.717, and -0.5 becomes about 5.783.
    constexpr float kTurn = 6.2831855f;
    if (a < 0.0f) return a + kTurn;
    if (a >= kTurn) return a - kTurn;
    return a;
}
}  // namespace

void CUIBodyCamera::vSetFromBody(const cssWorldTransform& body, int32_t mode, float factor) {
    // Resolved first, so that the stored mode and the switch below both see the settings' mode.
    if (mode < 0) mode = g_SceneConfig.cam_mode;
    iMode = mode;
    fFOV = g_SceneConfig.field_of_vision;
    // Negative z places the view behind its target. A camera distance of 1, a radius of 10 and a
    // factor of 2 give an offset of (0, 0, -100).
    rOffset = D3DVECTOR(0.0f, 0.0f, -(g_SceneConfig.cam_dis * body.fRadiusMax * factor * 5.0f));
    const D3DVECTOR view(g_SceneConfig.cam_pitch, g_SceneConfig.cam_yaw, g_SceneConfig.cam_roll);
    const auto turned = [&view](const D3DVECTOR& own) {
        return D3DVECTOR(fWrapViewAngle(own.x + view.x), fWrapViewAngle(own.y + view.y),
                         fWrapViewAngle(own.z + view.z));
    };
    switch (mode) {
        case 0:
            rAngles = turned(body.RotationVector);
            // Added to the distance set above, not replacing it: a body at (100, 0, 50) turns (0,
            // 0, -100) into (100, 0, -50).
            rOffset += body.TranslationVector;
            break;
        case 1: rAngles = turned(body.RotationVector); break;
        case 2:
        case 3:
        // A zero rotation leaves the settings' angles by themselves, still wrapped like the
        // others.
        case 4: rAngles = turned(D3DVECTOR(0.0f, 0.0f, 0.0f)); break;
        // The mode, offset and field of view have been replaced by now even though the angles
        // stay.
        default: break;
    }
}

void CUIBodyCamera::vWrite(cssStream& s) const { BodyCameraRecord().vDump(*this, s); }

bool CUIBodyCamera::bRead(cssStream& s) {
    CUIBodyCamera read = *this;
    if (!BodyCameraRecord().bLoad(read, s)) return false;
    *this = read;
    return true;
}

void cssParticleTrail::vInit(void* body) {
    *this = cssParticleTrail{};
    // Set after the reset, which clears the owner along with everything else.
    pBody = body;
}

void cssParticleTrail::vDumpTrail(cssStream& s) const { TrailRecord().vDump(*this, s); }

bool cssParticleTrail::bLoadTrail(cssStream& s) {
    // The copy lives on the heap because it carries all 256 particles, about 8 KB. Starting from
    // the current trail keeps pBody, which is not in the record, through the assignment below.
    auto read = std::make_unique<cssParticleTrail>(*this);
    if (!TrailRecord().bLoad(*read, s)) return false;
    *this = *read;
    return true;
}

void BuildOrder::vDump(cssStream& s) const { BuildOrderRecord().vDump(*this, s); }

bool BuildOrder::bLoad(cssStream& s) {
    // Copying first carries pUnitType and pBuildingBody over unchanged, as the record does not
    // hold them. After a load they still show the old values until they are looked up again.
    BuildOrder read = *this;
    if (!BuildOrderRecord().bLoad(read, s)) return false;
    *this = read;
    return true;
}
