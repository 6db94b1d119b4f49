/*
 * Implements the DirectSound interfaces on top of OpenAL. DirectSoundCreate opens a SoundDevice in
 * the effective mode; the device hands out primary buffers, which carry the shared listener, and
 * secondary buffers, which play through an OpenAL source of their own. Sample bytes are shared
 * between a buffer and its duplicates, and reach OpenAL on creation and on Unlock. In recording
 * mode there is no OpenAL context, so the buffers track playing and position themselves and
 * advanceRecording moves them on. The helpers that render, advance and list buffers work on
 * g_current, the device opened last. SetCooperativeLevel has to come before CreateSoundBuffer.
 */
#include "platform/audio/dsound.h"

#include "platform/base/comobject.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// QueryInterface tells the two interfaces apart by comparing these ids, so they must stay
// different.
const GUID IID_IDirectSound3DBuffer = {0x51454C02, 0x0001, 0x4433, {0x51, 0x45, 0x4C, 0x41, 0x55, 0x44, 0x00, 0x01}};
const GUID IID_IDirectSound3DListener = {0x51454C02, 0x0002, 0x4433, {0x51, 0x45, 0x4C, 0x41, 0x55, 0x44, 0x00, 0x02}};

namespace qel::audio {
namespace {

using qel::ComObject;

// Read when a device is created, so a change does not touch a device that is already open.
DeviceMode g_mode = DeviceMode::Automatic;

// The loopback calls belong to an OpenAL extension and are looked up at run time. These types must
// match its signatures and calling convention.
typedef ALCdevice*(ALC_APIENTRY* PfnLoopbackOpen)(const ALCchar*);
typedef ALCboolean(ALC_APIENTRY* PfnIsRenderFormatSupported)(ALCdevice*, ALCsizei, ALCenum, ALCenum);
typedef void(ALC_APIENTRY* PfnRenderSamples)(ALCdevice*, ALCvoid*, ALCsizei);

// Holds either all three functions or none, so callers need to test only open.
struct LoopbackFns {
    PfnLoopbackOpen open = nullptr;
    PfnIsRenderFormatSupported supported = nullptr;
    PfnRenderSamples render = nullptr;
};

LoopbackFns loopbackFns() {
    LoopbackFns f;
    // The extension is asked for with a null device because it has to be known before any device
    // is opened.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return f;
    f.open = reinterpret_cast<PfnLoopbackOpen>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    f.supported =
        reinterpret_cast<PfnIsRenderFormatSupported>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    f.render = reinterpret_cast<PfnRenderSamples>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!f.open || !f.supported || !f.render) f = LoopbackFns{};
    return f;
}

// Accepts the formats the rest of the code can handle. It also guarantees a block size above zero,
// which the divisions by nBlockAlign rely on.
bool validPcm(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels < 1 || f.nChannels > 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    // For 16-bit stereo this is 2 * 16 / 8 = 4 bytes per frame.
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    return true;
}

// Samples shared by a buffer and its duplicates.
struct Sample {
    // Sized once when the buffer is created and not resized later, so pointers given out by Lock
    // stay valid while the sample lives.
    std::vector<uint8_t> bytes;
    WAVEFORMATEX format{};
    bool mono = false;          // uploaded as mono (3D buffers are positioned as one point)
    ALuint alBuffer = 0;
    unsigned generation = 0;    // changes with every upload
    std::vector<ALuint> retired;  // earlier uploads still attached to sources
    bool useAl = false;

    // Runs when the last buffer sharing the sample lets go of it. Retired uploads are deleted here
    // too, as no source of those buffers is attached any more.
    ~Sample() {
        if (!useAl) return;
        if (alBuffer) alDeleteBuffers(1, &alBuffer);
        for (ALuint b : retired) alDeleteBuffers(1, &b);
    }

