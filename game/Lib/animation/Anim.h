// Animation files (".ANI") and the evaluation of keyframe tracks.
//
// File layout (little-endian, no signature): int32 frame count, int32 track
// count N, then N track records: a 256-byte NUL-padded part name (the root
// part's is empty), int32 rotation, translation and morph key counts, the
// rotation keys (time, w, x, y, z), the translation keys (time, x, y, z) and
// the morph keys (time, int32 vertex count, 32-byte vertices).
//
// A malformed file is refused: the load fails with a message naming the file
// and the byte offset, and the animation is left without tracks. A missing
// file is no error: the animation simply has no tracks.
#pragma once

#include "game/Lib/animation/include/anikeys.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Largest ".ANI" file the loader reads.
constexpr size_t kMaxAnimationFileBytes = size_t(64) << 20;

class AnimatedFrames : public virtual Reference {
public:
    AnimatedFrames() = default;
    ~AnimatedFrames() override;

    // Replaces the content by the file's. The caller has upper-cased the path
    // and given it the extension ".ANI"; the path goes through the platform's
    // case-insensitive resolver. Returns 1 when the file was read or does not
    // exist, 0 when it was refused (error says why, with file and offset).
    int bLoad(const char* path, std::string* error = nullptr);
    // The same over bytes in memory; `label` names them in messages.
    int bLoadFromMemory(const uint8_t* data, size_t size, const char* label, std::string* error = nullptr);
    // Writes the animation in the file layout (through a temporary file). The
    // root track's loop translation is added back to its translation keys, so
    // loading the file again gives the same content.
    bool bSave(const char* path, std::string* error = nullptr) const;
    bool bSaveToMemory(std::string& out) const;

    // The track whose name is this interned pointer, or null. The search
    // resumes after the previous hit, so a walk in track order costs one
    // comparison per part.
    AnimationKeys* pFindTrack(const char* name);
    void vScaleTranslations(float factor);
    // Appends a track, taking over the caller's hold.
    void vAddTrack(AnimationKeys* track);
    void vClear();

    int iFrameCount = 20;
    int nTracks = 0;
    AnimationKeys** ppTracks = nullptr;
    int iCursor = -1;
};

// Bounded reader over the bytes of an animation file.
struct AniReader {
    const uint8_t* pData;
    size_t uSize;
    size_t uPos = 0;
    std::string sError;  // the first failure, "offset N: message"

    bool bFail(const char* message);
    bool bReadInt(int32_t& v);
    bool bReadFloat(float& v);  // refuses non-finite values
};

// Reads one track record after its name: a new track with one hold and no
// name, of the class that holds exactly the kinds of keys the record has;
// null when the record is malformed (the reader says why).
AnimationKeys* ReadAnimationKeys(AniReader& in, int frameCount);

// Rotation and translation of a track at time t of its cycle (frames). With
// bLoop set, the segment from the last key across the cycle's end adds the
// track's loop translation.
void EvaluateAnimationKeys(AnimationKeys* track, float t, cssQuaternion* rotation, D3DVECTOR* translation,
                           int bLoop);
