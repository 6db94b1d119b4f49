/*
 * Checks the sound layer through its public calls, mostly by comparing measured loudness or cursor
 * positions with values worked out by hand. Loopback tests start a buffer, pull the mix out with
 * renderLoopback and take the RMS of what arrives; time passes for them only while they render.
 * Recording tests move time with advanceRecording and read buffer state instead of sound. The
 * device mode is global state, so it has to be set before a device is opened, and a guard object
 * puts it back when the test ends.
 */
#include "platform/audio/dsound.h"

#include "platform/audio/wavefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using qel::audio::DeviceMode;

// Tests share one process-wide mode. Restoring Automatic in the destructor also covers a test that
// leaves early through a failed ASSERT, or one that changes the mode again midway.
struct DeviceGuard {
    explicit DeviceGuard(DeviceMode mode) { qel::audio::setDeviceMode(mode); }
    ~DeviceGuard() { qel::audio::setDeviceMode(DeviceMode::Automatic); }
};

// Returns a mono 16-bit buffer already filled with the samples, or null if creation fails. The
// caller owns the reference and must release it.
IDirectSoundBuffer* makeBuffer(IDirectSound* ds, const std::vector<int16_t>& samples, DWORD flags,
                               int rate = 44100) {
    WAVEFORMATEX f = qel::audio::pcmFormat(1, rate, 16);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = flags;
    d.dwBufferBytes = static_cast<DWORD>(samples.size() * 2);
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    if (FAILED(ds->CreateSoundBuffer(&d, &b, nullptr))) return nullptr;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Locking the whole buffer from offset 0 cannot wrap, so the first part covers everything and
    // the copy below ignores the second.
    EXPECT_EQ(b->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, samples.data(), n1);
    b->Unlock(p1, n1, p2, n2);
    return b;
}

// Sets the priority level straight away, because CreateSoundBuffer refuses to work on a device
// that has no cooperative level.
IDirectSound* openDevice() {
    IDirectSound* ds = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &ds, nullptr))) return nullptr;
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    return ds;
}

// RMS of both channels over `frames` frames after letting gain ramps settle.
double renderRms(int frames) {
    // These 2048 frames, about 46 ms, are thrown away so that a volume or position change made
    // just before the call does not blur the measurement. Playback therefore advances by 2048 +
    // frames per call.
    std::vector<float> settle(2 * 2048);
    qel::audio::renderLoopback(settle.data(), 2048);
    std::vector<float> out(static_cast<size_t>(2 * frames));
    EXPECT_TRUE(qel::audio::renderLoopback(out.data(), frames));
    double sum = 0.0;
    for (float v : out) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / out.size());
}

// A seamless one-second loop of a 441 Hz sine (100 samples a cycle): every
// 4410-frame window holds whole cycles.
std::vector<int16_t> loopTone() {
    // 44100 samples are exactly 441 cycles of 100, so the last sample leads into the first without
    // a click when the buffer loops.
    std::vector<int16_t> out(44100);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * 3.14159265358979 * (i % 100) / 100.0)));
    return out;
}

TEST(Volume, GainFromHundredthsOfADecibel) {
    EXPECT_EQ(qel::audio::gainFromVolume(-10000), 0.0f);
    // -2915 hundredths are -29.15 dB, a gain of 10^-1.4575 or about 0.035.
    EXPECT_NEAR(qel::audio::gainFromVolume(-2915), std::pow(10.0, -2915.0 / 2000.0), 1e-6);
    EXPECT_EQ(qel::audio::gainFromVolume(0), 1.0f);
    // 10 / 50 gives 0.2. Below, 100 is still audible at 10 / 100 while 100.5 is muted; without
    // muting, 400 is clamped to 100; and 2 is raised to the minimum of 10, giving 1.
    EXPECT_NEAR(qel::audio::distanceGain(50.0f, 10.0f, 100.0f, true), 0.2f, 1e-6);
    EXPECT_EQ(qel::audio::distanceGain(100.0f, 10.0f, 100.0f, true), 0.1f);
    EXPECT_EQ(qel::audio::distanceGain(100.5f, 10.0f, 100.0f, true), 0.0f);
    EXPECT_EQ(qel::audio::distanceGain(400.0f, 10.0f, 100.0f, false), 0.1f);
    EXPECT_EQ(qel::audio::distanceGain(2.0f, 10.0f, 100.0f, true), 1.0f);
}

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qel::audio::loopbackAvailable()) GTEST_SKIP() << "OpenAL Soft loopback device not available";
        guard = std::make_unique<DeviceGuard>(DeviceMode::Loopback);
        ds = openDevice();
        ASSERT_NE(ds, nullptr);
    }
    // Runs even when SetUp skipped or failed, hence the null check. The device is released while
    // its own mode is still in force, and only then does the guard restore Automatic.
    void TearDown() override {
        if (ds) ds->Release();
        guard.reset();
    }
    std::unique_ptr<DeviceGuard> guard;
    IDirectSound* ds = nullptr;
};