    // Makes a new OpenAL buffer each time instead of refilling the old one, because OpenAL refuses
    // to change a buffer that is attached to a source. Sources pick up the new one at their next
    // Play.
    void upload() {
        if (!useAl) return;
        const int ch = format.nChannels, bits = format.wBitsPerSample;
        // Counts whole frames and leaves out a remainder: 10 bytes at 4 bytes per frame give 2
        // frames, so 8 bytes are uploaded.
        const size_t frames = bytes.size() / format.nBlockAlign;
        std::vector<uint8_t> converted;
        const void* data = bytes.data();
        size_t size = frames * format.nBlockAlign;
        ALenum alFormat;
        // OpenAL positions mono sounds only, so stereo is averaged down for 3D buffers. The frame
        // count stays the same, which keeps positions convertible to the caller's stereo bytes.
        if (mono && ch == 2) {
            converted.resize(frames * (bits / 8));
            for (size_t i = 0; i < frames; ++i) {
                if (bits == 8) {
                    // 8-bit samples are unsigned, so the average stays in range: 100 and 200 give
                    // 150.
                    int s = (bytes[2 * i] + bytes[2 * i + 1]) / 2;
                    converted[i] = static_cast<uint8_t>(s);
                } else {
                    int16_t l, r;
                    // Copied through memcpy because a byte array promises no alignment for 16-bit
                    // reads.
                    std::memcpy(&l, &bytes[4 * i], 2);
                    std::memcpy(&r, &bytes[4 * i + 2], 2);
                    // Added as int, since the sum may not fit 16 bits: 30000 and 32000 give 62000,
                    // then 31000.
                    int16_t m = static_cast<int16_t>((static_cast<int>(l) + r) / 2);
                    std::memcpy(&converted[2 * i], &m, 2);
                }
            }
            data = converted.data();
            size = converted.size();
            alFormat = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
        } else if (ch == 1) {
            alFormat = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
        } else {
            alFormat = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
        }
        // A duplicate may still be playing the old buffer, and OpenAL does not delete a buffer in
        // use. It is kept until the sample goes.
        if (alBuffer) retired.push_back(alBuffer);
        alBuffer = 0;
        alGenBuffers(1, &alBuffer);
        if (alGetError() != AL_NO_ERROR) {
            alBuffer = 0;
            return;
        }
        alBufferData(alBuffer, alFormat, size ? data : nullptr, static_cast<ALsizei>(size),
                     static_cast<ALsizei>(format.nSamplesPerSec));
        // Goes from 0 to 1 with the first upload. A new source starts at 0, so its first Play sees
        // a difference and attaches the buffer.
        ++generation;
    }
};

class SoundDevice;
// Not a counted reference: the device clears it in its own destructor.
SoundDevice* g_current = nullptr;
int g_nextBufferId = 1;

class SecondaryBuffer;

// Owns the OpenAL device and context and keeps the state shared by its buffers. It lists its
// secondary buffers without owning them and detaches them when it goes away.
class SoundDevice final : public ComObject<IDirectSound> {
public:
    SoundDevice(DeviceMode mode) : mode_(mode) {
        // Zeroes position and velocity. The listener then looks along positive z with y up, at one
        // metre per world unit.
        std::memset(&listener_, 0, sizeof listener_);
        listener_.dwSize = sizeof listener_;
        listener_.vOrientFront = D3DVECTOR{0.0f, 0.0f, 1.0f};
        listener_.vOrientTop = D3DVECTOR{0.0f, 1.0f, 0.0f};
        listener_.flDistanceFactor = 1.0f;
        listener_.flRolloffFactor = 1.0f;
        listener_.flDopplerFactor = 1.0f;
    }
    ~SoundDevice() override;

    // Recording mode returns before a context exists, and that is what makes useAl() false for the
    // whole device. After a failure, whatever was opened stays in the members and is closed by the
    // destructor when DirectSoundCreate releases the device.
    HRESULT open() {
        if (mode_ == DeviceMode::Recording) return DS_OK;
        // The loopback case needs the most room: 8 entries of its own, 4 for the source counts and
        // the closing zero make 13.
        ALCint attrs[16];
        int n = 0;
        if (mode_ == DeviceMode::Loopback) {
            LoopbackFns f = loopbackFns();
            if (!f.open) return DSERR_NODRIVER;
            device_ = f.open(nullptr);
            if (!device_) return DSERR_NODRIVER;
            // Stereo float at kLoopbackRate is the form in which renderLoopback delivers its
            // frames.
            if (!f.supported(device_, kLoopbackRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) return DSERR_NODRIVER;
            render_ = f.render;
            attrs[n++] = ALC_FORMAT_CHANNELS_SOFT;
            attrs[n++] = ALC_STEREO_SOFT;
            attrs[n++] = ALC_FORMAT_TYPE_SOFT;
            attrs[n++] = ALC_FLOAT_SOFT;
            attrs[n++] = ALC_FREQUENCY;
            attrs[n++] = kLoopbackRate;
            // Head filtering is turned off, so the rendered stereo comes from plain panning.
            attrs[n++] = ALC_HRTF_SOFT;
            attrs[n++] = ALC_FALSE;
        } else {
            if (!soundDevicePresent()) {
                sayNoSoundDevice();
                return DSERR_NODRIVER;
            }
            device_ = alcOpenDevice(nullptr);
            if (!device_) return DSERR_NODRIVER;
        }
        // 250 slots with up to three voices each.
        attrs[n++] = ALC_MONO_SOURCES;
        // The slots need up to 250 * 3 = 750 sources, which fits in 1024.
        attrs[n++] = 1024;
        attrs[n++] = ALC_STEREO_SOURCES;
        attrs[n++] = 256;
        // A zero ends the attribute list.
        attrs[n++] = 0;
        context_ = alcCreateContext(device_, attrs);
        if (!context_ || !alcMakeContextCurrent(context_)) return DSERR_NODRIVER;
        // Gain falls as reference distance over distance, with the distance held between the
        // reference and the maximum. At a rolloff of 1 distanceGain computes the same curve.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        applyListener();
        return DS_OK;
    }

    // Besides recording mode, this is false for a device whose context could not be created.
    bool useAl() const { return context_ != nullptr; }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }
    HRESULT GetCaps(DSCAPS* caps) override {
        if (!caps) return DSERR_INVALIDPARAM;
        // The figures are fixed, not measured: the free 3D count does not go down as buffers are
        // made.
        std::memset(caps, 0, sizeof *caps);
        caps->dwSize = sizeof *caps;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps->dwPrimaryBuffers = 1;
        caps->dwMaxHwMixingAllBuffers = 1024;
        caps->dwMaxHw3DAllBuffers = 1024;
        caps->dwFreeHw3DAllBuffers = 1024;
        return DS_OK;
    }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) override;

