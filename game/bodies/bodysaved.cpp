#include "game/bodies/bodysaved.h"

#include <vector>

#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"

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

// The particles in use follow the trail's own fields.
void vDumpParticles(const cssParticleTrail& t, cssStream& s) {
    for (int i = 0; i < t.numParticles && i < cssParticleTrail::kMaxParticles; ++i)
        ParticleRecord().vDumpFields(t.particles[i], s, 1);
    s << "\n";
}
bool bLoadParticles(cssParticleTrail& t, cssStream& s) {
    if (t.numParticles < 0 || t.numParticles > cssParticleTrail::kMaxParticles) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: a trail of %d particles", t.numParticles);
        return false;
    }
    for (int i = 0; i < t.numParticles; ++i)
        if (!ParticleRecord().bLoadFields(t.particles[i], s, 1)) return false;
    return true;
}

const qel::RecordDescription<cssParticleTrail>& TrailRecord() {
    using qel::field;
    using T = cssParticleTrail;
    static const qel::RecordDescription<T> d = [] {
        std::vector<qel::RecordField<T>> f = {field<&T::bodySpeed>(" bodySpeed: ")};
        for (auto& p : qel::elements<&T::followPts, 4>(" followPts: ")) f.push_back(p);
        for (auto p : {field<&T::followT>(" followT: "), field<&T::followPt>(" followPt: "),
                       field<&T::followPrevPt>(" followPrevPt: "), field<&T::xAngle>(" xAngle: "),
                       field<&T::yAngle>(" yAngle: "), field<&T::zAngle>(" zAngle: "), field<&T::attack>(" attack: "),
                       field<&T::numParticles>(" numParticles: ")})
            f.push_back(p);
        qel::RecordParent<T> after;
        after.bFirst = false;
        after.dumpAfter = vDumpParticles;
        after.loadAfter = bLoadParticles;
        return qel::RecordDescription<T>(1, after, std::move(f));
    }();
    return d;
}

const qel::RecordDescription<BuildOrder>& BuildOrderRecord() {
    using qel::field;
    static const qel::RecordDescription<BuildOrder> d = [] {
        qel::RecordParent<BuildOrder> after;
        after.bFirst = false;
        after.dumpAfter = [](const BuildOrder& o, cssStream& s) { s << " " << o.rBody << "\n"; };
        after.loadAfter = [](BuildOrder& o, cssStream& s) {
            s >> o.rBody;
            return !s.bFailed();
        };
        return qel::RecordDescription<BuildOrder>(
            1, after,
            {field<&BuildOrder::fTime>(" fTime: "), field<&BuildOrder::iPlayer>(" iPlayer: "),
             field<&BuildOrder::acUnitType>(" "), field<&BuildOrder::Side>(" Side: "),
             field<&BuildOrder::fCostSpent>(" fCostSpent: "), field<&BuildOrder::iTypeToBuild>(" iTypeToBuild: ")});
    }();
    return d;
}

}  // namespace

void CUIBodyCamera::vWrite(cssStream& s) const { BodyCameraRecord().vDump(*this, s); }

bool CUIBodyCamera::bRead(cssStream& s) {
    CUIBodyCamera read = *this;
    if (!BodyCameraRecord().bLoad(read, s)) return false;
    *this = read;
    return true;
}

void cssParticleTrail::vInit(void* body) {
    *this = cssParticleTrail{};
    pBody = body;
}

void cssParticleTrail::vDumpTrail(cssStream& s) const { TrailRecord().vDump(*this, s); }

bool cssParticleTrail::bLoadTrail(cssStream& s) {
    auto read = std::make_unique<cssParticleTrail>(*this);
    if (!TrailRecord().bLoad(*read, s)) return false;
    *this = *read;
    return true;
}

void BuildOrder::vDump(cssStream& s) const { BuildOrderRecord().vDump(*this, s); }

bool BuildOrder::bLoad(cssStream& s) {
    BuildOrder read = *this;
    if (!BuildOrderRecord().bLoad(read, s)) return false;
    *this = read;
    return true;
}
