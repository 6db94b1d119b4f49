// Stand-in for the visual effects: the effect passes of the frame are named
// no-ops but for the pooled effect bodies, and the last frame's passes are
// noted by name.
#include "game/effects/effects.h"

#include <vector>

// Runs the effect passes of a world frame in a fixed order and provides simple particle bodies.
// Effects_vDrawPasses stores the camera, empties the log and calls the passes, which add their
// names to it; one of them also draws the pooled effect bodies through the stored camera. The
// second half builds particles that register themselves in static lists when made and leave them
// when destroyed. Which debris list holds a piece decides who moves it: free pieces follow their
// own motion, those held by a cluster are skipped by vUpd.
cssCamera* g_pEffectCamera = nullptr;
ParticleSystemServer* pParticleSystemServer = nullptr;
EffectsStandinLog g_EffectsStandinLog;

namespace {
// Stores the pointer and not a copy of the text, so callers must pass names that outlive the log,
// such as the literals used here.
void vTrace(const char* name) { g_EffectsStandinLog.passes.push_back(name); }
}  // namespace

void vFadeStub() {}
void UpdBoosters() {}
void UpdMechEffects() {}
void UpdMissileSparks() {}
void UpdFades() {}
bool bIsFadeActive() { return false; }
int UpdScreenStatic() { return 0; }
void TickSmokeTrails() {}
void ResetBodyEffectSlots() {}
void ResetPortalSlots() {}

void DrawEnvironmentMapPass() { vTrace("DrawEnvironmentMapPass"); }
void DrawPlayerFlagPass() { vTrace("DrawPlayerFlagPass"); }
void DrawMechEffects() { vTrace("DrawMechEffects"); }
void DrawBoosters() { vTrace("DrawBoosters"); }
void DrawBodyQuadPass() { vTrace("DrawBodyQuadPass"); }
// Takes its camera from the global, which Effects_vDrawPasses must have set. Called before the
// first frame it would hand on null.
void DrawOwnedEffectsA() {
    vTrace("DrawOwnedEffectsA");
    DrawEffectBodies(g_pEffectCamera);
}
void DrawBatchedPass() { vTrace("DrawBatchedPass"); }
void DrawFastLightBeams() { vTrace("DrawFastLightBeams"); }
void DrawFastBoosterCaps() { vTrace("DrawFastBoosterCaps"); }
void DrawFastSpotLights() { vTrace("DrawFastSpotLights"); }
void DrawFastSpotLightsPart2() { vTrace("DrawFastSpotLightsPart2"); }
void DrawFastMuzzleFlashes() { vTrace("DrawFastMuzzleFlashes"); }
void DrawFastLogos() { vTrace("DrawFastLogos"); }
void DrawPlayerRecordPass() { vTrace("DrawPlayerRecordPass"); }
void cssRepair::vDraw() { vTrace("cssRepair::vDraw"); }
void cssShock::vDrawAll() { vTrace("cssShock::vDrawAll"); }
void DrawOwnedEffectsC() { vTrace("DrawOwnedEffectsC"); }
void DrawBodyParticles() { vTrace("DrawBodyParticles"); }
void DrawParticleSystems(ParticleSystemServer*, cssScene*, cssCamera*) { vTrace("DrawParticleSystems"); }
void DrawOwnedEffectsB() { vTrace("DrawOwnedEffectsB"); }
void DrawBodyEffectSlots() { vTrace("DrawBodyEffectSlots"); }
void DrawPortalSlots() { vTrace("DrawPortalSlots"); }
void DrawParticleTrails() { vTrace("DrawParticleTrails"); }
void DrawSmokeTrails() { vTrace("DrawSmokeTrails"); }

// The render list's own passes: not effect passes of the frame.
void DrawFastAsteroids() {}
// Leaves no name in the log. Adding a trace here would put entries into it that are not part of
// the frame's pass order.
void DrawPlanets() {}
void DrawScreenFade() {}
float fGetBodyFade(cssBody*, int) { return 1.0f; }
void vDrawHighlightRings() { vTrace("vDrawHighlightRings"); }
void vDrawLensFlares() { vTrace("vDrawLensFlares"); }