    // Listener state, shared by every primary-buffer object.
    DS3DLISTENER listener_;
    // Zero until SetCooperativeLevel succeeds, and CreateSoundBuffer refuses to work while it is
    // zero.
    DWORD level_ = 0;
    // The byte rate follows from the other values: 22050 frames * 4 bytes = 88200.
    WAVEFORMATEX primaryFormat_{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    // Plain pointers: a buffer enters itself in its constructor and takes itself out in detach.
    std::vector<SecondaryBuffer*> buffers_;
    PfnRenderSamples render_ = nullptr;
    ALCdevice* device_ = nullptr;

    void applyListener();
    void refreshAll3D();

private:
    DeviceMode mode_;
    ALCcontext* context_ = nullptr;
};

// --- primary buffer and listener ------------------------------------------------------

class PrimaryBuffer final : public ComObject<IDirectSoundBuffer, IDirectSound3DListener> {
public:
    // Holds a reference, so the device outlives its primary buffers. Secondary buffers hold none
    // and are detached instead.
    PrimaryBuffer(SoundDevice* dev, bool ctrl3D) : dev_(dev), ctrl3D_(ctrl3D) { dev_->AddRef(); }
    ~PrimaryBuffer() override { dev_->Release(); }

    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The listener is available only if the buffer was created with the 3D flag. The caller
        // owns the added reference.
        if (iid == IID_IDirectSound3DListener && ctrl3D_) {
            AddRef();
            *out = static_cast<IDirectSound3DListener*>(this);
            return DS_OK;
        }
        return DSERR_NOINTERFACE;
    }
    HRESULT GetCaps(DWORD* flags, DWORD* bytes) override {
        if (flags) *flags = DSBCAPS_PRIMARYBUFFER | (ctrl3D_ ? DSBCAPS_CTRL3D : 0);
        if (bytes) *bytes = 0;
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX* f) override {
        if (!f || !validPcm(*f)) return DSERR_INVALIDPARAM;
        if (dev_->level_ < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
        // The format is only remembered for GetFormat and GetFrequency. OpenAL's output does not
        // change with it.
        dev_->primaryFormat_ = *f;
        dev_->primaryFormat_.cbSize = 0;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* f) override {
        if (!f) return DSERR_INVALIDPARAM;
        *f = dev_->primaryFormat_;
        return DS_OK;
    }
    // The primary buffer has no sample memory here, so there is nothing to lock or position.
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Play(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        if (play) *play = 0;
        if (write) *write = 0;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetVolume(LONG* v) override {
        if (v) *v = 0;
        return DS_OK;
    }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetPan(LONG* p) override {
        if (p) *p = 0;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(DWORD* f) override {
        if (f) *f = dev_->primaryFormat_.nSamplesPerSec;
        return DS_OK;
    }

    // Listener.
    HRESULT GetAllParameters(DS3DLISTENER* p) override {
        if (!p) return DSERR_INVALIDPARAM;
        *p = dev_->listener_;
        return DS_OK;
    }
    HRESULT SetAllParameters(const DS3DLISTENER* p, DWORD apply) override {
        if (!p) return DSERR_INVALIDPARAM;
        // Taken over without range checks. applyListener substitutes usable values for the
        // distance and Doppler factors when it sends them.
        dev_->listener_ = *p;
        dev_->listener_.dwSize = sizeof(DS3DLISTENER);
        return changed(apply);
    }
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override {
        dev_->listener_.vOrientFront = D3DVECTOR{fx, fy, fz};
        dev_->listener_.vOrientTop = D3DVECTOR{tx, ty, tz};
        return changed(apply);
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override {
        dev_->listener_.vPosition = D3DVECTOR{x, y, z};
        return changed(apply);
    }
    HRESULT SetDistanceFactor(float factor, DWORD apply) override {
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // factors.
        if (!(factor > 0.0f)) return DSERR_INVALIDPARAM;
        dev_->listener_.flDistanceFactor = factor;
        return changed(apply);
    }
    // The buffers are refreshed as well because their muting at maximum distance and their rolloff
    // depend on the listener's values.
    HRESULT CommitDeferredSettings() override {
        dev_->applyListener();
        dev_->refreshAll3D();
        return DS_OK;
    }

private:
    // A deferred change is already stored in the device and merely waits to be sent, so several
    // can be collected and applied by one commit.
    HRESULT changed(DWORD apply) {
        if (apply == DS3D_IMMEDIATE) return CommitDeferredSettings();
        return DS_OK;
    }
    SoundDevice* dev_;
    bool ctrl3D_;
};

// --- secondary buffers -------------------------------------------------------------------

class SecondaryBuffer final : public ComObject<IDirectSoundBuffer, IDirectSound3DBuffer> {
public:
    // Begins with the sample's own rate, which means a pitch of 1, and with full volume and
    // centred pan.
    SecondaryBuffer(SoundDevice* dev, std::shared_ptr<Sample> sample, DWORD flags)
        : dev_(dev), sample_(std::move(sample)), flags_(flags), id_(g_nextBufferId++) {
        frequency_ = sample_->format.nSamplesPerSec;
        std::memset(&params_, 0, sizeof params_);
        params_.dwSize = sizeof params_;
        params_.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
        params_.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
        params_.vConeOrientation = D3DVECTOR{0.0f, 0.0f, 1.0f};
        params_.flMinDistance = DS3D_DEFAULTMINDISTANCE;
        params_.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
        params_.dwMode = DS3DMODE_NORMAL;
        dev_->buffers_.push_back(this);
        if (dev_->useAl()) {
            // Drops an older error, so the check below speaks for alGenSources alone.
            alGetError();
            alGenSources(1, &source_);
            // Without a source the buffer still works through its own playing flag and cursor, as
            // on a recording device, but is not heard.
            if (alGetError() != AL_NO_ERROR) source_ = 0;
        }
        sync();
    }
    // The source must let go of the OpenAL buffer before the sample is released. The sample member
    // is destroyed after this body, which gives that order.
    ~SecondaryBuffer() override {
        detach();
    }
    // The device goes away first: the buffer keeps answering but plays nothing.
    void detach() {
        // A null device marks a buffer already detached, so the destructor may call this again
        // after the device has done so.
        if (!dev_) return;
        if (source_) {
            alSourceStop(source_);
            // Unhooks the sample's buffer from the source; while attached it could not be deleted.
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
            source_ = 0;
        }
        auto& list = dev_->buffers_;
        // The device's destructor loops until this list is empty, so the removal is what ends that
        // loop.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        dev_ = nullptr;
        playing_ = false;
    }

    HRESULT QueryInterface(const GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IDirectSound3DBuffer && (flags_ & DSBCAPS_CTRL3D)) {
            AddRef();
            *out = static_cast<IDirectSound3DBuffer*>(this);
            return DS_OK;
        }
        return DSERR_NOINTERFACE;
    }
    HRESULT GetCaps(DWORD* flags, DWORD* bytes) override {
        if (flags) *flags = flags_;
        if (bytes) *bytes = static_cast<DWORD>(sample_->bytes.size());
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT GetFormat(WAVEFORMATEX* f) override {
        if (!f) return DSERR_INVALIDPARAM;
        *f = sample_->format;
        return DS_OK;
    }
    // Treats the sample as a ring and gives out pointers straight into the shared bytes. With 1000
    // bytes, offset 800 and length 500, the first part is 200 bytes at 800 and the second is 300
    // bytes from the start.
    HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* b1, void** p2, DWORD* b2, DWORD flags) override {
        const DWORD size = static_cast<DWORD>(sample_->bytes.size());
        if (!p1 || !b1) return DSERR_INVALIDPARAM;
        if (flags & 2u /*DSBLOCK_ENTIREBUFFER*/) {
            offset = 0;
            bytes = size;
        }
        // A lock of the whole length is allowed at any offset inside the buffer; an empty one is
        // refused.
        if (offset >= size || bytes > size || bytes == 0) return DSERR_INVALIDPARAM;
        DWORD first = std::min(bytes, size - offset);
        *p1 = sample_->bytes.data() + offset;
        *b1 = first;
        // Without a wrap the second part is reported as null with length 0.
        if (p2) *p2 = bytes > first ? sample_->bytes.data() : nullptr;
        if (b2) *b2 = bytes > first ? bytes - first : 0;
        return DS_OK;
    }
    // The arguments are ignored and the whole sample is uploaded again, however little was
    // written. On a recording device the bytes are already in place.
    HRESULT Unlock(void*, DWORD, void*, DWORD) override {
        if (dev_ && dev_->useAl()) sample_->upload();
        return DS_OK;
    }
    // Playing a buffer that already plays changes the looping flag but does not restart it. The
    // position goes on from where it was, unless SetCurrentPosition left a frame waiting.
    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        if (!dev_) return DSERR_BUFFERLOST;
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        if (source_) {
            // The sample was uploaded again since this source last attached it, perhaps through a
            // duplicate. The source has to stop before its buffer can be changed.
            if (attachedGeneration_ != sample_->generation) {
                ALint state = 0;
                alGetSourcei(source_, AL_SOURCE_STATE, &state);
                ALint offset = 0;
                // Read before the stop, which sets the offset back to 0, so the sound can go on
                // from the same frame with the new data.
                alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
                alSourceStop(source_);
                alSourcei(source_, AL_BUFFER, static_cast<ALint>(sample_->alBuffer));
                attachedGeneration_ = sample_->generation;
                alSourcei(source_, AL_SAMPLE_OFFSET, pendingFrame_ >= 0 ? pendingFrame_ : offset);
            } else if (pendingFrame_ >= 0) {
                alSourcei(source_, AL_SAMPLE_OFFSET, pendingFrame_);
            }
            // The waiting frame is used once; a later Play must not jump back to it.
            pendingFrame_ = -1;
            alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
            ALint state = 0;
            alGetSourcei(source_, AL_SOURCE_STATE, &state);
            // Calling alSourcePlay on a playing source would start it again from the beginning.
            if (state != AL_PLAYING) alSourcePlay(source_);
        } else {
            if (pendingFrame_ >= 0) cursor_ = static_cast<double>(pendingFrame_) * sample_->format.nBlockAlign;
            pendingFrame_ = -1;
            playing_ = true;
        }
        return DS_OK;
    }
    HRESULT Stop() override {
        if (source_) {
            ALint state = 0;
            alGetSourcei(source_, AL_SOURCE_STATE, &state);
            // Paused and not stopped, because DirectSound keeps the position and a later Play goes
            // on from there.
            if (state == AL_PLAYING) alSourcePause(source_);
        }
        playing_ = false;
        return DS_OK;
    }
    // With a source, OpenAL's state decides, so a sound that ran to its end reports that it is no
    // longer playing.
    bool isPlaying() const {
        if (source_) {
            ALint state = 0;
            alGetSourcei(source_, AL_SOURCE_STATE, &state);
            return state == AL_PLAYING;
        }
        return playing_;
    }
    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        *status = 0;
        if (isPlaying()) *status = DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }
    // The position in bytes of the caller's format. A waiting frame comes first because the source
    // may not know it yet. Frame 100 of 16-bit stereo is byte 400, even where the upload was mixed
    // down to mono.
    DWORD playCursor() const {
        if (pendingFrame_ >= 0) return static_cast<DWORD>(pendingFrame_) * sample_->format.nBlockAlign;
        if (source_) {
            ALint frame = 0;
            alGetSourcei(source_, AL_SAMPLE_OFFSET, &frame);
            return static_cast<DWORD>(frame) * sample_->format.nBlockAlign;
        }
        return static_cast<DWORD>(cursor_);
    }
    // Play and write positions are the same here; no lead is reported between them.
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        DWORD c = playCursor();
        if (play) *play = c;
        if (write) *write = c;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override {
        const DWORD size = static_cast<DWORD>(sample_->bytes.size());
        if (position >= size && size > 0) return DSERR_INVALIDPARAM;
        // Rounded down to a whole frame: byte 1001 at 4 bytes per frame is frame 250.
        ALint frame = static_cast<ALint>(position / sample_->format.nBlockAlign);
        if (source_) {
            ALint state = 0;
            alGetSourcei(source_, AL_SOURCE_STATE, &state);
            // A playing source moves at once. A paused one is moved too, and the frame is also
            // kept for the next Play in case a new upload has to be attached there.
            if (state == AL_PLAYING || state == AL_PAUSED) {
                alSourcei(source_, AL_SAMPLE_OFFSET, frame);
                pendingFrame_ = state == AL_PAUSED ? frame : -1;
            } else {
                pendingFrame_ = frame;  // applied when it plays
            }
        } else {
            cursor_ = static_cast<double>(frame) * sample_->format.nBlockAlign;
        }
        return DS_OK;
    }
    // The volume is in hundredths of a decibel, 0 being full; sync turns it into a gain.
    HRESULT SetVolume(LONG v) override {
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (v < DSBVOLUME_MIN || v > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        volume_ = v;
        sync();
        return DS_OK;
    }
    HRESULT GetVolume(LONG* v) override {
        if (!v) return DSERR_INVALIDPARAM;
        *v = volume_;
        return DS_OK;
    }
    HRESULT SetPan(LONG p) override {
        // A 3D buffer gets its direction from its position, so pan is refused there even if its
        // flag was given.
        if (!(flags_ & DSBCAPS_CTRLPAN) || (flags_ & DSBCAPS_CTRL3D)) return DSERR_CONTROLUNAVAIL;
        if (p < DSBPAN_LEFT || p > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        pan_ = p;
        sync();
        return DS_OK;
    }
    HRESULT GetPan(LONG* p) override {
        if (!p) return DSERR_INVALIDPARAM;
        *p = pan_;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD f) override {
        if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        // The special value is replaced before the range check, which it need not pass itself.
        if (f == DSBFREQUENCY_ORIGINAL) f = sample_->format.nSamplesPerSec;
        if (f < DSBFREQUENCY_MIN || f > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
        frequency_ = f;
        sync();
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD* f) override {
        if (!f) return DSERR_INVALIDPARAM;
        *f = frequency_;
        return DS_OK;
    }

    // 3D buffer.
    HRESULT GetAllParameters(DS3DBUFFER* p) override {
        if (!p) return DSERR_INVALIDPARAM;
        *p = params_;
        return DS_OK;
    }
    HRESULT SetAllParameters(const DS3DBUFFER* p, DWORD apply) override {
        // The negated comparisons also refuse NaN. A maximum below the minimum is let through and
        // raised in sync.
        if (!p || !(p->flMinDistance > 0.0f) || !(p->flMaxDistance > 0.0f)) return DSERR_INVALIDPARAM;
        params_ = *p;
        params_.dwSize = sizeof params_;
        return changed(apply);
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override {
        params_.vPosition = D3DVECTOR{x, y, z};
        return changed(apply);
    }
    HRESULT SetMinDistance(float d, DWORD apply) override {
        if (!(d > 0.0f)) return DSERR_INVALIDPARAM;
        params_.flMinDistance = d;
        return changed(apply);
    }
    HRESULT SetMaxDistance(float d, DWORD apply) override {
        if (!(d > 0.0f)) return DSERR_INVALIDPARAM;
        params_.flMaxDistance = d;
        return changed(apply);
    }

    // Sends the whole state to the source.
    void sync() {
        // Without a source there is nothing to send, but the setters have stored their values, so
        // the getters and info() still report them.
        if (!source_ || !dev_) return;
        float gain = gainFromVolume(volume_);
        const bool is3D = (flags_ & DSBCAPS_CTRL3D) != 0;
        // The pitch is the wanted rate over the recorded one: 44100 for a 22050 sample gives 2.
        alSourcef(source_, AL_PITCH,
                  static_cast<float>(frequency_) / static_cast<float>(sample_->format.nSamplesPerSec));
        if (is3D) {
            const DS3DLISTENER& l = dev_->listener_;
            // In the head-relative and disabled modes the position counts from the listener, so
            // his own position is not subtracted below.
            bool relative = params_.dwMode != DS3DMODE_NORMAL;
            // A disabled 3D buffer is put at the listener's own place, so it has neither direction
            // nor distance.
            D3DVECTOR p = params_.dwMode == DS3DMODE_DISABLE ? D3DVECTOR{0.0f, 0.0f, 0.0f} : params_.vPosition;
            float dx = p.x - (relative ? 0.0f : l.vPosition.x);
            float dy = p.y - (relative ? 0.0f : l.vPosition.y);
            float dz = p.z - (relative ? 0.0f : l.vPosition.z);
            float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            // OpenAL's clamped model stops lowering the gain at maximum distance but does not
            // silence it. The mute is worked out only when sync runs, so it has to be refreshed
            // after the listener moves.
            if ((flags_ & DSBCAPS_MUTE3DATMAXDISTANCE) && dist > params_.flMaxDistance) gain = 0.0f;
            alSourcei(source_, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
            // DirectSound's z points forward and OpenAL's backward, so z changes sign for position
            // and velocity.
            alSource3f(source_, AL_POSITION, p.x, p.y, -p.z);
            alSource3f(source_, AL_VELOCITY, params_.vVelocity.x, params_.vVelocity.y, -params_.vVelocity.z);
            alSourcef(source_, AL_REFERENCE_DISTANCE, params_.flMinDistance);
            alSourcef(source_, AL_MAX_DISTANCE, std::max(params_.flMaxDistance, params_.flMinDistance));
            alSourcef(source_, AL_ROLLOFF_FACTOR, l.flRolloffFactor);
        } else {
            // Brings the pan range of -10000 to 10000 to -1 to 1.
            float x = static_cast<float>(pan_) / 10000.0f;
            alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
            // Places the sound on a half circle in front of the listener, so the distance stays 1:
            // a pan of 6000 gives x 0.6 and z -0.8.
            alSource3f(source_, AL_POSITION, x, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - x * x)));
            alSource3f(source_, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
            // A rolloff of 0 keeps distance from lowering a flat sound.
            alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
        }
        alSourcef(source_, AL_GAIN, gain);
    }

    // Moves the cursor by a stretch of output time. A buffer at half of kLoopbackRate with 4-byte
    // frames moves 100 * 0.5 * 4 = 200 bytes for 100 frames.
    void advance(int frames) {
        if (!playing_) return;
        const double rate = static_cast<double>(frequency_) / kLoopbackRate;
        const double size = static_cast<double>(sample_->bytes.size());
        cursor_ += frames * rate * sample_->format.nBlockAlign;
        if (cursor_ >= size) {
            if (looping_ && size > 0) {
                // The overshoot carries into the next round: 1200 in a 1000-byte loop becomes 200.
                cursor_ = std::fmod(cursor_, size);
            } else {
                // A sound that does not loop ends at position 0 and would start from the beginning
                // when played again.
                cursor_ = 0.0;
                playing_ = false;
            }
        }
        // Keep the cursor on a block boundary as a device reports it.
        double block = sample_->format.nBlockAlign;
        cursor_ = std::floor(cursor_ / block) * block;
    }

    BufferInfo info() const {
        BufferInfo i{};
        i.id = id_;
        i.playing = isPlaying();
        i.looping = looping_;
        i.volume = volume_;
        i.is3D = (flags_ & DSBCAPS_CTRL3D) != 0;
        i.params = params_;
        i.playCursor = playCursor();
        i.bytes = static_cast<DWORD>(sample_->bytes.size());
        return i;
    }

    const std::shared_ptr<Sample>& sample() const { return sample_; }
    DWORD flags() const { return flags_; }
    LONG volume_ = 0;
    LONG pan_ = 0;
    DWORD frequency_ = 0;
    DS3DBUFFER params_;

private:
    HRESULT changed(DWORD apply) {
        if (apply == DS3D_IMMEDIATE) sync();
        return DS_OK;
    }
    // Null after detach. It is not a counted reference, so a buffer does not keep its device
    // alive.
    SoundDevice* dev_;
    std::shared_ptr<Sample> sample_;
    DWORD flags_;
    int id_;
    ALuint source_ = 0;
    // The sample generation this source last attached, compared in Play.
    unsigned attachedGeneration_ = 0;
    // A frame to start from at the next Play, or -1 for none.
    ALint pendingFrame_ = -1;
    bool playing_ = false;  // recording device
    bool looping_ = false;
    double cursor_ = 0.0;   // recording device, bytes
};

// The buffers are detached first, while the context is still current, because deleting their
// sources needs it.
SoundDevice::~SoundDevice() {
    while (!buffers_.empty()) buffers_.back()->detach();
    if (context_) {
        // A context must not be current when it is destroyed, and the device can be closed only
        // after its context is gone.
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
    // A newer device may have taken this place already, and its entry must stay.
    if (g_current == this) g_current = nullptr;
}

void SoundDevice::applyListener() {
    if (!useAl()) return;
    const DS3DLISTENER& l = listener_;
    alListener3f(AL_POSITION, l.vPosition.x, l.vPosition.y, -l.vPosition.z);
    alListener3f(AL_VELOCITY, l.vVelocity.x, l.vVelocity.y, -l.vVelocity.z);
    // OpenAL expects the front vector followed by the up vector, here both with z turned round.
    ALfloat orientation[6] = {l.vOrientFront.x, l.vOrientFront.y, -l.vOrientFront.z,
                              l.vOrientTop.x,   l.vOrientTop.y,   -l.vOrientTop.z};
    alListenerfv(AL_ORIENTATION, orientation);
    // The distance factor gives metres per world unit: sound travels 343.3 m/s.
    alSpeedOfSound(343.3f / (l.flDistanceFactor > 0.0f ? l.flDistanceFactor : 1.0f));
    // SetAllParameters stores this factor unchecked, and OpenAL refuses a negative one.
    alDopplerFactor(l.flDopplerFactor >= 0.0f ? l.flDopplerFactor : 0.0f);
}

void SoundDevice::refreshAll3D() {
    for (SecondaryBuffer* b : buffers_) b->sync();
}

// Makes either a primary buffer, which takes no size or format, or a secondary buffer with its own
// sample. The output pointer is cleared before the other checks, so a refused call leaves null in
// it.
HRESULT SoundDevice::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!desc || desc->dwSize < sizeof(DSBUFFERDESC) || outer) return DSERR_INVALIDPARAM;
    if (level_ == 0) return DSERR_PRIOLEVELNEEDED;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        *out = new PrimaryBuffer(this, (desc->dwFlags & DSBCAPS_CTRL3D) != 0);
        return DS_OK;
    }
    if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    if (!validPcm(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    if (desc->dwBufferBytes < 4 || desc->dwBufferBytes > 0x0FFFFFFFu) return DSERR_INVALIDPARAM;
    auto sample = std::make_shared<Sample>();
    try {
        // Filled with silence: 8-bit samples are unsigned with their middle at 0x80, 16-bit
        // samples are signed with silence at 0.
        sample->bytes.assign(desc->dwBufferBytes, desc->lpwfxFormat->wBitsPerSample == 8 ? 0x80 : 0x00);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    sample->format = *desc->lpwfxFormat;
    sample->format.cbSize = 0;
    sample->mono = (desc->dwFlags & DSBCAPS_CTRL3D) != 0;
    sample->useAl = useAl();
    // Uploading the silence right away gives the source a buffer to play even before the first
    // Lock and Unlock.
    sample->upload();
    *out = new SecondaryBuffer(this, std::move(sample), desc->dwFlags);
    return DS_OK;
}

// The copy shares the sample, so data written through one buffer reaches the others at their next
// Play. It has its own source and settings and starts stopped.
HRESULT SoundDevice::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // The cast gives null for a null pointer and for a primary buffer, which has no sample to
    // share.
    auto* src = dynamic_cast<SecondaryBuffer*>(original);
    if (!src) return DSERR_INVALIDCALL;
    auto* copy = new SecondaryBuffer(this, src->sample(), src->flags());
    copy->volume_ = src->volume_;
    copy->pan_ = src->pan_;
    copy->frequency_ = src->frequency_;
    copy->params_ = src->params_;
    // The constructor has already sent the default settings, so the copied ones have to be sent
    // again.
    copy->sync();
    *out = copy;
    return DS_OK;
}

}  // namespace

void setDeviceMode(DeviceMode mode) { g_mode = mode; }
DeviceMode deviceMode() { return g_mode; }

bool loopbackAvailable() { return loopbackFns().open != nullptr; }

// Looks for signs of a sound system without opening one: environment settings first, then sockets
// of a running sound server, then the driver's playback devices.
bool soundDevicePresent() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("ALSOFT_DRIVERS") || set("PULSE_SERVER")) return true;
    // The file system calls report errors here instead of throwing, so a missing folder counts as
    // no device.
    std::error_code ec;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::filesystem::path dir(runtime);
        if (std::filesystem::exists(dir / "pulse" / "native", ec) || std::filesystem::exists(dir / "pipewire-0", ec))
            return true;
    }
    // A playback device of the sound card driver: /dev/snd/pcmC<card>D<device>p.
    for (std::filesystem::directory_iterator it("/dev/snd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The last letter gives the direction: pcmC0D0p plays, while pcmC0D0c captures and does
        // not count.
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p') return true;
    }
    return false;
}

void sayNoSoundDevice() {
    // Static, so the message appears once per process however often a device is tried.
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "QEL: no sound device was found, so sound is off.\n");
}

// A mode set by setDeviceMode wins over the environment; Automatic is the one that consults it.
DeviceMode effectiveDeviceMode() {
    if (g_mode != DeviceMode::Automatic) return g_mode;
    const char* headless = std::getenv("QEL_HEADLESS");
    // A value that is empty or begins with 0 counts as not headless.
    if (headless && *headless && *headless != '0')
        return loopbackAvailable() ? DeviceMode::Loopback : DeviceMode::Recording;
    return DeviceMode::Output;
}

// The frames are stereo floats, so out needs room for 2 * frames values. The answer is false
// unless the current device was opened for loopback.
bool renderLoopback(float* out, int frames) {
    if (!g_current || !g_current->render_ || !g_current->device_ || frames < 0 || !out) return false;
    g_current->render_(g_current->device_, out, frames);
    return true;
}

// Affects only buffers that play without an OpenAL source; with one, playing_ stays false and
// advance returns at once.
void advanceRecording(int frames) {
    if (!g_current || frames <= 0) return;
    for (SecondaryBuffer* b : g_current->buffers_) b->advance(frames);
}

// 2000 units are 20 decibels, a factor of ten: -2000 gives 0.1. The lowest setting is made true
// silence, which the formula alone would not reach.
float gainFromVolume(LONG volume) {
    if (volume <= DSBVOLUME_MIN) return 0.0f;
    if (volume >= DSBVOLUME_MAX) return 1.0f;
    return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

// With a minimum of 10 and a maximum of 100, distance 5 gives 1, 40 gives 0.25 and 400 gives 0.1,
// or 0 when muting is on.
float distanceGain(float distance, float minDistance, float maxDistance, bool muteAtMax) {
    if (muteAtMax && distance > maxDistance) return 0.0f;
    float d = std::min(std::max(distance, minDistance), std::max(maxDistance, minDistance));
    return d > 0.0f ? minDistance / d : 1.0f;
}

// Returns copies in the order the buffers were created, so the list stays readable after buffers
// are released.
std::vector<BufferInfo> liveBuffers() {
    std::vector<BufferInfo> out;
    if (!g_current) return out;
    for (SecondaryBuffer* b : g_current->buffers_) out.push_back(b->info());
    return out;
}

}  // namespace qel::audio

// Reports one driver with a null id, meaning the default device. The callback's answer is not
// needed, as there is no second entry to stop before.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    if (!callback) return DSERR_INVALIDPARAM;
    if (qel::audio::effectiveDeviceMode() == qel::audio::DeviceMode::None) return DS_OK;
    callback(nullptr, "Primary Sound Driver", "", context);
    return DS_OK;
}

// The device id is ignored; the mode alone decides what is opened.
HRESULT DirectSoundCreate(const GUID*, IDirectSound** out, void* outer) {
    using namespace qel::audio;
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOINTERFACE;
    DeviceMode mode = effectiveDeviceMode();
    if (mode == DeviceMode::None) return DSERR_NODRIVER;
    auto* dev = new SoundDevice(mode);
    HRESULT hr = dev->open();
    if (FAILED(hr)) {
        // Drops the only reference, so the destructor closes whatever open() had managed to
        // create.
        dev->Release();
        return hr;
    }
    // Set only after a successful open. A second device takes over this place while the first goes
    // on working for its owner.
    g_current = dev;
    *out = dev;
    return DS_OK;
}
