/*
 * Loads RIFF WAVE sounds into DirectSound buffers and plays them, flat or placed in 3D around the
 * camera. A load parses the wave into the slot's sample memory, copies that into the first voice,
 * duplicates it twice more for type 2, then frees the memory. Playing passes a parameter block
 * whose flags say which values count; the slot's type decides whether a busy voice is left
 * running, restarted or taken over. The positional functions turn world coordinates into camera
 * space first, because voices expect listener-relative values.
 */
#include "game/shell/audio/sound.h"

#include "game/shell/audio/soundmgr.h"
#include "platform/base/byteorder.h"

#include <cmath>
#include <cstring>

HWND g_hSoundWindow = nullptr;

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
// Counted in buffer bytes, so the time it stands for depends on the format: at 44100 bytes per
// second it is about 0.23 seconds.
constexpr uint32_t kTakeOverRewindBytes = 10000;

// Volume is left out because it goes through the plain buffer, while these four values go through
// the 3D interface.
bool any3DFlag(uint32_t flags) {
    return (flags & (SOUNDPARAM_POSITION | SOUNDPARAM_VELOCITY | SOUNDPARAM_MINDISTANCE | SOUNDPARAM_MAXDISTANCE)) != 0;
}

}  // namespace

// --- cssSoundBuffer ------------------------------------------------------------------------

HRESULT cssSoundBuffer::take3DInterface() {
    void* iface = nullptr;
    HRESULT hr = pBuffer->QueryInterface(IID_IDirectSound3DBuffer, &iface);
    if (FAILED(hr)) return hr;
    p3DBuffer = static_cast<IDirectSound3DBuffer*>(iface);
    // DirectSound requires dwSize to be filled in before the call. Reading the current values here
    // lets iSet3DParams change just the flagged members and still write the whole structure back.
    Params3D.dwSize = sizeof Params3D;
    return p3DBuffer->GetAllParameters(&Params3D);
}

HRESULT cssSoundBuffer::iCreate(IDirectSound* ds, bool b3D, cssSoundSlot& slot) {
    // Checked before vRelease, so a call refused here leaves an existing voice as it was.
    if (!ds || slot.WaveData.empty() || slot.uWaveSize == 0) return CO_E_NOTINITIALIZED;
    vRelease();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Deferred location leaves the choice of a hardware or software voice to Play; the priority
    // and terminate flags in iPlay depend on it.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_LOCDEFER;
    if (b3D) desc.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
    desc.dwBufferBytes = slot.uWaveSize;
    WAVEFORMATEX format = slot.Format;
    desc.lpwfxFormat = &format;
    HRESULT hr = ds->CreateSoundBuffer(&desc, &pBuffer, nullptr);
    if (FAILED(hr)) {
        pBuffer = nullptr;
        return hr;
    }
    if (b3D) {
        hr = take3DInterface();
        if (FAILED(hr)) {
            vRelease();
            return hr;
        }
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The lock can come back as two regions. Together they cover the whole buffer, so the second
    // copy continues at offset n1 of the samples.
    hr = pBuffer->Lock(0, slot.uWaveSize, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr)) {
        vRelease();
        return hr;
    }
    std::memcpy(p1, slot.WaveData.data(), n1);
    if (p2 && n2) std::memcpy(p2, slot.WaveData.data() + n1, n2);
    pBuffer->Unlock(p1, n1, p2, n2);
    return DS_OK;
}

// The duplicate shares the source's sample memory, so no wave data is needed here, but it has its
// own play position, volume and 3D settings.
HRESULT cssSoundBuffer::iDuplicate(IDirectSound* ds, IDirectSoundBuffer* source) {
    if (!ds || !source) return CO_E_NOTINITIALIZED;
    vRelease();
    HRESULT hr = ds->DuplicateSoundBuffer(source, &pBuffer);
    if (FAILED(hr)) {
        pBuffer = nullptr;
        return hr;
    }
    // Whether the voice is 3D is read from the new buffer's own capabilities, as the caller passes
    // no such flag.
    DWORD flags = 0;
    pBuffer->GetCaps(&flags, nullptr);
    if (flags & DSBCAPS_CTRL3D) {
        hr = take3DInterface();
        if (FAILED(hr)) {
            vRelease();
            return hr;
        }
    }
    return DS_OK;
}

// Pointers are cleared after release, so a repeated call does nothing. The distance goes back to
// zero so that a rebuilt voice does not compete in vPlay with an old position.
void cssSoundBuffer::vRelease() {
    if (p3DBuffer) {
        p3DBuffer->Release();
        p3DBuffer = nullptr;
    }
    if (pBuffer) {
        pBuffer->Stop();
        pBuffer->Release();
        pBuffer = nullptr;
    }
    fDistanceSq = 0.0f;
}

