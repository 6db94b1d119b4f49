// Sound effects in the DirectSound call shape: a device object, a primary
// buffer whose format is set once, secondary buffers filled through
// Lock/Unlock, duplicates sharing one sample buffer, volume in hundredths of a
// decibel, and 3D buffers with a listener.
//
// Underneath is OpenAL Soft. The device is chosen by qel::audio::setDeviceMode:
// the default output, OpenAL Soft's loopback device (the mix is rendered into
// memory on demand, for tests), or a recording device that keeps every
// buffer's state without producing sound (when loopback is missing).
#pragma once

#include "platform/base/win32types.h"

#if __has_include("platform/math/d3dtypes.h")
#include "platform/math/d3dtypes.h"
#else
// Until the math module is part of the build: the same record, plain.
typedef float D3DVALUE;
typedef struct _D3DVECTOR {
    float x, y, z;
} D3DVECTOR, *LPD3DVECTOR;
#endif

#include <cstdint>
#include <string>
#include <vector>

// --- wave format --------------------------------------------------------------------
constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// --- result codes ---------------------------------------------------------------------
constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);

// --- flags ------------------------------------------------------------------------------
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;
constexpr DWORD DSBCAPS_LOCDEFER = 0x00040000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBPLAY_TERMINATEBY_TIME = 0x00000008;
constexpr DWORD DSBPLAY_TERMINATEBY_DISTANCE = 0x00000010;
constexpr DWORD DSBPLAY_TERMINATEBY_PRIORITY = 0x00000020;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;

constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;

constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;
constexpr DWORD DS3D_DEFAULTCONEANGLE = 360;

// --- records ------------------------------------------------------------------------------
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwFreeHw3DAllBuffers;
};

struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};

extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSound3DListener;

// --- interfaces -------------------------------------------------------------------------------
class IDirectSoundBuffer {
public:
    virtual ~IDirectSoundBuffer() = default;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual HRESULT GetCaps(DWORD* flags, DWORD* bytes) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
};

class IDirectSound3DBuffer {
public:
    virtual ~IDirectSound3DBuffer() = default;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetAllParameters(DS3DBUFFER* params) = 0;
    virtual HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(float d, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(float d, DWORD apply) = 0;
};

class IDirectSound3DListener {
public:
    virtual ~IDirectSound3DListener() = default;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetAllParameters(DS3DLISTENER* params) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) = 0;
    virtual HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;
    virtual HRESULT CommitDeferredSettings() = 0;
};

class IDirectSound {
public:
    virtual ~IDirectSound() = default;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) = 0;
};

typedef IDirectSound* LPDIRECTSOUND;
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;
typedef IDirectSound3DBuffer* LPDIRECTSOUND3DBUFFER;
typedef IDirectSound3DListener* LPDIRECTSOUND3DLISTENER;

typedef BOOL (*LPDSENUMCALLBACKA)(GUID* guid, const char* description, const char* module, void* context);

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);
// A null GUID opens the default device.
HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, void* outer);

namespace qel::audio {

enum class DeviceMode {
    Automatic,  // default output; headless (QEL_HEADLESS set): loopback, else recording
    Output,     // the default output device of OpenAL Soft
    Loopback,   // OpenAL Soft's loopback device, rendered by renderLoopback
    Recording,  // no OpenAL at all: buffer states only, advanced by advanceRecording
    None,       // no device: enumeration finds nothing
};
void setDeviceMode(DeviceMode mode);
DeviceMode deviceMode();
// The mode Automatic resolves to now.
DeviceMode effectiveDeviceMode();
bool loopbackAvailable();
// Whether this machine has somewhere to play sound: an OpenAL driver named in
// ALSOFT_DRIVERS, a sound server (PulseAudio or PipeWire) or a playback device
// of the sound card driver. Without one the output device is not opened at
// all (its probing would only fill standard error), and the first caller
// that asks for output says once that sound is off.
bool soundDevicePresent();
// Says once on standard error that sound is off for want of a device.
void sayNoSoundDevice();

// Output format of the loopback device: 44100 Hz, stereo, 32-bit float.
constexpr int kLoopbackRate = 44100;
// Renders `frames` stereo frames of the current loopback device's mix into
// `out` (2 × frames floats) and advances playback by that time. False when
// no loopback device is open.
bool renderLoopback(float* out, int frames);
// Advances every buffer of the current recording device by `frames` frames at
// 44100 Hz (play cursors move, non-looping buffers stop at their end).
void advanceRecording(int frames);

// Volume in hundredths of a decibel to linear gain (DSBVOLUME_MIN is silence).
float gainFromVolume(LONG volume);
// The distance law of 3D buffers: min/max(d, min) with d clamped at max;
// silence beyond max when `muteAtMax`.
float distanceGain(float distance, float minDistance, float maxDistance, bool muteAtMax);

// What a buffer is doing, for tests on the recording device (and useful on
// any device): one record per live secondary buffer.
struct BufferInfo {
    int id;
    bool playing;
    bool looping;
    LONG volume;
    bool is3D;
    DS3DBUFFER params;
    DWORD playCursor;
    DWORD bytes;
};
std::vector<BufferInfo> liveBuffers();

}  // namespace qel::audio
