// Keyframe tracks of one character part: rotation keys, translation keys
// (with a loop translation and a list of impulses) and morph keys.
//
// Eight track classes, one per combination of the three kinds of keys, share
// the AnimationKeys interface. An object only holds the kinds of keys it was
// given: adding a key of a kind it lacks returns a NEW object of the class that
// has that kind as well (content copied over) and releases the old one, so
// every holder must replace its pointer by the result of the add operations.
// Keys of each kind stay sorted by time, one key per time.
#pragma once

#include "game/Lib/animation/NameMgr.h"
#include "game/foundation/quaternion.h"
#include "platform/math/d3dtypes.h"

struct RotationKey {
    float fTime;
    cssQuaternion qRotation;  // w, x, y, z
};

struct TranslationKey {
    float fTime;
    float x, y, z;
};

struct ImpulseKey {
    float fTime;
    float x, y, z;
};

// Position, normal and texture coordinates of one morphed vertex.
struct MorphVertex {
    float x, y, z, nx, ny, nz, tu, tv;
};

struct MorphKey {
    float fTime;
    int nVertices;
    MorphVertex* pVertices;  // owned by the key
};

// Sort order of every key array: 1 when a is later, 0 when equal, -1 otherwise.
int CompareKeyTime(const void* a, const void* b);

class AnimationRotation {
public:
    AnimationRotation() = default;
    virtual ~AnimationRotation();
    virtual void vAssign(const AnimationRotation& other);
    int nKeys = 0;
    RotationKey* pKeys = nullptr;
};

class AnimationTranslation {
public:
    AnimationTranslation() = default;
    virtual ~AnimationTranslation();
    int nKeys = 0;
    TranslationKey* pKeys = nullptr;
    D3DVECTOR rLoopTranslation{0.0f, 0.0f, 0.0f};
    int nImpulses = 0;
    ImpulseKey* pImpulses = nullptr;
};

class AnimationMorphing {
public:
    AnimationMorphing() = default;
    virtual ~AnimationMorphing();
    int nKeys = 0;
    MorphKey* pKeys = nullptr;
};

template <int Kind>
class AnimationKeysOf;
using AnimationRotationKeys = AnimationKeysOf<1>;
using AnimationTranslationKeys = AnimationKeysOf<2>;
using AnimationMorphingKeys = AnimationKeysOf<3>;
using AnimationRotationTranslationKeys = AnimationKeysOf<4>;
using AnimationRotationMorphingKeys = AnimationKeysOf<5>;
using AnimationTranslationMorphingKeys = AnimationKeysOf<6>;
using AnimationFullKeys = AnimationKeysOf<7>;

// Kind codes and which tracks each kind has.
enum : int {
    ANIMKEYS_NONE = 0,
    ANIMKEYS_ROTATION = 1,
    ANIMKEYS_TRANSLATION = 2,
    ANIMKEYS_MORPHING = 3,
    ANIMKEYS_ROTATION_TRANSLATION = 4,
    ANIMKEYS_ROTATION_MORPHING = 5,
    ANIMKEYS_TRANSLATION_MORPHING = 6,
    ANIMKEYS_FULL = 7,
};
constexpr bool KindHasRotation(int k) { return k == 1 || k == 4 || k == 5 || k == 7; }
constexpr bool KindHasTranslation(int k) { return k == 2 || k == 4 || k == 6 || k == 7; }
constexpr bool KindHasMorphing(int k) { return k == 3 || k == 5 || k == 6 || k == 7; }

class AnimationKeys : public virtual Reference {
public:
    explicit AnimationKeys(int frameCount) : iFrameCount(frameCount) {}
    ~AnimationKeys() override;