// Camera and log are set before the first pass because the passes depend on both. Without the
// clear, names of earlier frames would pile up. One call leaves 26 names, from
// DrawEnvironmentMapPass to vDrawLensFlares. The owned effects run as A, C, B, not in letter
// order. The camera pointer is not reset at the end.
void Effects_vDrawPasses(cssScene* scene, cssCamera* camera) {
    g_pEffectCamera = camera;
    g_EffectsStandinLog.passes.clear();
    DrawEnvironmentMapPass();
    DrawPlayerFlagPass();
    DrawMechEffects();
    vDrawHighlightRings();
    DrawBoosters();
    DrawBodyQuadPass();
    DrawOwnedEffectsA();
    DrawBatchedPass();
    DrawFastLightBeams();
    DrawFastBoosterCaps();
    DrawFastSpotLights();
    DrawFastSpotLightsPart2();
    DrawFastMuzzleFlashes();
    DrawFastLogos();
    DrawPlayerRecordPass();
    cssRepair::vDraw();
    cssShock::vDrawAll();
    DrawOwnedEffectsC();
    DrawBodyParticles();
    DrawParticleSystems(pParticleSystemServer, scene, camera);
    DrawOwnedEffectsB();
    DrawBodyEffectSlots();
    DrawPortalSlots();
    DrawParticleTrails();
    DrawSmokeTrails();
    vDrawLensFlares();
}

// --- Single particles --------------------------------------------------------------------------------
// Until the particle systems come, a particle is a body that shows its model
// and keeps its record: it draws nothing from the game stream, never ends by
// itself, emits nothing and leaves no explosion. Free debris drifts by the
// body's own motion; the pieces an asteroid cluster holds are moved by it.

#include <algorithm>

#include "game/bodies/bodykinds.h"
#include "game/bodies/bodyhash.h"
#include "game/bodies/servers.h"
#include "game/effects/effectdefs.h"
#include "game/effects/particles.h"
#include "game/foundation/record.h"
#include "game/scene/motion/movejournal.h"

namespace {
constexpr int kParticleVersion = 1;
constexpr int kParticleDebrisVersion = 1;
// The kind of the single particles' base.
constexpr int32_t kParticleKind = 30;

// Removes by address and keeps the order of the rest. An item that is not in the list changes
// nothing, so callers need not check first.
template <class T>
void vLeave(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Gives asteroid clusters their pieces in the form of debris particles. Bodies of another type are
// ignored by the dynamic casts.
class StandinClusterMembers final : public ClusterMembers {
public:
    // The constructor files a piece as free debris, so it is moved to the front of the cluster
    // list here. Left where it was, vUpd would let it drift while the cluster also moves it. It
    // starts at the origin with no speed, no parent and owner -1.
    cssBody* pMakeMember(const cssBodyModel* model, cssUnitType* unitType) override {
        auto* piece = new cssParticleDebris(2, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), 1.0f, model, unitType, nullptr,
                                            -1);
        vLeave(cssParticleDebris::FreeDebrisList(), piece);
        cssParticleDebris::ClusterMemberList().insert(cssParticleDebris::ClusterMemberList().begin(), piece);
        return piece;
    }
    // Ends the cluster's hold and nothing more: the piece is neither deleted nor put back among
    // the free debris. From then on vUpd moves it by its own motion.
    void vReleaseMember(cssBody* member) override {
        auto* piece = dynamic_cast<cssParticleDebris*>(member);
        if (piece) vLeave(cssParticleDebris::ClusterMemberList(), piece);
    }
    void vSetMaterial(cssBody* member, float material) override {
        if (auto* piece = dynamic_cast<cssParticleDebris*>(member)) piece->fMaterial = material;
    }
    void vKeepPersistent(cssBody* member) override {
        if (auto* piece = dynamic_cast<cssParticleDebris*>(member)) piece->iInPersistentList = 1;
    }
    // The first Special definition; null while that table is empty.
    cssObject* pDustCloudObject() override { return SpecialObjects[0]; }
};
}  // namespace

ClusterMembers& Effects_rClusterMembers() {
    static StandinClusterMembers members;
    return members;
}

// The list is built on first use, so particles do not depend on the order in which globals are set
// up. It holds plain pointers, newest first.
std::vector<cssParticle*>& cssParticle::ParticleList() {
    static std::vector<cssParticle*> list;
    return list;
}

std::vector<cssParticleDebris*>& cssParticleDebris::FreeDebrisList() {
    static std::vector<cssParticleDebris*> list;
    return list;
}

std::vector<cssParticleDebris*>& cssParticleDebris::ClusterMemberList() {
    static std::vector<cssParticleDebris*> list;
    return list;
}

// The unnamed float, the size, is not used. With a living parent the position is an offset: parent
// at (10, 0, 0) and position (1, 2, 0) give (11, 2, 0), and the offset is kept in rPosOffset.
// Without a parent, or with a destroyed one, the position is taken as it is.
cssParticle::cssParticle(int kind, const D3DVECTOR& position, const D3DVECTOR& velocity, float,
                         const cssBodyModel* model, cssUnitType* unitType, cssBody* parent, int owner)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    iTransformType = kParticleKind;
    IsCollidable = 0;
    vResetContacts();
    vSetDisplayed(1);
    iKind = kind;
    iEmitChance = 0x8000;
    rTranslationSpeed = velocity;
    D3DVECTOR at = position;
    if (parent && !parent->bDestroyed) {
        rPosOffset = position;
        at = parent->TranslationVector + position;
    }
    vSetPosition(*this, at);
    // Old and current position start out equal, so the new particle shows no movement before its
    // first step.
    rPositionOld = at;
    vUpdTranslationMatrix();
    ParticleList().insert(ParticleList().begin(), this);
}

