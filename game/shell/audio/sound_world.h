// STAND-INS for what the sound code reads from subsystems that do not exist
// yet: the player camera and the selection of the interface manager
// (subsystem 14), the bodies with their hum attachment (subsystem 7), the
// local random stream (foundation) and the music and speech streams (the
// stream module). Each is replaced when its owner lands; the sound code reads
// them only through the names below.
#pragma once

#include "game/foundation/installed.h"

#include "platform/audio/dsound.h"

#include <cstdint>
#include <vector>

// Row-vector matrix (p × M), the camera's world-to-view matrix.
struct SoundMatrix {
    float m[4][4];
};

// The hum attachment of a body: written only by the hum calls.
struct HumAttachment {
    int32_t iHumSlot = -1;         // -1: none
    float fHumRangeFactor = 0.0f;  // × the body's largest radius = hum range
    D3DVECTOR vHumLocalPosition{0.0f, 0.0f, 0.0f};
    uint32_t uHumStartTime = 0;    // audio clock milliseconds
};

constexpr int SOUND_TRANSFORMTYPE_BODY = 9;
constexpr int SOUND_TRANSFORMTYPE_ASTEROID = 18;
constexpr int SOUND_TRANSFORMTYPE_NAVPOINT = 41;

// STAND-IN for a body transform: the fields the hum and chatter read.
struct SoundBody {
    int32_t iTransformType = SOUND_TRANSFORMTYPE_BODY;
    bool bDestroyed = false;
    int32_t iDetection = 0;            // two bits per player, shift = player × 2
    int32_t aiStateFlags[3] = {1, 1, 1};
    float fRadiusMax = 1.0f;
    SoundMatrix mWorld{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    D3DVECTOR vPosition{0.0f, 0.0f, 0.0f};  // TranslationVector
    D3DVECTOR vVelocity{0.0f, 0.0f, 0.0f};  // rTranslationSpeed
    HumAttachment hum;
};

// What the sound code hears through: the interface manager's player camera,
// its full map switch and its selection. The interface manager installs its
// own (qel::Installed<SoundView>) while it lives; nothing installed: no
// listener, so no positional sound.
struct SoundView {
    SoundMatrix mCamera{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    D3DVECTOR vCameraPosition{0.0f, 0.0f, 0.0f};
    D3DVECTOR vCameraForward{0.0f, 0.0f, 1.0f};  // third row of the camera rotation
    bool bFullMap = false;
    float fSavedMapDistance = 0.0f;
    std::vector<SoundBody*> selection;
    int iViewingPlayer = 0;
};
// The installed view; null when none is.
inline SoundView* pSoundView() {
    return qel::Installed<SoundView>::bInstalled() ? &qel::Installed<SoundView>::get() : nullptr;
}

// STAND-IN for the global list of all body transforms: the bodies the sound
// code hears. Nothing installed: no bodies.
class SoundBodies {
public:
    virtual ~SoundBodies() = default;
    virtual const std::vector<SoundBody*>& rBodies() {
        static const std::vector<SoundBody*> none;
        return none;
    }
};

// A list kept elsewhere, heard as it is at each use.
class SoundBodiesOf : public SoundBodies {
public:
    explicit SoundBodiesOf(const std::vector<SoundBody*>& list) : m_rList(list) {}
    const std::vector<SoundBody*>& rBodies() override { return m_rList; }

private:
    const std::vector<SoundBody*>& m_rList;
};

// The local random stream as the chatter draws from it: a draw of 15 or more
// bits. Nothing installed: the sound code's own generator.
class SoundRandom {
public:
    virtual ~SoundRandom() = default;
    // False: not installed, use the sound code's own generator.
    virtual bool bDraw(uint32_t* value) { return false; }
};

// The music and speech streams as audio start-up, the settings, the frame
// update and shut-down reach them. The music module installs them
// (Media_vInstallAudioHooks); nothing installed: nothing happens and the
// start-up succeeds.
class AudioStreams {
public:
    virtual ~AudioStreams() = default;
    virtual int iStartMiles() { return 0; }  // 0 on success
    virtual void vShutdownMiles() {}
    virtual void vLoadSpeechList() {}
    virtual void vLoadMusicList() {}
    virtual void vEnableMusic(bool on) {}
    virtual void vEnableSpeech(bool on) {}
    virtual void vSetMusicVolume(int volume) {}
    virtual void vSetSpeechVolume(int volume) {}
    virtual void vUpdateSpeech() {}
    virtual void vUpdateMusic() {}
    virtual void vStopSpeech() {}
    virtual void vStopMusic() {}
    virtual void vReleaseMusic() {}
    virtual void vReleaseSpeech() {}
};

// STAND-IN for the framework's window, on which the sound manager takes its
// cooperative level (any value works, null included).
extern HWND g_hSoundWindow;
