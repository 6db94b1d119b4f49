// Sound slots: one sound effect each, its samples loaded once from a RIFF
// WAVE file into DirectSound buffers, and the rules by which it is played;
// and the positional play of a slot relative to the camera.
#pragma once

#include "game/shell/audio/sound_world.h"
#include "platform/audio/dsound.h"
#include "platform/audio/mmio.h"

#include <cstdint>
#include <vector>

constexpr int SOUND_SLOT_COUNT = 250;

// stcSoundParams::dwFlags
constexpr uint32_t SOUNDPARAM_VOLUME = 1;
constexpr uint32_t SOUNDPARAM_POSITION = 2;
constexpr uint32_t SOUNDPARAM_VELOCITY = 4;
constexpr uint32_t SOUNDPARAM_MINDISTANCE = 8;
constexpr uint32_t SOUNDPARAM_MAXDISTANCE = 16;
constexpr uint32_t SOUNDPARAM_ALL = 31;

struct stcSoundParams {
    uint32_t dwFlags;
    D3DVECTOR vPosition;  // listener-relative, world units
    D3DVECTOR vVelocity;
    float fMinDistance;
    float fMaxDistance;
    int32_t iVolume;      // hundredths of a decibel, -10000 .. 0
};

struct cssSoundSlot;

// One DirectSound voice of a slot.
class cssSoundBuffer {
public:
    cssSoundBuffer() = default;
    cssSoundBuffer(const cssSoundBuffer&) = delete;
    cssSoundBuffer& operator=(const cssSoundBuffer&) = delete;
    virtual ~cssSoundBuffer() { vRelease(); }

    IDirectSoundBuffer* pBuffer = nullptr;
    IDirectSound3DBuffer* p3DBuffer = nullptr;
    DS3DBUFFER Params3D{};
    float fDistanceSq = 0.0f;

    HRESULT iCreate(IDirectSound* ds, bool b3D, cssSoundSlot& slot);
    HRESULT iDuplicate(IDirectSound* ds, IDirectSoundBuffer* source);
    void vRelease();
    bool bIsPlaying();
    uint32_t uGetPlayPosition();
    HRESULT iPlay(int priority, bool loop);
    HRESULT iStop();
    HRESULT iRewind(uint32_t position);
    HRESULT iSetVolume(int32_t volume);
    HRESULT iSet3DParams(const stcSoundParams& params);
    HRESULT iApplyParams(const stcSoundParams& params);

private:
    HRESULT take3DInterface();
};

struct cssSoundSlot {
    std::vector<uint8_t> WaveData;  // held only while the buffers are built
    uint32_t uWaveSize = 0;
    char acName[32] = {};
    int32_t iDelay = 0;
    WAVEFORMATEX Format{};
    uint8_t b3D = 0;
    int32_t iType = 1;
    int32_t iPriority = 1000000;
    HMMIO hFile = nullptr;
    MMCKINFO ckRiff{};
    MMCKINFO ckIn{};
    uint32_t uDataSize = 0;
    cssSoundBuffer aBuffers[3];

    // 0, or E_INVALIDARG (no path), E_FAIL (file or format errors, or a data
    // chunk cut short: the buffers then hold what was read),
    // CO_E_NOTINITIALIZED (no DirectSound or no data), or the DirectSound
    // failure.
    HRESULT iLoadWave(IDirectSound* ds, const char* path, bool b3D, int type, int priority);
    // The same from a RIFF image in memory.
    HRESULT iLoadWaveImage(IDirectSound* ds, const uint8_t* data, size_t size, bool b3D, int type, int priority);
    void vRelease();
    void vPlay(const stcSoundParams& params, bool loop);
    HRESULT iStop();
    void vStopAll();
    bool bIsPlaying();
    void vSetParams(const stcSoundParams& params);
    bool bIsLoaded() const { return aBuffers[0].pBuffer != nullptr; }

private:
    HRESULT iLoadOpenWave(IDirectSound* ds, bool b3D, int type, int priority);
};

// Plays a loaded slot once at the listener (minimum distance 10, maximum
// 1000, the 3D channel volume).
void Sound_vPlaySlot(int slot);
// Plays a positional (3D, type 2) slot at a world position when the listener
// is within minimum distance × range factor.
void Sound_vUpdate3DSound(const D3DVECTOR& position, const D3DVECTOR& velocity, int slot, float minDistance,
                          float rangeFactor);
void Sound_vStopAllSlots3D();

// Listener-relative position and velocity of a world point (false without a
// player camera).
bool Sound_bListenerRelative(const D3DVECTOR& world, D3DVECTOR& out);
D3DVECTOR Sound_vListenerRelativeVelocity(const D3DVECTOR& velocity);
