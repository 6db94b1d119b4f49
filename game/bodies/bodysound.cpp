// The sound manager's view of the bodies (hum and radio chatter).
#include <cstring>
#include <vector>

#include "game/bodies/body.h"

namespace {
// The entries point into the bodies and own nothing, so a body must be taken out through
// vForgetSoundEntry before it is freed.
std::vector<SoundBody*>& FedList() {
    static std::vector<SoundBody*> list;
    return list;
}
// The fed list as the sound code hears it.
SoundBodiesOf& FedBodies() {
    static SoundBodiesOf heard(FedList());
    return heard;
}
}  // namespace

void Bodies_vFeedSound() {
    std::vector<SoundBody*>& list = FedList();
    list.clear();
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms()) {
        // Updated in place; members not written here, such as the hum, keep their values.
        SoundBody& s = t->soundView;
        s.iTransformType = t->iTransformType;
        s.bDestroyed = t->bDestroyed != 0;
        s.iDetection = static_cast<int32_t>(t->iFogowar);
        s.fRadiusMax = t->fRadiusMax;
        s.vPosition = t->TranslationVector;
        s.vVelocity = t->rTranslationSpeed;
        // The third state flag: a body that is not drawn makes no sound.
        const cssBody* body = t->pBodyOrNull();
        s.aiStateFlags[2] = body ? (body->iDisplayFlag != 0 ? 1 : 0) : 1;
        const D3DMATRIX& w = t->WorldMatrix;
        const float m[4][4] = {{w._11, w._12, w._13, w._14}, {w._21, w._22, w._23, w._24},
                               {w._31, w._32, w._33, w._34}, {w._41, w._42, w._43, w._44}};
        std::memcpy(s.mWorld.m, m, sizeof m);
        // Taken before the push, so it is the index this body's entry is about to get.
        t->iSoundEntry = static_cast<int32_t>(list.size());
        list.push_back(&s);
    }
    qel::Installed<SoundBodies>::install(&FedBodies());
}

void Bodies_vStopFeedingSound() {
    // Another installed source is left in place.
    if (&qel::Installed<SoundBodies>::get() == &FedBodies()) qel::Installed<SoundBodies>::install(nullptr);
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms()) t->iSoundEntry = -1;
    FedList().clear();
}

void vForgetSoundEntry(cssBodyTransform* body) {
    std::vector<SoundBody*>& list = FedList();
    const int32_t i = body->iSoundEntry;
    // The index may be out of date, so the entry must also still point to this body. It is nulled
    // rather than erased to keep the other indices valid: dropping B from A, B, C leaves C at 2.
    if (i >= 0 && static_cast<size_t>(i) < list.size() && list[static_cast<size_t>(i)] == &body->soundView)
        list[static_cast<size_t>(i)] = nullptr;
    body->iSoundEntry = -1;
}
