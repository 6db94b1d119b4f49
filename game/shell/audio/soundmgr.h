// The sound manager: DirectSound on the game window, the 250 slots filled
// from "waves.txt", the five sound channels, the interface sounds of
// "soundui.txt", and the whole-audio calls of start-up, settings, frame and
// shut-down.
#pragma once

#include "game/shell/audio/sound.h"

#include <string>

struct AudioSettings;

enum SoundChannel {
    SOUNDCH_MUSIC = 0,
    SOUNDCH_HUM = 1,
    SOUNDCH_3D = 2,
    SOUNDCH_SPEECH = 3,
    SOUNDCH_UI = 4,
    SOUNDCH_COUNT = 5,
};

struct stcSoundChannel {
    uint8_t bInitialised;
    uint8_t bEnabled;
    int32_t iVolume;
};
bool Sound_bChannelOn(int channel);  // initialised and enabled

// DirectSound volume of each index 0..127.
void Sound_vBuildVolumeTable();
// The table entry of an index, the index clamped to 0..127.
int32_t Sound_iVolumeOfIndex(int index);

enum UISound {
    UISOUND_CLICK = 0, UISOUND_HILITE, UISOUND_HILITE1, UISOUND_HILITE2, UISOUND_HILITE3, UISOUND_HILITE4,
    UISOUND_HILITE5, UISOUND_OPEN, UISOUND_CLOSE, UISOUND_NAVPOINT, UISOUND_PING, UISOUND_FUNKYBLIP,
    UISOUND_GOOD, UISOUND_KEYHIT, UISOUND_EFFECTTEST, UISOUND_DUPLICATEBINDING, UISOUND_ERROR,
    UISOUND_NEWOBJECTIVE, UISOUND_NEWLOGENTRY, UISOUND_GOODCHAT, UISOUND_EVILCHAT, UISOUND_FX, UISOUND_UI,
    UISOUND_SPEECH, UISOUND_COUNT
};

class cssSoundManager;
// All of the sound manager's state, one object owned by soundmgr.cpp: the
// channels, the DirectSound volume of each index 0..127, the slot of each
// interface sound and the one playing, and the manager itself (made on first
// use).
struct SoundManagerState {
    stcSoundChannel aSoundChannels[SOUNDCH_COUNT] = {};
    int32_t iAudioInitialised = 0;
    int32_t aiVolumeTable[128] = {};
    int32_t aiUISoundSlots[UISOUND_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t iCurrentUISound = -1;
    cssSoundManager* pManager = nullptr;
};
extern SoundManagerState g_SoundState;
const char* Sound_pUISoundName(int row);

struct stcSoundDevice {
    GUID* pGuid;
    GUID Guid;
    char acDescription[128];
    char acModule[128];
};

class cssSoundManager {
public:
    cssSoundManager() = default;
    cssSoundManager(const cssSoundManager&) = delete;
    cssSoundManager& operator=(const cssSoundManager&) = delete;
    virtual ~cssSoundManager() { vRelease(); }

    cssSoundSlot aSlots[SOUND_SLOT_COUNT];
    char cReaderChar = 0;
    IDirectSound* pDirectSound = nullptr;
    IDirectSound3DListener* pListener = nullptr;
    int32_t iDeviceCount = 0;
    stcSoundDevice aDevices[16] = {};

    int iCreate(HWND window);
    void vRelease();
    void vStopAll();
    // Reads a waves list and loads every slot it names. False when the file
    // cannot be read.
    bool bReadWaveList(const std::string& listPath, const std::string& soundFolder);
    cssSoundSlot* pSlot(int slot) {
        return (slot >= 0 && slot < SOUND_SLOT_COUNT) ? &aSlots[slot] : nullptr;
    }

private:
    void vReleaseInterfaces();
};
cssSoundManager& Sound_rManager();

// One parsed line of "waves.txt".
struct stcWaveLine {
    int iSlot = -1;
    char acName[32] = {};
    int iDelay = 0;
    int iPriority = 1000000;
    int iSpace = 0;
    int iType = 1;
};
// False for a comment or a line that names nothing to load.
bool Sound_bParseWaveLine(const char* line, stcWaveLine& out);

// The sound folder "qeldata\sounds" under the configured data root.
std::string Sound_sFolder();

int Audio_iInitialize();
// The "Audio" part of the settings record, or the given one (what
// AudioSettings::vApply reaches through the target Media_vInstallAudioHooks
// installs): every switch, then every volume.
void Audio_vApplySettings();
void Audio_vApplySettings(const AudioSettings& settings);
void Audio_vEnableAll(bool on);
void Audio_vUpdate();
void Audio_Shutdown();
void Audio_vRelease();
// Milliseconds of the audio clock (hum start times).
uint32_t Audio_uMsCount();

void Sound_vEnable3DSounds(bool on);
void Sound_vSet3DVolume(int index);
int Sound_iGet3DVolume();
int Sound_iEnableUISounds(bool on);
int Sound_iSetUIVolume(int index);
int Sound_iGetUIVolume();
void Sound_vPlayUISound(int row);
void Sound_vStopUISound();
void Sound_vLoadUISounds();
void Sound_vReleaseUISounds();
void Sound_vStopAllSlots();
// Music and speech channel switches (forwarded to the stream module).
void Sound_vEnableMusic(bool on);
int Sound_iEnableSpeech(bool on);