bool cssSoundBuffer::bIsPlaying() {
    if (!pBuffer) return false;
    DWORD status = 0;
    // A failed status query counts as not playing, which makes vPlay try to start the voice.
    if (FAILED(pBuffer->GetStatus(&status))) return false;
    return (status & DSBSTATUS_PLAYING) != 0;
}

// Returns 0 for a missing buffer or failed query, which vPlay takes as a voice too early in its
// sound to rewind.
uint32_t cssSoundBuffer::uGetPlayPosition() {
    if (!pBuffer) return 0;
    DWORD play = 0, write = 0;
    if (FAILED(pBuffer->GetCurrentPosition(&play, &write))) return 0;
    return play;
}

HRESULT cssSoundBuffer::iPlay(int priority, bool loop) {
    if (!pBuffer) return CO_E_NOTINITIALIZED;
    // Play resumes from the current position, so without this a voice stopped halfway would start
    // in the middle.
    pBuffer->SetCurrentPosition(0);
    DWORD flags = DSBPLAY_TERMINATEBY_DISTANCE | DSBPLAY_TERMINATEBY_PRIORITY | (loop ? DSBPLAY_LOOPING : 0);
    return pBuffer->Play(0, static_cast<DWORD>(priority), flags);
}

HRESULT cssSoundBuffer::iStop() { return pBuffer ? pBuffer->Stop() : CO_E_NOTINITIALIZED; }

HRESULT cssSoundBuffer::iRewind(uint32_t position) {
    return pBuffer ? pBuffer->SetCurrentPosition(position) : CO_E_NOTINITIALIZED;
}

HRESULT cssSoundBuffer::iSetVolume(int32_t volume) {
    return pBuffer ? pBuffer->SetVolume(volume) : CO_E_NOTINITIALIZED;
}

HRESULT cssSoundBuffer::iSet3DParams(const stcSoundParams& p) {
    // A voice without a 3D interface reports success, so the same parameter block can be sent to
    // flat and 3D voices alike.
    if (!p3DBuffer) return DS_OK;
    if (p.dwFlags & SOUNDPARAM_POSITION) {
        // The height loses its sign: a source at y = -5 is placed at y = 5. The squared distance
        // kept for vPlay is the same either way.
        Params3D.vPosition = D3DVECTOR{p.vPosition.x, std::fabs(p.vPosition.y), p.vPosition.z};
        const D3DVECTOR& v = Params3D.vPosition;
        fDistanceSq = v.x * v.x + v.y * v.y + v.z * v.z;
    }
    if (p.dwFlags & SOUNDPARAM_VELOCITY) Params3D.vVelocity = p.vVelocity;
    if (p.dwFlags & SOUNDPARAM_MINDISTANCE) Params3D.flMinDistance = p.fMinDistance;
    if (p.dwFlags & SOUNDPARAM_MAXDISTANCE) Params3D.flMaxDistance = p.fMaxDistance;
    if (any3DFlag(p.dwFlags)) return p3DBuffer->SetAllParameters(&Params3D, DS3D_IMMEDIATE);
    return DS_OK;
}

// Both parts are attempted even if the volume fails; the first failure is the one returned.
HRESULT cssSoundBuffer::iApplyParams(const stcSoundParams& p) {
    HRESULT hr = DS_OK;
    if (p.dwFlags & SOUNDPARAM_VOLUME) hr = iSetVolume(p.iVolume);
    if (any3DFlag(p.dwFlags)) {
        HRESULT h3 = iSet3DParams(p);
        if (SUCCEEDED(hr)) hr = h3;
    }
    return hr;
}

// --- cssSoundSlot ----------------------------------------------------------------------------

HRESULT cssSoundSlot::iLoadWave(IDirectSound* ds, const char* path, bool space, int type, int priority) {
    if (!path) return E_INVALIDARG;
    vRelease();
    MMIOINFO info{};
    // The allocated buffer matters: iLoadOpenWave reads the samples directly out of the I/O
    // buffer.
    hFile = mmioOpenA(path, &info, MMIO_ALLOCBUF | MMIO_READ);
    if (!hFile) return E_FAIL;
    return iLoadOpenWave(ds, space, type, priority);
}

