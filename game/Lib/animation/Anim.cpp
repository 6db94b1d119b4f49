/*
 * Reads, writes and evaluates keyframe animations. Loading runs from bLoad through bLoadFromMemory
 * to ReadAnimationKeys, all drawing on one AniReader, whose position and first error message
 * decide what the caller is told. Counts are checked against the bytes left before memory is taken
 * for them, and a refused load ends with no tracks. Tracks with an empty name are made relative
 * once everything is read, and saving undoes that, so the two must change together. Evaluation
 * finds the two keys around a time with Segment and blends them, wrapping from the last key to the
 * first.
 */
#include "game/Lib/animation/Anim.h"
#include "game/foundation/datawarning.h"
#include "platform/base/byteorder.h"

#include "platform/fs/fs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Includes the terminating zero, so a part name has at most 255 characters.
constexpr size_t kNameBytes = 256;
// Eight floats of 4 bytes, the size of one vertex in the file.
constexpr size_t kMorphVertexBytes = 32;

void PutInt(std::string& out, int32_t v) {
    qel::appendLE32(out, static_cast<uint32_t>(v));
}

// Copies the bit pattern instead of converting the number, so a value read back is exactly the one
// written.
void PutFloat(std::string& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutInt(out, static_cast<int32_t>(u));
}
}  // namespace

// Keeps the first message only, so a later failure cannot hide the cause. The offset is uPos at
// the time of the call; callers that have already read a bad value step back to its start first.
// The result is always false, so it can be returned directly.
bool AniReader::bFail(const char* message) {
    if (sError.empty()) sError = "offset " + std::to_string(uPos) + ": " + message;
    return false;
}

bool AniReader::bReadInt(int32_t& v) {
    // uPos never passes uSize, so the subtraction cannot wrap; adding 4 to uPos is left until the
    // bytes are known to be there.
    if (uSize - uPos < 4) return bFail("Error reading file (the file ends early)");
    v = qel::readLE32Signed(pData + uPos);
    uPos += 4;
    return true;
}

bool AniReader::bReadFloat(float& v) {
    int32_t bits = 0;
    if (!bReadInt(bits)) return false;
    std::memcpy(&v, &bits, 4);
    // A NaN compares false with everything, so as a key time it would break the sorted search in
    // Segment. v already holds the refused value here, and callers must not use it after a false
    // result.
    if (!std::isfinite(v)) {
        uPos -= 4;
        return bFail("value is not a finite number");
    }
    return true;
}

namespace {
// A count read from the file, checked against the bytes left.
bool ReadCount(AniReader& in, int32_t& n, size_t recordBytes, const char* what) {
    if (!in.bReadInt(n)) return false;
    if (n < 0) {
        in.uPos -= 4;
        return in.bFail((std::string("negative ") + what + " count").c_str());
    }
    // The product is taken in 64 bits, so a large count cannot wrap to a small size. A recordBytes
    // of 0 switches this check off and leaves only the sign check.
    if (static_cast<uint64_t>(n) * recordBytes > in.uSize - in.uPos) {
        in.uPos -= 4;
        return in.bFail((std::string("Error reading file (") + what + " count beyond the end of the file)").c_str());
    }
    return true;
}
}  // namespace

