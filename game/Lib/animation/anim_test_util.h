// Fixtures of the animation library's tests: a temporary data folder, text
// files, writer-made ".ANI" files and part-name lists. Only the tests include
// this header.
#pragma once

#include "game/Lib/animation/Anim.h"
#include "game/Lib/animation/Motion.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace animtest {

// A fresh folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/qel_anim_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const {
        std::string p = file(name);
        EXPECT_TRUE(qel::fs::writeFileAtomic(p, text));
        return p;
    }

private:
    std::string path_;
};

struct RotKey {
    float t, w, x, y, z;
};
struct TransKey {
    float t, x, y, z;
};
struct TrackSpec {
    std::string name;
    std::vector<RotKey> rot;
    std::vector<TransKey> trans;
};

// An animation in memory with the given tracks (in order).
inline AnimatedFrames* MakeFrames(int frames, const std::vector<TrackSpec>& tracks) {
    auto* f = new AnimatedFrames;
    f->iFrameCount = frames;
    for (const TrackSpec& spec : tracks) {
        AnimationKeys* k = new AnimationKeys(frames);
        k->pName = GlobalNameManager.pAddName(spec.name.c_str());
        for (const RotKey& r : spec.rot) {
            cssQuaternion q(r.w, r.x, r.y, r.z);
            k = k->pAddRotationKey(r.t, &q);
        }
        for (const TransKey& t : spec.trans) {
            D3DVECTOR v(t.x, t.y, t.z);
            k = k->pAddTranslationKey(t.t, &v);
        }
        f->vAddTrack(k);
    }
    return f;
}

// Writes an animation file with the game's writer.
inline std::string WriteAni(const TempFolder& dir, const std::string& name, int frames,
                            const std::vector<TrackSpec>& tracks) {
    AnimatedFrames* f = MakeFrames(frames, tracks);
    std::string path = dir.file(name);
    std::string error;
    EXPECT_TRUE(f->bSave(path.c_str(), &error)) << error;
    f->vRelease();
    return path;
}

// Interned part names, released with the list.
class PartNames {
public:
    explicit PartNames(std::initializer_list<const char*> names) {
        for (const char* n : names) list.vAppend(const_cast<char*>(GlobalNameManager.pAddName(n)));
    }
    ~PartNames() {
        for (int i = 0; i < list.n; ++i) GlobalNameManager.vReleaseName(static_cast<const char*>(list.items[i]));
    }
    const char* operator[](int i) const { return static_cast<const char*>(list.items[i]); }
    PointerArray list;
};

// Rotation about an axis by an angle in radians, as a quaternion.
inline cssQuaternion AxisAngle(float x, float y, float z, float radians) {
    const float s = std::sin(radians / 2.0f);
    return cssQuaternion(std::cos(radians / 2.0f), x * s, y * s, z * s);
}

}  // namespace animtest