TEST_F(LoopbackTest, VolumeGivesTheDesignedGain) {
    IDirectSoundBuffer* b = makeBuffer(ds, loopTone(), DSBCAPS_CTRLVOLUME);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const double full = renderRms(4410);
    // Later readings are divided by this one, which cancels the tone's own level. The check makes
    // sure the divisor is not silence.
    ASSERT_GT(full, 0.05);
    ASSERT_EQ(b->SetVolume(-2915), DS_OK);
    const double expected = std::pow(10.0, -2915.0 / 2000.0);
    EXPECT_NEAR(renderRms(4410) / full, expected, expected * 0.01);
    ASSERT_EQ(b->SetVolume(-10000), DS_OK);
    EXPECT_LT(renderRms(4410), 1e-6);
    ASSERT_EQ(b->SetVolume(0), DS_OK);
    EXPECT_NEAR(renderRms(4410) / full, 1.0, 0.01);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(LoopbackTest, DistanceLawAtMinimumMaximumAndBeyond) {
    // Listener at the origin looking along +z; the sound straight ahead.
    DSBUFFERDESC pd{};
    pd.dwSize = sizeof pd;
    pd.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&pd, &primary, nullptr), DS_OK);
    void* l = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &l), DS_OK);
    auto* listener = static_cast<IDirectSound3DListener*>(l);
    primary->Release();
    ASSERT_EQ(listener->SetDistanceFactor(0.001f, DS3D_IMMEDIATE), DS_OK);

    IDirectSoundBuffer* b =
        makeBuffer(ds, loopTone(), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE);
    ASSERT_NE(b, nullptr);
    void* i3 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &i3), DS_OK);
    auto* b3 = static_cast<IDirectSound3DBuffer*>(i3);
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    // Reading the current parameters first keeps the fields this test does not set at their
    // existing values.
    ASSERT_EQ(b3->GetAllParameters(&p), DS_OK);
    p.flMinDistance = 10.0f;
    p.flMaxDistance = 100.0f;
    p.vPosition = D3DVECTOR{0.0f, 0.0f, 10.0f};
    ASSERT_EQ(b3->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // At distance 10, equal to the minimum, the gain is 1, so this is the reference for the ratios
    // below.
    const double atMin = renderRms(4410);
    ASSERT_GT(atMin, 0.01);

    struct Case {
        float distance;
        double gain;
    };
    // With minimum 10 and maximum 100: 5 counts as 10 and gives 1, 40 gives 10 / 40 = 0.25, 100
    // gives 0.1, and anything farther is muted. The voice keeps looping while it is moved.
    for (Case c : {Case{5.0f, 1.0}, Case{40.0f, 0.25}, Case{100.0f, 0.1}, Case{100.5f, 0.0}, Case{400.0f, 0.0}}) {
        SCOPED_TRACE(c.distance);
        ASSERT_EQ(b3->SetPosition(0.0f, 0.0f, c.distance, DS3D_IMMEDIATE), DS_OK);
        EXPECT_NEAR(renderRms(4410) / atMin, c.gain, 0.005);
    }
    b3->Release();
    b->Release();

    // Without the mute flag the gain stays at its maximum-distance value.
    IDirectSoundBuffer* plain = makeBuffer(ds, loopTone(), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D);
    ASSERT_EQ(plain->QueryInterface(IID_IDirectSound3DBuffer, &i3), DS_OK);
    b3 = static_cast<IDirectSound3DBuffer*>(i3);
    // p still holds the minimum of 10 and maximum of 100, so 400 is clamped to 100 and gives 0.1.
    // The tone is the same, so atMin remains a valid reference.
    p.vPosition = D3DVECTOR{0.0f, 0.0f, 400.0f};
    ASSERT_EQ(b3->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(plain->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_NEAR(renderRms(4410) / atMin, 0.1, 0.005);
    b3->Release();
    plain->Release();
    listener->Release();
}

TEST_F(LoopbackTest, PlayCursorStopAndDuplicates) {
    std::vector<int16_t> tone = qel::audio::makeTone(44100, 441.0f, 0.5f, 0.5f);  // 44100 bytes
    IDirectSoundBuffer* b = makeBuffer(ds, tone, DSBCAPS_CTRLVOLUME);
    ASSERT_NE(b, nullptr);
    IDirectSoundBuffer* dup = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(b, &dup), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    std::vector<float> scratch(2 * 4410);
    qel::audio::renderLoopback(scratch.data(), 4410);
    DWORD play = 0;
    b->GetCurrentPosition(&play, nullptr);
    // 4410 frames of 2 bytes are 8820 bytes; the tolerance of 600 bytes allows for 300 frames of
    // difference.
    EXPECT_NEAR(static_cast<double>(play), 8820.0, 600.0);
    b->GetStatus(&status);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);
    dup->GetStatus(&status);
    EXPECT_FALSE(status & DSBSTATUS_PLAYING);  // a duplicate is a voice of its own

    // Stop keeps the position; play goes on from it.
    b->Stop();
    DWORD stopped = 0;
    b->GetCurrentPosition(&stopped, nullptr);
    // Time passes for the device here, yet the stopped voice's cursor must not move.
    qel::audio::renderLoopback(scratch.data(), 4410);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, stopped);
    b->SetCurrentPosition(0);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);

    // The duplicate shares the samples: it sounds.
    ASSERT_EQ(dup->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_GT(renderRms(4410), 0.05);

    // A non-looping voice ends by itself.
    dup->Stop();
    b->Play(0, 0, 0);
    // The sound lasts 22050 frames and starts from the rewound position 0, so 30000 frames run
    // past its end.
    std::vector<float> longer(2 * 30000);
    qel::audio::renderLoopback(longer.data(), 30000);
    b->GetStatus(&status);
    EXPECT_FALSE(status & DSBSTATUS_PLAYING);
    dup->Release();
    b->Release();
}

