// Fuzz target: the ".ANI" animation file reader.
#include "game/Lib/animation/Anim.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* frames = new AnimatedFrames;
    std::string error;
    if (frames->bLoadFromMemory(data, size, "fuzz.ANI", &error)) {
        // Evaluate every track across the cycle and write the file back.
        for (int i = 0; i < frames->nTracks; ++i) {
            cssQuaternion q;
            D3DVECTOR v;
            // A fixed number of times spread over the cycle and a frame each
            // side: stepping a float by a constant never ends once the cycle
            // is long enough for the step to round away.
            const double span = static_cast<double>(frames->iFrameCount) + 2.0;
            for (int step = 0; step <= 40; ++step)
                EvaluateAnimationKeys(frames->ppTracks[i], static_cast<float>(-1.0 + span * step / 40.0), &q, &v, 1);
            int n;
            MorphVertex* morph;
            frames->ppTracks[i]->vGetMorphingAt(1.5f, n, morph);
            delete[] morph;
        }
        std::string bytes;
        frames->bSaveToMemory(bytes);
    }
    frames->vRelease();
    return 0;
}

namespace {
void PutInt(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}
}  // namespace

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // A written animation: a root track with translations, an arm with
    // rotations and a morphing part.
    const char* root = GlobalNameManager.pAddName("");
    const char* arm = GlobalNameManager.pAddName("ARM");
    const char* face = GlobalNameManager.pAddName("FACE");
    auto* frames = new AnimatedFrames;
    frames->iFrameCount = 20;
    AnimationKeys* t0 = new AnimationKeys(20);
    t0->pName = root;
    for (int k = 0; k < 3; ++k) {
        D3DVECTOR v(1.0f * k, 2.0f, 0.5f * k);
        t0 = t0->pAddTranslationKey(6.0f * k, &v);
    }
    AnimationKeys* t1 = new AnimationKeys(20);
    t1->pName = arm;
    cssQuaternion a(1, 0, 0, 0), b(0.7071f, 0.7071f, 0, 0);
    t1 = t1->pAddRotationKey(0.0f, &a);
    t1 = t1->pAddRotationKey(10.0f, &b);
    AnimationKeys* t2 = new AnimationKeys(20);
    t2->pName = face;
    t2 = t2->pAddMorphingKey(0.0f, 2, new MorphVertex[2]{{0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 1, 0}});
    t2 = t2->pAddMorphingKey(5.0f, 2, new MorphVertex[2]{{0, 1, 0, 0, 1, 0, 0, 0}, {1, 1, 0, 0, 1, 0, 1, 0}});
    frames->vAddTrack(t0);
    frames->vAddTrack(t1);
    frames->vAddTrack(t2);
    std::string bytes;
    frames->bSaveToMemory(bytes);
    frames->vRelease();
    seeds.emplace_back(bytes.begin(), bytes.end());
    // Hand-made headers: negative and oversized counts.
    std::vector<uint8_t> bad;
    PutInt(bad, 20);
    PutInt(bad, -1);
    seeds.push_back(bad);
    bad.clear();
    PutInt(bad, 20);
    PutInt(bad, 1);
    bad.resize(bad.size() + 256, 'A');
    PutInt(bad, 0x7FFFFFFF);
    PutInt(bad, 0);
    PutInt(bad, 0);
    seeds.push_back(bad);
    // The written animation with frame counts from 2^26 up (the harness once
    // looped for ever on them).
    for (int32_t count : {1 << 26, 0x7FFFFFFF}) {
        std::vector<uint8_t> big(bytes.begin(), bytes.end());
        for (int i = 0; i < 4 && big.size() >= 4; ++i) big[static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
        seeds.push_back(big);
    }
}