AnimationKeys* ReadAnimationKeys(AniReader& in, int frameCount) {
    int32_t R, T, M;
    // The three counts stand together ahead of the keys, so none can be checked alone against the
    // bytes that follow it; they are checked as a sum below.
    if (!ReadCount(in, R, 0, "rotation key") || !ReadCount(in, T, 0, "translation key") ||
        !ReadCount(in, M, 0, "morph key"))
        return nullptr;
    // The smallest size the keys can have: 5 floats a rotation, 4 floats a translation, and time
    // plus vertex count for a morph key. With R = 2, T = 1 and M = 1 that is 40 + 16 + 8 = 64
    // bytes. Morph vertices are checked later, key by key.
    const uint64_t least = static_cast<uint64_t>(R) * 20 + static_cast<uint64_t>(T) * 16 + static_cast<uint64_t>(M) * 8;
    if (least > in.uSize - in.uPos) return in.bFail("Error reading file (key counts beyond the end of the file)"), nullptr;
    AnimationKeys* track = new AnimationKeys(frameCount);
    // Captures track by reference, so it releases the object that the latest add call returned,
    // not the one first created.
    auto fail = [&]() -> AnimationKeys* {
        track->vRelease();
        return nullptr;
    };
    for (int i = 0; i < R; ++i) {
        float f[5];
        for (float& x : f)
            if (!in.bReadFloat(x)) return fail();
        cssQuaternion q(f[1], f[2], f[3], f[4]);
        // Adding a key may give back a different object, so the returned pointer must replace
        // track here and in the loops below.
        track = track->pAddRotationKey(f[0], &q);
    }
    for (int i = 0; i < T; ++i) {
        float f[4];
        for (float& x : f)
            if (!in.bReadFloat(x)) return fail();
        D3DVECTOR v(f[1], f[2], f[3]);
        track = track->pAddTranslationKey(f[0], &v);
    }
    for (int i = 0; i < M; ++i) {
        float time;
        int32_t V;
        if (!in.bReadFloat(time) || !ReadCount(in, V, kMorphVertexBytes, "morph vertex")) return fail();
        // Until pAddMorphingKey takes the array, this function owns it and has to delete it when a
        // read fails. A key without vertices passes null.
        MorphVertex* vertices = V > 0 ? new MorphVertex[V] : nullptr;
        for (int v = 0; v < V; ++v) {
            // Fills the vertex as eight consecutive floats starting at x, so the member order of
            // MorphVertex is part of the file format.
            float* dst = &vertices[v].x;
            for (int c = 0; c < 8; ++c) {
                if (!in.bReadFloat(dst[c])) {
                    delete[] vertices;
                    return fail();
                }
            }
        }
        track = track->pAddMorphingKey(time, V, vertices);
    }
    return track;
}

AnimatedFrames::~AnimatedFrames() { vClear(); }

// Gives up the hold on each track and puts the cursor back before the first one. iFrameCount is
// left as it is.
void AnimatedFrames::vClear() {
    for (int i = 0; i < nTracks; ++i) ReleaseRef(ppTracks[i]);
    delete[] ppTracks;
    ppTracks = nullptr;
    nTracks = 0;
    iCursor = -1;
}

void AnimatedFrames::vAddTrack(AnimationKeys* track) {
    // The array is reallocated to exactly one more entry on each call; only the pointers move, so
    // the tracks' holds are unchanged.
    auto** grown = new AnimationKeys*[nTracks + 1];
    if (nTracks) std::copy(ppTracks, ppTracks + nTracks, grown);
    delete[] ppTracks;
    ppTracks = grown;
    ppTracks[nTracks++] = track;
}

int AnimatedFrames::bLoad(const char* path, std::string* error) {
    // The old content goes first, so it is lost even when the new file is refused. A null or empty
    // path then counts as an animation without tracks.
    vClear();
    if (!path || !*path) return 1;
    std::vector<unsigned char> bytes;
    if (!qel::fs::exists(path)) {
        // Not an error: the animation is empty. The player is told once.
        DataWarning(path, "animation %s: missing; its motion has no movement", path);
        return 1;
    }
    if (!qel::fs::readFile(path, bytes, kMaxAnimationFileBytes)) {
        if (error) *error = std::string(path) + ": cannot be read (or larger than the limit)";
        return 0;
    }
    return bLoadFromMemory(bytes.data(), bytes.size(), path, error);
}

int AnimatedFrames::bLoadFromMemory(const uint8_t* data, size_t size, const char* label, std::string* error) {
    vClear();
    AniReader in{data, size, 0, std::string()};
    int32_t frames, count;
    bool ok = in.bReadInt(frames) && in.bReadInt(count);
    // The position is set back to the header field at fault before bFail records it: 0 for the
    // frame count, 4 for the track count.
    if (ok && frames < 1) ok = (in.uPos = 0, in.bFail("frame count must be at least 1"));
    if (ok && count < 0) ok = (in.uPos = 4, in.bFail("negative track count"));
    // A track takes at least its name and three counts, 256 + 12 = 268 bytes. A count of 2 with
    // 300 bytes left is refused, as 536 are needed, before the array is allocated.
    if (ok && static_cast<uint64_t>(count) * (kNameBytes + 12) > in.uSize - in.uPos)
        ok = (in.uPos = 4, in.bFail("Error reading file (track count beyond the end of the file)"));
    if (ok) {
        iFrameCount = frames;
        ppTracks = count > 0 ? new AnimationKeys*[count]() : nullptr;
        for (int i = 0; i < count && ok; ++i) {
            const char* name = reinterpret_cast<const char*>(in.pData + in.uPos);
            // The earlier check assumed tracks without keys; the keys of preceding tracks may have
            // used up the bytes meant for this name.
            if (in.uSize - in.uPos < kNameBytes) {
                ok = in.bFail("Error reading file (part name)");
                break;
            }
            // pAddName takes a plain C string, so the zero must lie inside the field or the read
            // would run on into the counts.
            if (!std::memchr(name, 0, kNameBytes)) {
                ok = in.bFail("part name without its terminating zero");
                break;
            }
            in.uPos += kNameBytes;
            AnimationKeys* track = ReadAnimationKeys(in, iFrameCount);
            if (!track) {
                ok = false;
                break;
            }
            track->pName = GlobalNameManager.pAddName(name);
            // nTracks grows only once a track is complete, so after a failure vClear releases just
            // the tracks that were read.
            ppTracks[nTracks++] = track;
        }
    }
    if (!ok) {
        vClear();
        if (error) *error = std::string(label ? label : "") + ": " + in.sError;
        return 0;
    }
    // The translation of the first key becomes the loop translation and is taken off the keys: x
    // values 1 and 5 become 0 and 4 with a loop of 1.
    for (int i = 0; i < nTracks; ++i)
        if (ppTracks[i]->pName[0] == 0) ppTracks[i]->vMakeTranslationRelative();
    return 1;
}