HRESULT cssSoundSlot::iLoadWaveImage(IDirectSound* ds, const uint8_t* data, size_t size, bool space, int type,
                                     int priority) {
    // The limit keeps the size within the signed LONG that cchBuffer takes.
    if (!data || size > 0x7FFFFFFF) return E_INVALIDARG;
    vRelease();
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    // The image itself serves as the I/O buffer and must stay valid until the call returns. The
    // cast drops const for the API's sake; the file is opened for reading.
    info.pchBuffer = const_cast<char*>(reinterpret_cast<const char*>(data));
    info.cchBuffer = static_cast<LONG>(size);
    hFile = mmioOpenA(nullptr, &info, MMIO_READ);
    if (!hFile) return E_FAIL;
    return iLoadOpenWave(ds, space, type, priority);
}

// Expects hFile open and WaveData empty, since samples are appended; both callers run vRelease
// first. The file is closed on each way out.
HRESULT cssSoundSlot::iLoadOpenWave(IDirectSound* ds, bool space, int type, int priority) {
    auto closeFile = [this]() {
        if (hFile) mmioClose(hFile, 0);
        hFile = nullptr;
    };

    // The outer chunk: RIFF of form WAVE.
    ckRiff = MMCKINFO{};
    if (mmioDescend(hFile, &ckRiff, nullptr, 0) != MMSYSERR_NOERROR || ckRiff.ckid != FOURCC_RIFF ||
        ckRiff.fccType != kWave) {
        closeFile();
        return E_FAIL;
    }

    // The format chunk, read within its own bounds.
    ckIn = MMCKINFO{};
    ckIn.ckid = kFmt;
    if (mmioDescend(hFile, &ckIn, &ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || ckIn.cksize < 16) {
        closeFile();
        return E_FAIL;
    }
    uint8_t raw[18] = {};
    // The first 16 bytes are common to all formats and the next two hold the extra size. A 17-byte
    // chunk is therefore read as 16.
    LONG want = ckIn.cksize >= 18 ? 18 : 16;
    if (mmioRead(hFile, reinterpret_cast<char*>(raw), want) != want) {
        closeFile();
        return E_FAIL;
    }
    Format.wFormatTag = qel::readLE16(raw);
    Format.nChannels = qel::readLE16(raw + 2);
    Format.nSamplesPerSec = qel::readLE32(raw + 4);
    Format.nAvgBytesPerSec = qel::readLE32(raw + 8);
    Format.nBlockAlign = qel::readLE16(raw + 12);
    Format.wBitsPerSample = qel::readLE16(raw + 14);
    Format.cbSize = 0;
    if (Format.wFormatTag != WAVE_FORMAT_PCM && want == 18) {
        // Extra format bytes: they must lie inside the chunk.
        uint16_t extra = qel::readLE16(raw + 16);
        if (static_cast<uint32_t>(extra) > ckIn.cksize - 18 || mmioSeek(hFile, extra, MMIO_SEEK_CUR) < 0) {
            closeFile();
            return E_FAIL;
        }
        Format.cbSize = extra;
    }
    if (mmioAscend(hFile, &ckIn, 0) != MMSYSERR_NOERROR) {
        closeFile();
        return E_FAIL;
    }

    // Back to the start of the RIFF data; then the data chunk.
    if (mmioSeek(hFile, static_cast<LONG>(ckRiff.dwDataOffset + 4), MMIO_SEEK_SET) < 0) {
        closeFile();
        return E_FAIL;
    }
    ckIn = MMCKINFO{};
    ckIn.ckid = kData;
    if (mmioDescend(hFile, &ckIn, &ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        closeFile();
        return E_FAIL;
    }
    uDataSize = ckIn.cksize;

    // Read the chunk through the I/O buffer. The allocation grows with what
    // the file really holds, so a chunk size that promises more than the
    // file has costs nothing; a chunk cut short keeps only the whole sample
    // frames that were read (never unread memory), and the load reports it.
    HRESULT result = S_OK;
    // Works on a copy of the file's buffer state: pchNext is moved by hand, mmioAdvance refills
    // the buffer, and mmioSetInfo hands the state back before closing.
    MMIOINFO io{};
    mmioGetInfo(hFile, &io, 0);
    uint32_t left = uDataSize;
    while (left > 0) {
        if (io.pchNext == io.pchEndRead) {
            mmioAdvance(hFile, &io, 0);
            if (io.pchNext == io.pchEndRead) {
                result = E_FAIL;  // the file ends inside the chunk
                break;
            }
        }
        size_t avail = static_cast<size_t>(io.pchEndRead - io.pchNext);
        size_t take = avail < left ? avail : left;
        WaveData.insert(WaveData.end(), reinterpret_cast<uint8_t*>(io.pchNext),
                        reinterpret_cast<uint8_t*>(io.pchNext) + take);
        io.pchNext += take;
        left -= static_cast<uint32_t>(take);
    }
    mmioSetInfo(hFile, &io, 0);
    closeFile();
    // Drops a trailing partial frame: 10 bytes with a block align of 4 become 8.
    if (Format.nBlockAlign > 0) WaveData.resize(WaveData.size() - WaveData.size() % Format.nBlockAlign);
    uWaveSize = static_cast<uint32_t>(WaveData.size());

    iPriority = priority;
    iType = type;
    b3D = space ? 1 : 0;
    HRESULT hr = aBuffers[0].iCreate(ds, space, *this);
    // Type 2 gets three voices so the sound can overlap itself; the other types use the first
    // voice alone.
    if (SUCCEEDED(hr) && type == 2) {
        for (int i = 1; i < 3 && SUCCEEDED(hr); ++i) hr = aBuffers[i].iDuplicate(ds, aBuffers[0].pBuffer);
        if (FAILED(hr)) vStopAll();
    }
    // The buffers hold their own copy by now, so the samples can go whether or not creation
    // worked.
    WaveData.clear();
    WaveData.shrink_to_fit();
    uWaveSize = 0;
    if (FAILED(hr)) {
        // A partly built set is released whole, so bIsLoaded turns false and no slot is left with
        // fewer voices than its type needs.
        for (cssSoundBuffer& b : aBuffers) b.vRelease();
        return hr;
    }
    // Can be E_FAIL with the slot loaded and playable, when the data chunk was cut short.
    return result;
}

void cssSoundSlot::vRelease() {
    for (cssSoundBuffer& b : aBuffers) b.vRelease();
    WaveData.clear();
    WaveData.shrink_to_fit();
    uWaveSize = 0;
    uDataSize = 0;
    if (hFile) {
        mmioClose(hFile, 0);
        hFile = nullptr;
    }
}

// Type 0 updates a running voice without restarting it, type 1 restarts it, and type 2 looks for a
// free voice before taking over a distant one. Other types do nothing.
void cssSoundSlot::vPlay(const stcSoundParams& params, bool loop) {
    switch (iType) {
    case 0: {
        cssSoundBuffer& b = aBuffers[0];
        b.iApplyParams(params);
        if (!b.bIsPlaying()) b.iPlay(iPriority, loop);
        break;
    }
    case 1: {
        cssSoundBuffer& b = aBuffers[0];
        b.iApplyParams(params);
        if (b.bIsPlaying())
            b.iRewind(0);
        else
            b.iPlay(iPriority, loop);
        break;
    }
    case 2: {
        // The first idle voice wins, whatever its last distance was.
        for (cssSoundBuffer& b : aBuffers) {
            if (b.pBuffer && !b.bIsPlaying()) {
                b.iApplyParams(params);
                b.iPlay(iPriority, loop);
                return;
            }
        }
        const D3DVECTOR& p = params.vPosition;
        float newSq = p.x * p.x + p.y * p.y + p.z * p.z;
        cssSoundBuffer* chosen = nullptr;
        for (cssSoundBuffer& b : aBuffers) {
            // Picks the farthest voice that is strictly farther than the new sound. With voices at
            // squared distances 100, 400 and 225, a new sound at 200 takes the one at 400, while
            // one at 500 is dropped.
            if (!b.pBuffer || !(b.fDistanceSq > newSq)) continue;
            if (!chosen || b.fDistanceSq > chosen->fDistanceSq) chosen = &b;
        }
        if (!chosen) return;  // farther than every voice: dropped
        // The taken voice keeps running, so iPlay is not called and its loop setting stays. Near
        // its beginning it just moves to the new place; past the threshold it also restarts.
        if (chosen->uGetPlayPosition() > kTakeOverRewindBytes) chosen->iRewind(0);
        chosen->iApplyParams(params);
        break;
    }
    default:
        break;
    }
}

// Type 2 voices are left to finish and success is returned; vStopAll is the call that silences
// them.
HRESULT cssSoundSlot::iStop() {
    if (iType == 2) return DS_OK;
    if (aBuffers[0].bIsPlaying()) return aBuffers[0].iStop();
    return DS_OK;
}

void cssSoundSlot::vStopAll() {
    for (cssSoundBuffer& b : aBuffers)
        if (b.pBuffer) b.iStop();
}

bool cssSoundSlot::bIsPlaying() { return aBuffers[0].bIsPlaying(); }

// Any nonzero flags apply iVolume, so callers must fill it in. Type 2 voices take no 3D values
// here, since each keeps the position it was started with.
void cssSoundSlot::vSetParams(const stcSoundParams& params) {
    if (params.dwFlags == 0) return;
    if (iType == 2) {
        for (cssSoundBuffer& b : aBuffers) b.iSetVolume(params.iVolume);
    } else {
        aBuffers[0].iSetVolume(params.iVolume);
    }
    if (b3D && (iType == 0 || iType == 1) && aBuffers[0].bIsPlaying()) aBuffers[0].iSet3DParams(params);
}

// --- positional play -------------------------------------------------------------------------

bool Sound_bListenerRelative(const D3DVECTOR& w, D3DVECTOR& out) {
    if (!pSoundView()) return false;
    const SoundView& v = *pSoundView();
    const float(*m)[4] = v.mCamera.m;
    if (v.bFullMap) {
        const float s = v.fSavedMapDistance;
        // Measures from a point s behind the camera along its forward vector, then applies the
        // rotation part alone. With the camera at (0,100,0), forward (0,-1,0) and s = 50, the
        // world origin gives d = (0,-150,0).
        D3DVECTOR d{w.x - v.vCameraPosition.x + s * v.vCameraForward.x,
                    w.y - v.vCameraPosition.y + s * v.vCameraForward.y,
                    w.z - v.vCameraPosition.z + s * v.vCameraForward.z};
        out = D3DVECTOR{d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                        d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
    } else {
        out = D3DVECTOR{w.x * m[0][0] + w.y * m[1][0] + w.z * m[2][0] + m[3][0],
                        w.x * m[0][1] + w.y * m[1][1] + w.z * m[2][1] + m[3][1],
                        w.x * m[0][2] + w.y * m[1][2] + w.z * m[2][2] + m[3][2]};
    }
    return true;
}

// The translation row is left out because a velocity is a direction and must not shift with the
// camera's position.
D3DVECTOR Sound_vListenerRelativeVelocity(const D3DVECTOR& d) {
    if (!pSoundView()) return D3DVECTOR{0.0f, 0.0f, 0.0f};
    const float(*m)[4] = pSoundView()->mCamera.m;
    return D3DVECTOR{d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                     d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}

void Sound_vPlaySlot(int slot) {
    cssSoundSlot* s = Sound_rManager().pSlot(slot);
    if (!s || !s->bIsLoaded()) return;
    // Zero initialization puts the position at the listener and the velocity at rest; with all
    // flags set, these replace what an earlier play left in the voice.
    stcSoundParams p{};
    p.dwFlags = SOUNDPARAM_ALL;
    p.fMinDistance = 10.0f;
    p.fMaxDistance = 1000.0f;
    p.iVolume = Sound_iVolumeOfIndex(g_SoundState.aSoundChannels[SOUNDCH_3D].iVolume);
    s->vPlay(p, false);
}

void Sound_vUpdate3DSound(const D3DVECTOR& position, const D3DVECTOR& velocity, int slot, float minDistance,
                          float rangeFactor) {
    if (!Sound_bChannelOn(SOUNDCH_3D) || !pSoundView()) return;
    cssSoundSlot* s = Sound_rManager().pSlot(slot);
    // Limited to 3D slots of type 2, whose voices each carry their own distance for the takeover
    // in vPlay.
    if (!s || !s->bIsLoaded() || !s->b3D || s->iType != 2) return;
    D3DVECTOR rel{};
    if (!Sound_bListenerRelative(position, rel)) return;
    D3DVECTOR vel = Sound_vListenerRelativeVelocity(velocity);
    const float range = minDistance * rangeFactor;
    const float distSq = rel.x * rel.x + rel.y * rel.y + rel.z * rel.z;
    // Squares are compared to avoid a root. With minimum 10 and factor 5 the range is 50, so a
    // source at (30,40,0) gives 2500 and still plays.
    if (distSq > range * range) return;
    stcSoundParams p{};
    p.dwFlags = SOUNDPARAM_ALL;
    p.vPosition = rel;
    p.vVelocity = vel;
    p.fMinDistance = minDistance;
    // The cutoff range is also the voice's maximum distance, where buffers created with the mute
    // flag fall silent.
    p.fMaxDistance = range;
    p.iVolume = Sound_iVolumeOfIndex(g_SoundState.aSoundChannels[SOUNDCH_3D].iVolume);
    s->vPlay(p, false);
}

// Picks the same kind of slot that Sound_vUpdate3DSound plays; flat slots and other types are not
// stopped.
void Sound_vStopAllSlots3D() {
    cssSoundManager& m = Sound_rManager();
    for (cssSoundSlot& s : m.aSlots)
        if (s.bIsLoaded() && s.b3D && s.iType == 2 && s.bIsPlaying()) s.vStopAll();
}