TEST(RecordingDevice, KeepsStateAndAdvancesOnRequest) {
    DeviceGuard guard(DeviceMode::Recording);
    IDirectSound* ds = openDevice();
    ASSERT_NE(ds, nullptr);
    std::vector<int16_t> tone = qel::audio::makeTone(22050, 440.0f, 0.5f, 0.5f);  // 22050 bytes
    IDirectSoundBuffer* b = makeBuffer(ds, tone, DSBCAPS_CTRLVOLUME, 22050);
    ASSERT_NE(b, nullptr);
    b->SetVolume(-500);
    b->Play(0, 0, 0);
    qel::audio::advanceRecording(4410);  // 0.1 s: 2205 frames of the sound
    auto live = qel::audio::liveBuffers();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_TRUE(live[0].playing);
    EXPECT_EQ(live[0].volume, -500);
    // 2205 frames of 2 bytes make 4410 bytes. That this equals the argument of advanceRecording is
    // a coincidence of the half sample rate.
    EXPECT_EQ(live[0].playCursor, 4410u);
    qel::audio::advanceRecording(44100);
    // Starts non-zero so that the check below passes only if GetStatus really writes 0.
    DWORD status = 1;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    b->Release();
    EXPECT_TRUE(qel::audio::liveBuffers().empty());
    ds->Release();
}

TEST(Device, RefusesBadFormatsAndParameters) {
    DeviceGuard guard(DeviceMode::Recording);
    IDirectSound* ds = nullptr;
    // Created directly rather than through openDevice, which would already set the level whose
    // absence is tested first.
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    WAVEFORMATEX f = qel::audio::pcmFormat(1, 22050, 16);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_CTRLVOLUME;
    d.dwBufferBytes = 1000;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_PRIOLEVELNEEDED);  // no cooperative level yet
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX bad = f;
    bad.wFormatTag = 2;
    d.lpwfxFormat = &bad;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_BADFORMAT);
    bad = f;
    // A mono 16-bit frame takes 2 bytes, so 3 contradicts the other fields. The descriptor still
    // points at bad, which was reset so that this is its only error.
    bad.nBlockAlign = 3;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_BADFORMAT);
    d.lpwfxFormat = &f;
    d.dwBufferBytes = 0;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
    d.dwBufferBytes = 1000;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    void* iface = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &iface), DSERR_NOINTERFACE);  // not a 3D buffer
    EXPECT_EQ(b->SetPan(0), DSERR_CONTROLUNAVAIL);
    void* p1 = nullptr;
    DWORD n1 = 0;
    // Only byte 999 lies before the end of the 1000-byte buffer, so the first part is 1 byte long.
    // Offset 1000 below is already outside.
    EXPECT_EQ(b->Lock(999, 2, &p1, &n1, nullptr, nullptr, 0), DS_OK);  // wraps, second part not asked
    EXPECT_EQ(n1, 1u);
    EXPECT_EQ(b->Lock(1000, 1, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    b->Release();
    ds->Release();

    qel::audio::setDeviceMode(DeviceMode::None);
    int found = 0;
    // The lambda captures nothing, so it converts to the plain callback pointer; the counter
    // travels through the context argument.
    DirectSoundEnumerateA([](GUID*, const char*, const char*, void* c) -> BOOL {
        ++*static_cast<int*>(c);
        return TRUE;
    }, &found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
}

}  // namespace