bool AnimatedFrames::bSaveToMemory(std::string& out) const {
    out.clear();
    PutInt(out, iFrameCount);
    PutInt(out, nTracks);
    for (int i = 0; i < nTracks; ++i) {
        AnimationKeys* track = ppTracks[i];
        char name[kNameBytes] = {};
        const char* text = track->pName ? track->pName : "";
        // A name must leave room for its zero. On false, out holds the part written so far and is
        // no usable file.
        if (std::strlen(text) >= kNameBytes) return false;
        std::strcpy(name, text);
        out.append(name, kNameBytes);
        int R, T, M;
        RotationKey* rk;
        TranslationKey* tk;
        MorphKey* mk;
        track->vGetRotationKeys(R, rk);
        track->vGetTranslationKeys(T, tk);
        track->vGetMorphingKeys(M, mk);
        PutInt(out, R);
        PutInt(out, T);
        PutInt(out, M);
        for (int k = 0; k < R; ++k) {
            PutFloat(out, rk[k].fTime);
            PutFloat(out, rk[k].qRotation.w);
            PutFloat(out, rk[k].qRotation.x);
            PutFloat(out, rk[k].qRotation.y);
            PutFloat(out, rk[k].qRotation.z);
        }
        // Stays zero for named tracks, so their keys are written as they are. For an unnamed one,
        // a relative x of 4 with a loop of 1 is written as 5.
        D3DVECTOR loop(0.0f, 0.0f, 0.0f);
        if (text[0] == 0) track->rGetLoopTranslation(&loop);
        for (int k = 0; k < T; ++k) {
            PutFloat(out, tk[k].fTime);
            PutFloat(out, tk[k].x + loop.x);
            PutFloat(out, tk[k].y + loop.y);
            PutFloat(out, tk[k].z + loop.z);
        }
        for (int k = 0; k < M; ++k) {
            PutFloat(out, mk[k].fTime);
            PutInt(out, mk[k].nVertices);
            for (int v = 0; v < mk[k].nVertices; ++v) {
                const float* f = &mk[k].pVertices[v].x;
                for (int c = 0; c < 8; ++c) PutFloat(out, f[c]);
            }
        }
    }
    return true;
}

bool AnimatedFrames::bSave(const char* path, std::string* error) const {
    std::string bytes;
    if (!bSaveToMemory(bytes)) {
        if (error) *error = std::string(path) + ": a part name is longer than 255 characters";
        return false;
    }
    if (!qel::fs::writeFileAtomic(path, bytes.data(), bytes.size())) {
        if (error) *error = std::string(path) + ": cannot be written";
        return false;
    }
    return true;
}

// Compares pointers, not characters, so name must come from the name manager. The search starts
// after the last hit and ends with it: with 3 tracks and the cursor at 1 it visits 2, 0, 1. A miss
// leaves the cursor alone, and without tracks the loop never reaches the modulo.
AnimationKeys* AnimatedFrames::pFindTrack(const char* name) {
    for (int k = 1; k <= nTracks; ++k) {
        int i = (iCursor + k) % nTracks;
        if (i < 0) i += nTracks;
        if (ppTracks[i]->pName == name) {
            iCursor = i;
            return ppTracks[i];
        }
    }
    return nullptr;
}