cssParticle::~cssParticle() { vLeave(ParticleList(), this); }

// Saving and loading share this description, so both follow the same field order. Changing the
// list or its order changes the stored form.
const qel::RecordDescription<cssParticle>& cssParticle::Record() {
    using P = cssParticle;
    static const qel::RecordDescription<P> record(
        kParticleVersion, heldBaseRecord<P, cssBody>(),
        {qel::field<&P::iKind>("", qel::kRecordEndsLine), qel::field<&P::iTTL>("", qel::kRecordEndsLine),
         qel::field<&P::iEmitChance>("", qel::kRecordEndsLine), qel::field<&P::iSpareKindValue>("", qel::kRecordEndsLine),
         qel::field<&P::bFullMotion>("", qel::kRecordEndsLine), qel::field<&P::rPosOffset>("", qel::kRecordEndsLine)});
    return record;
}

void cssParticle::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssParticle::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

// The base constructor has already set its own transform type and switched collision off; both are
// overridden here, and the contacts are reset again after the change. A piece ends up in the
// particle list and in the free debris list.
cssParticleDebris::cssParticleDebris(int kind, const D3DVECTOR& position, const D3DVECTOR& velocity, float size,
                                     const cssBodyModel* model, cssUnitType* unitType, cssBody* parent, int owner)
    : cssParticle(kind, position, velocity, size, model, unitType, parent, owner) {
    iTransformType = TRANSFORMTYPE_PARTICLE_DEBRIS;
    bIsAccelerated = 0;
    bIsBreaked = 0;
    IsCollidable = 1;
    vResetContacts();
    if (parent) rEmitVelocity = parent->rTranslationSpeed;
    vUpdWorldMatrix();
    FreeDebrisList().insert(FreeDebrisList().begin(), this);
}

// The piece may be in either debris list, so both are cleared. The base destructor then takes it
// out of the particle list.
cssParticleDebris::~cssParticleDebris() {
    vLeave(FreeDebrisList(), this);
    vLeave(ClusterMemberList(), this);
}

void cssParticleDebris::vUpd(float dt, D3DMATRIX* frame) {
    if (bDestroyed) return;
    const auto& held = ClusterMemberList();
    // A held piece gets no step of its own, since its cluster places it.
    if (std::find(held.begin(), held.end(), this) != held.end()) return;
    cssBody::vUpd(dt, frame);
    vUpdWorldMatrix();
}

namespace {
using PD = cssParticleDebris;
// The cssParticle part comes first, and that in turn begins with the cssBody part, so a change in
// either base also changes the stored form of debris.
const qel::RecordDescription<PD>& ParticleDebrisRecord() {
    static const qel::RecordDescription<PD> record(
        kParticleDebrisVersion, qel::partParent<PD, cssParticle>(&cssParticle::Record),
        {qel::field<&PD::rEmitVelocity, PD>("", qel::kRecordEndsLine), qel::field<&PD::rSpin>("", qel::kRecordEndsLine),
         qel::field<&PD::iPuffsLeft>("", qel::kRecordEndsLine), qel::field<&PD::iCountdown>("", qel::kRecordEndsLine),
         qel::field<&PD::iInPersistentList>("", qel::kRecordEndsLine),
         qel::element<&PD::aiSpare, 0>("", qel::kRecordEndsLine), qel::element<&PD::aiSpare, 1>("", qel::kRecordEndsLine),
         qel::field<&PD::fMaterial>("", qel::kRecordEndsLine), qel::field<&PD::fHitPoints>("", qel::kRecordEndsLine),
         qel::field<&PD::iSourceWord>("", qel::kRecordEndsLine)});
    return record;
}
}  // namespace

void cssParticleDebris::vDump(cssStream& s) { ParticleDebrisRecord().vDump(*this, s); }

void cssParticleDebris::vLoad(cssStream& s) {
    if (!ParticleDebrisRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // The flag is part of the record, but its loaded value is dropped: a piece saved with 1 comes
    // back with 0 until vKeepPersistent sets it again.
    iInPersistentList = 0;
}

// Adds kind, material and hit points to the body's own state. Other recorded fields, such as
// iCountdown and iPuffsLeft, are not added here.
void cssParticleDebris::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(iKind);
    h.vFloat(fMaterial);
    h.vFloat(fHitPoints);
}