    virtual int bIsEmpty();
    virtual void vGetRotationKeys(int& n, RotationKey*& keys);
    virtual void vGetTranslationKeys(int& n, TranslationKey*& keys);
    virtual void vGetMorphingKeys(int& n, MorphKey*& keys);
    virtual void vMakeTranslationRelative();
    virtual D3DVECTOR* rGetLoopTranslation(D3DVECTOR* out);
    virtual void vSetLoopTranslation(float x, float y, float z);
    virtual void vGetImpulses(int& n, ImpulseKey*& keys);
    // Takes the array over (no copy).
    virtual void vSetImpulses(int n, ImpulseKey* keys);
    virtual void vCopyImpulses(int n, const ImpulseKey* keys);
    // A new vertex list interpolated at `time`, owned by the caller (free with
    // delete[]); 0 and null without morph keys.
    virtual void vGetMorphingAt(float time, int& n, MorphVertex*& vertices);
    // The add operations return the object that now holds the key: this one,
    // or a new one of a richer class (this one is then released).
    virtual AnimationKeys* pAddRotationKey(float time, const cssQuaternion* q);
    virtual AnimationKeys* pAddTranslationKey(float time, const D3DVECTOR* v);
    // The vertex list passes to the track (allocated with new[]).
    virtual AnimationKeys* pAddMorphingKey(float time, int n, MorphVertex* vertices);
    virtual AnimationKeys* pAddImpulse(float time, const D3DVECTOR* v);
    virtual AnimationKeys* pRemoveRotationKey(float time);
    virtual AnimationKeys* pRemoveTranslationKey(float time);
    virtual AnimationKeys* pRemoveMorphingKey(float time);
    virtual int iGetKind() { return ANIMKEYS_NONE; }
    virtual int bInsertRotationKey(float time, const cssQuaternion* q) { return 0; }
    virtual int bInsertTranslationKey(float time, const D3DVECTOR* v) { return 0; }
    virtual int bInsertMorphingKey(float time, int n, MorphVertex* vertices) { return 0; }
    virtual int bInsertImpulse(float time, const D3DVECTOR* v) { return 0; }
    virtual int bDeleteRotationKey(float time) { return 0; }
    virtual int bDeleteTranslationKey(float time) { return 0; }
    virtual int bDeleteMorphingKey(float time) { return 0; }
    // Key counts without touching the arrays (poses switch parts on and off).
    virtual void vSetRotationKeyCount(int n) {}
    virtual void vSetTranslationKeyCount(int n) {}
    virtual void vCopyFromFull(const AnimationFullKeys& src);
    virtual void vCopyFromTranslationMorphing(const AnimationTranslationMorphingKeys& src);
    virtual void vCopyFromRotationMorphing(const AnimationRotationMorphingKeys& src);
    virtual void vCopyFromRotationTranslation(const AnimationRotationTranslationKeys& src);
    virtual void vCopyFromMorphing(const AnimationMorphingKeys& src);
    virtual void vCopyFromTranslation(const AnimationTranslationKeys& src);
    virtual void vCopyFromRotation(const AnimationRotationKeys& src);
    virtual void vCopyFromKeys(const AnimationKeys& src);

    // The data parts of this object (null for the kinds it lacks).
    virtual AnimationRotation* pRotationData() { return nullptr; }
    virtual AnimationTranslation* pTranslationData() { return nullptr; }
    virtual AnimationMorphing* pMorphingData() { return nullptr; }
    const AnimationRotation* pRotationData() const { return const_cast<AnimationKeys*>(this)->pRotationData(); }
    const AnimationTranslation* pTranslationData() const {
        return const_cast<AnimationKeys*>(this)->pTranslationData();
    }
    const AnimationMorphing* pMorphingData() const { return const_cast<AnimationKeys*>(this)->pMorphingData(); }

    const char* pName = nullptr;  // interned in GlobalNameManager (one hold)
    int iFrameCount;

protected:
    // Copies every track of src after emptying this object's; fatal when src
    // has a track this class lacks.
    void vCopyFromAny(const AnimationKeys& src);
    AnimationKeys* pUpgradeAndInsert(int addKind, float time, const void* value, int n, MorphVertex* vertices);
};

// Creates an empty track object of a kind (0 to 7) with one hold.
AnimationKeys* CreateAnimationKeys(int kind, int frameCount);

template <int Kind>
class AnimationKeysOf final : public AnimationKeys,
                              public AnimationRotation,
                              public AnimationTranslation,
                              public AnimationMorphing {
public:
    explicit AnimationKeysOf(int frameCount) : AnimationKeys(frameCount) {}
    int iGetKind() override { return Kind; }
    AnimationRotation* pRotationData() override {
        return KindHasRotation(Kind) ? static_cast<AnimationRotation*>(this) : nullptr;
    }
    AnimationTranslation* pTranslationData() override {
        return KindHasTranslation(Kind) ? static_cast<AnimationTranslation*>(this) : nullptr;
    }
    AnimationMorphing* pMorphingData() override {
        return KindHasMorphing(Kind) ? static_cast<AnimationMorphing*>(this) : nullptr;
    }
    int bInsertRotationKey(float time, const cssQuaternion* q) override;
    int bInsertTranslationKey(float time, const D3DVECTOR* v) override;
    int bInsertMorphingKey(float time, int n, MorphVertex* vertices) override;
    int bInsertImpulse(float time, const D3DVECTOR* v) override;
    int bDeleteRotationKey(float time) override;
    int bDeleteTranslationKey(float time) override;
    int bDeleteMorphingKey(float time) override;
    void vSetRotationKeyCount(int n) override {
        if constexpr (KindHasRotation(Kind)) AnimationRotation::nKeys = n;
    }
    void vSetTranslationKeyCount(int n) override {
        if constexpr (KindHasTranslation(Kind)) AnimationTranslation::nKeys = n;
    }
};

extern template class AnimationKeysOf<1>;
extern template class AnimationKeysOf<2>;
extern template class AnimationKeysOf<3>;
extern template class AnimationKeysOf<4>;
extern template class AnimationKeysOf<5>;
extern template class AnimationKeysOf<6>;
extern template class AnimationKeysOf<7>;