void AnimatedFrames::vScaleTranslations(float factor) {
    for (int i = 0; i < nTracks; ++i) {
        int n;
        TranslationKey* keys;
        ppTracks[i]->vGetTranslationKeys(n, keys);
        // The keys are changed in place, in the track's own array.
        for (int k = 0; k < n; ++k) {
            keys[k].x *= factor;
            keys[k].y *= factor;
            keys[k].z *= factor;
        }
    }
    // The first track's keys may be relative to its loop translation, so both need the same factor
    // to scale the whole motion.
    if (nTracks > 0) {
        D3DVECTOR loop;
        ppTracks[0]->rGetLoopTranslation(&loop);
        if (loop.x != 0.0f || loop.y != 0.0f || loop.z != 0.0f)
            ppTracks[0]->vSetLoopTranslation(loop.x * factor, loop.y * factor, loop.z * factor);
    }
}

namespace {
// The segment of a sorted key array around t: i the last key not after t
// (the last key when t is before the first), j the next one (cyclic); `exact`
// when key i is at t. Returns the weight along the segment.
template <class K>
float Segment(const K* keys, int n, float t, float F, int& i, int& j, bool& exact) {
    // Needs at least one key, sorted by time. Of several keys at the same time as t, the last is
    // chosen.
    const K* hit = std::upper_bound(keys, keys + n, t, [](float v, const K& k) { return v < k.fTime; });
    if (hit == keys) {
        i = n - 1;
        j = 0;
    } else {
        i = static_cast<int>(hit - keys) - 1;
        j = i + 1 < n ? i + 1 : 0;
    }
    // A single key is its own neighbour and is held at all times.
    exact = keys[i].fTime == t || i == j;
    if (exact) return 0.0f;
    const float ti = keys[i].fTime, tj = keys[j].fTime;
    // When key i lies after t it belongs to the previous cycle, so the time is counted through the
    // cycle's end. With keys at 0 and 10, F = 20 and t = 15, u is 5 and span is (20 - 10) + 0 =
    // 10, a weight of 0.5.
    const float u = ti < t ? t - ti : t + (F - ti);
    const float span = ti <= tj ? tj - ti : (F - ti) + tj;
    // Also met with t outside the cycle: keys at 0 and 20, F = 20 and t = -1 give a span of 0,
    // which must not be divided by.
    if (!(span > 0.0f)) {
        exact = true;  // degenerate cycle (keys at 0 and F): hold key i
        return 0.0f;
    }
    return u / span;
}
}  // namespace

void EvaluateAnimationKeys(AnimationKeys* track, float t, cssQuaternion* rotation, D3DVECTOR* translation,
                           int bLoop) {
    const float F = static_cast<float>(track->iFrameCount);
    int n;
    RotationKey* rk;
    track->vGetRotationKeys(n, rk);
    if (n == 0) {
        *rotation = QuaternionIdentity;
    } else {
        int i, j;
        bool exact;
        // Rotation wraps round the cycle in the same way whatever bLoop says; only translation
        // depends on it.
        const float s = Segment(rk, n, t, F, i, j, exact);
        if (exact)
            *rotation = rk[i].qRotation;
        else
            QuaternionSlerp(rotation, s, rk[i].qRotation, rk[j].qRotation);
    }
    TranslationKey* tk;
    track->vGetTranslationKeys(n, tk);
    if (n == 0) {
        *translation = D3DVECTOR(0.0f, 0.0f, 0.0f);
        return;
    }
    int i, j;
    bool exact;
    const float s = Segment(tk, n, t, F, i, j, exact);
    const D3DVECTOR P(tk[i].x, tk[i].y, tk[i].z);
    if (exact) {
        *translation = P;
        return;
    }
    const D3DVECTOR Q(tk[j].x, tk[j].y, tk[j].z);
    // Inside the cycle, or without bLoop, this is a plain blend, so the wrapped segment slides
    // back to the first key.
    if (tk[i].fTime <= tk[j].fTime || !bLoop) {
        *translation = D3DVECTOR(P.x * (1.0f - s) + Q.x * s, P.y * (1.0f - s) + Q.y * s, P.z * (1.0f - s) + Q.z * s);
    } else {
        // On the wrapped segment the motion carries on from P instead of returning. With P = 15, Q
        // = 0, L = 3 and s = 0.8 the result is 15 + 0.8 * 3 = 17.4, where the plain blend gives 3.
        D3DVECTOR L;
        track->rGetLoopTranslation(&L);
        *translation = D3DVECTOR(P.x + s * (Q.x + L.x), P.y + s * (Q.y + L.y), P.z + s * (Q.z + L.z));
    }
}
