// Motions (what a state of a motion-control state machine plays), their
// keyword blocks, and the poses they compute.
//
// A basic motion plays one ".ANI" animation; terrain-adjusted and aiming
// motions blend reference motions by the ground slope or the aim. A pose is an
// Image: an AnimatedFrames with one rotation and one translation key per part
// of the character, taken from the small pool of temporary images of the
// character's machine set and given back by releasing it.
#pragma once

#include "game/Lib/animation/Anim.h"
#include "game/Lib/animation/parse.h"

#include <cstdio>
#include <vector>

class MotionControlStateMachineDefinition;
class MotionControlStateMachineSet;
struct StateSlot;
class MC_Animation;
class Image;
class EquipmentAdjustement;
class Motion;

// Equipment kinds a character carries: {n, names}; freed by the caller.
struct EquipmentTypeList {
    int n = 0;
    char** ppNames = nullptr;
};

// What a motion is evaluated for: one state slot of a machine.
struct MotionContext {
    StateSlot* pSlot = nullptr;
    float fInclination = 0.0f;
    float fSlopeDirection = 0.0f;
    float fLeftRightAim = 0.0f;
    float fUpDownAim = 0.0f;

    float fGetTime() const;
    float fGetStep() const;
    void vGetTerrain(float& inclination, float& direction) const {
        inclination = fInclination;
        direction = fSlopeDirection;
    }
    void vGetAim(float& leftRight, float& upDown) const {
        leftRight = fLeftRightAim;
        upDown = fUpDownAim;
    }
    // The character supplies no equipment: the list stays empty.
    void vGetEquipmentTypes(EquipmentTypeList& list) const { list = EquipmentTypeList{}; }
    Image* pTakeTemporaryImage() const;
};

class Motion : public virtual Reference {
public:
    ~Motion() override;
    // The pose source for the context, with one hold for the caller.
    virtual MC_Animation* pApply(MotionContext* context) = 0;
    virtual float fGetDuration() = 0;
    // Reads the motion's block from its keyword on; 0 when the block is
    // refused (the reader holds the message).
    virtual int bLoad(TokenReader* reader) = 0;
    virtual void bSave(FILE* file) = 0;

    // The motion's pose at the context's time, in a temporary image.
    static Image* pSample(Motion* motion, MotionContext* context);
    static Image* pBlendWith(Motion* a, Motion* b, float weight, MotionContext* ca, MotionContext* cb);
    static MC_Animation* pApplyAdjustments(Motion* motion, MotionContext* context, MC_Animation* pose);

    MotionControlStateMachineDefinition* pDefinition = nullptr;
    std::vector<EquipmentAdjustement*> ppEquipmentAdjustments;  // one hold each
};

class BasicMotion : public Motion {
public:
    ~BasicMotion() override;
    MC_Animation* pApply(MotionContext* context) override;
    float fGetDuration() override;
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;

    MC_Animation* pAnimation = nullptr;
};

class InterpolatedMotion : public Motion {
public:
    ~InterpolatedMotion() override;
    float fGetDuration() override;
    // Reads one nested block after its keyword into ppReferenceMotions.
    int bLoadReference(TokenReader* reader, const char* keyword);
    // n nested blocks after their keywords, then the adjustment list.
    int bLoadReferences(TokenReader* reader, const char* const* keywords, int n);
    // The nested blocks after their keywords, then the adjustment list.
    void vSaveReferences(FILE* file, const char* const* keywords);

    std::vector<Motion*> ppReferenceMotions;  // one hold each
};

class TerrainAdjustedMotion : public InterpolatedMotion {
public:
    MC_Animation* pApply(MotionContext* context) override;
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
    float fMaximumInclination = 0.0f;
};

class AimingMotion : public InterpolatedMotion {
public:
    float fAngle1 = 0.0f;
    float fAngle2 = 0.0f;

protected:
    // Reference 0 blended towards reference 1 by where `value` stands from
    // angle 2 to angle 1.
    MC_Animation* pApplyTwoWay(MotionContext* context, float value);
    // keys: the block's keyword, the two angle keywords, the two reference
    // motion keywords.
    int bLoadTwoWay(TokenReader* reader, const char* const keys[5]);
    void vSaveTwoWay(FILE* file, const char* const keys[5]);
};

class LeftRightAimingMotion : public AimingMotion {
public:
    MC_Animation* pApply(MotionContext* context) override;
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
};

class UpDownAimingMotion : public AimingMotion {
public:
    MC_Animation* pApply(MotionContext* context) override;
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
};

class LeftRightUpDownAimingMotion : public AimingMotion {
public:
    MC_Animation* pApply(MotionContext* context) override;
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
    float fAngle3 = 0.0f;
    float fAngle4 = 0.0f;
};

class MC_Animation : public virtual Reference {
public:
    MC_Animation() = default;
    ~MC_Animation() override;
    virtual bool bIsEquipmentAdjustment() { return false; }
    // The part's rotation and translation at time t; for the root part the
    // translation is the displacement over the last step. 0 when the
    // animation has no track of that (interned) name.
    virtual int bGetPartTransform(const char* part, cssQuaternion* rotation, D3DVECTOR* translation, float time,
                                  int bRoot, float step);
    virtual int bLoad(TokenReader* reader);
    virtual void bSave(FILE* file);

    // Loads an animation file: the name is upper-cased and given the
    // extension ".ANI", then read through the case-insensitive resolver; the
    // translations are scaled by the owner's machine definition. 0 when the
    // file was refused.
    int bLoadAnimationFile(const char* path, std::string* error = nullptr);
    void vBlend(MC_Animation* b, float weight, float timeA, float stepA, float timeB, float stepB, Image* out);

    Motion* pOwner = nullptr;
    char* pcFileName = nullptr;
    AnimatedFrames* pFrames = nullptr;
};

class EquipmentAdjustement : public MC_Animation {
public:
    ~EquipmentAdjustement() override;
    bool bIsEquipmentAdjustment() override { return true; }
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
    char* pcEquipmentType = nullptr;
};

// A pose built in memory; never loaded or saved.
class Image : public MC_Animation {
public:
    int bLoad(TokenReader* reader) override;
    void bSave(FILE* file) override;
};

// Part names of a character: interned pointers, the root part's first.
struct PointerArray {
    PointerArray() = default;
    explicit PointerArray(int count);
    ~PointerArray();
    void vAppend(void* p);
    int n = 0;
    void** items = nullptr;

    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;
};

// An image with one track per name (in list order), every part off.
Image* pCreateImage(const PointerArray* names);

// Writes the blend of A and B (weight 0 is A, 1 is B) into out; out may be A.
void BlendAnimations(MC_Animation* a, MC_Animation* b, float weight, float timeA, float stepA, float timeB,
                     float stepB, Image* out);

// Reads a motion block; null when the next word starts no motion block (it
// stays unread) or when the block was refused (the reader holds the message).
Motion* LoadMotion(TokenReader* reader, MotionControlStateMachineDefinition* definition);
int ReadEquipmentAdjustments(TokenReader* reader, Motion* motion);

