/*
 * Starts, configures, updates and shuts down the game's audio, and fills the slots that hold the
 * sound effects. Start-up opens the streams, creates the DirectSound device and its listener,
 * loads waves into slots from one text list and then binds interface sounds to those slots from a
 * second list. The settings switch channels on and set volumes afterwards; a channel counts as on
 * only when it is both initialised and enabled. The functions share g_SoundState, and music and
 * speech are passed on to the installed stream object. Shut-down only silences, while release
 * gives the resources back and permits a new start.
 */
#include "game/shell/audio/soundmgr.h"

#include "game/shell/audio/sound_world.h"

#include "game/foundation/qelerror.h"
#include "game/foundation/datawarning.h"
#include "game/shell/audio/hum.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/time/time.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {
// With no streams installed the empty methods of the base class answer, so callers need no null
// check and start-up succeeds.
AudioStreams& streams() { return qel::Installed<AudioStreams>::get(); }
}  // namespace

SoundManagerState g_SoundState;

namespace {

// The position of a name is its UISOUND_ row, so the order must follow that enumeration. A name
// left out at the end would leave a null pointer for the comparison in Sound_vLoadUISounds.
constexpr const char* kUISoundNames[UISOUND_COUNT] = {
    "Click", "Hilite", "Hilite1", "Hilite2", "Hilite3", "Hilite4", "Hilite5", "Open",
    "Close", "Navpoint", "Ping", "FunkyBlip", "Good", "KeyHit", "EffectTest", "DuplicateBinding",
    "Error", "NewObjective", "NewLogEntry", "GoodChat", "EvilChat", "Fx", "Ui", "Speech",
};
constexpr size_t kMaxListFile = 1u << 20;
// readName adds a terminator, so a buffer passed to it needs at least 31 bytes.
constexpr int kMaxNameChars = 30;


// The cast is needed because std::isalnum is undefined for negative values, which a plain char can
// hold. The terminating zero is no name character, so scanning loops stop at the end of the
// string.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Reads a run of decimal digits; false when there is none. Saturates so that
// a long run cannot overflow.
bool readNumber(const char*& p, int& out) {
    // Without a digit neither the cursor nor out changes. A minus sign is not a digit, so a number
    // read here is never negative.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Digits past this limit are still consumed but no longer added; the value is then far
        // above the int range and comes out as 2147483647.
        if (v < 100000000000LL) v = v * 10 + (*p - '0');
        ++p;
    }
    out = v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
    return true;
}

// A name of letters, digits, "_" and "."; upper-cased and cut to 30.
void readName(const char*& p, char* out, bool upper) {
    int n = 0;
    while (isNameChar(*p)) {
        if (n < kMaxNameChars)
            out[n++] = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        // Advances even when the character is no longer stored, so the cut end of a long name is
        // not read as the next word.
        ++p;
    }
    out[n] = 0;
}

// Skips blanks but not tabs, which is why a tab ends the keyword pairs of a waves.txt line.
void skipSpaces(const char*& p) {
    while (*p == ' ') ++p;
}

// Accepts both line endings and keeps empty lines: "a\r\n\nb" gives "a", "" and "b". A newline at
// the very end adds no further line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Called once per device, with the manager as context. Returning FALSE ends the enumeration, here
// after 16 entries.
BOOL enumerateDevice(GUID* guid, const char* description, const char* module, void* context) {
    auto* m = static_cast<cssSoundManager*>(context);
    if (m->iDeviceCount >= 16) return FALSE;
    stcSoundDevice& d = m->aDevices[m->iDeviceCount++];
    if (guid) {
        // The GUID is copied into the entry and pGuid points at that copy, so it stays usable
        // after the callback returns. Copying an entry elsewhere would leave its pGuid aimed at
        // the old one. A null GUID stands for the default device.
        d.Guid = *guid;
        d.pGuid = &d.Guid;
    } else {
        d.pGuid = nullptr;
    }
    qel::copyText(d.acDescription, sizeof d.acDescription, description ? description : "");
    qel::copyText(d.acModule, sizeof d.acModule, module ? module : "");
    return TRUE;
}

// Decides what may serve as an interface sound; a null from pSlot counts as a no, so the caller
// can pass -1.
bool slotIsPlainType1(int slot) {
    cssSoundSlot* s = Sound_rManager().pSlot(slot);
    return s && s->bIsLoaded() && !s->b3D && s->iType == 1;
}

std::string dataPath(const char* relative) {
    const char* root = g_Settings.working_directory;
    return *root ? qel::fs::join(root, relative) : std::string(relative);
}

}  // namespace

bool Sound_bChannelOn(int channel) {
    if (channel < 0 || channel >= SOUNDCH_COUNT) return false;
    return g_SoundState.aSoundChannels[channel].bInitialised && g_SoundState.aSoundChannels[channel].bEnabled;
}

// Maps an index to 10000 × the fourth root of index / 127, minus 10000, in the hundredths of a
// decibel that DirectSound expects. Index 32 gives a root of about 0.7085 and is stored as -2915;
// index 0 is silence and 127 full volume.
void Sound_vBuildVolumeTable() {
    for (int i = 0; i < 128; ++i) {
        float f = static_cast<float>(i) / 127.0f;
        f = std::sqrt(f);
        f = std::sqrt(f);
        f = f * 10000.0f - 10000.0f;
        g_SoundState.aiVolumeTable[i] = static_cast<int32_t>(f);
    }
}

int32_t Sound_iVolumeOfIndex(int index) {
    if (index < 0) index = 0;
    if (index > 127) index = 127;
    return g_SoundState.aiVolumeTable[index];
}

const char* Sound_pUISoundName(int row) { return (row >= 0 && row < UISOUND_COUNT) ? kUISoundNames[row] : nullptr; }

// Creates the manager on first use. Audio_vRelease empties it but keeps the object, so references
// to its slots stay valid.
cssSoundManager& Sound_rManager() {
    if (!g_SoundState.pManager) g_SoundState.pManager = new cssSoundManager();
    return *g_SoundState.pManager;
}

std::string Sound_sFolder() { return dataPath("qeldata\\sounds"); }

// --- waves.txt ----------------------------------------------------------------------------

bool Sound_bParseWaveLine(const char* line, stcWaveLine& out) {
    // Resetting first gives missing keywords their defaults and clears what an earlier line left
    // behind.
    out = stcWaveLine{};
    const char* p = line;
    skipSpaces(p);
    if (*p == ';') return false;
    int slot = 0;
    if (!readNumber(p, slot)) return false;
    skipSpaces(p);
    readName(p, out.acName, true);
    if (!out.acName[0]) return false;
    // Each pass consumes at least one name character, so the loop ends. It stops at the first
    // character that is neither a blank nor part of a name, such as "-", a tab or the end of the
    // line.
    for (;;) {
        skipSpaces(p);
        if (!isNameChar(*p)) break;
        char keyword[32];
        readName(p, keyword, true);
        skipSpaces(p);
        int value = 0;
        // The cursor already stands behind the keyword, so "TYPE SPACE 1" drops TYPE and still
        // reads SPACE as 1.
        if (!readNumber(p, value)) continue;
        if (std::strcmp(keyword, "DELAY") == 0)
            out.iDelay = value;
        else if (std::strcmp(keyword, "PRIORITY") == 0)
            out.iPriority = value;
        else if (std::strcmp(keyword, "SPACE") == 0)
            out.iSpace = value;
        else if (std::strcmp(keyword, "TYPE") == 0)
            out.iType = value;
    }
    if (slot < 0 || slot >= SOUND_SLOT_COUNT) return false;
    out.iSlot = slot;
    return true;
}

// Returns false only when the list itself cannot be read. A bad line is skipped and a bad wave
// gives a warning, so one damaged file does not cost the other sounds.
bool cssSoundManager::bReadWaveList(const std::string& listPath, const std::string& soundFolder) {
    std::string text;
    if (!qel::fs::readTextFile(listPath, text, kMaxListFile)) {
        DataWarning(listPath.c_str(), "sound list %s: missing or unreadable; no sound effects", listPath.c_str());
        return false;
    }
    for (const std::string& line : splitLines(text)) {
        stcWaveLine w;
        if (!Sound_bParseWaveLine(line.c_str(), w)) continue;
        std::string path = soundFolder + "\\" + w.acName;
        if (path.size() > 255) continue;
        cssSoundSlot& s = aSlots[w.iSlot];
        qel::copyText(s.acName, sizeof s.acName, w.acName);
        s.iDelay = w.iDelay;
        HRESULT hr = s.iLoadWave(pDirectSound, path.c_str(), w.iSpace != 0, w.iType, w.iPriority);
        // A failed load can still leave buffers in the slot when the file was cut short, so
        // bIsLoaded tells a lost sound from a shortened one.
        if (FAILED(hr) && !s.bIsLoaded())
            DataWarning(path.c_str(), "sound %s (slot %d): missing, damaged or not a wave file; not loaded",
                        path.c_str(), w.iSlot);
        else if (FAILED(hr))
            DataWarning(path.c_str(), "sound %s (slot %d): cut short; what is there plays", path.c_str(), w.iSlot);
    }
    return true;
}

// --- creation ---------------------------------------------------------------------------------

void cssSoundManager::vReleaseInterfaces() {
    // Slots and listener go before the DirectSound object they were created from. The pointers are
    // cleared so that a second call does not release them again.
    for (cssSoundSlot& s : aSlots) s.vRelease();
    if (pListener) {
        pListener->Release();
        pListener = nullptr;
    }
    if (pDirectSound) {
        pDirectSound->Release();
        pDirectSound = nullptr;
    }
}

void cssSoundManager::vRelease() { vReleaseInterfaces(); }

void cssSoundManager::vStopAll() {
    for (cssSoundSlot& s : aSlots)
        if (s.bIsLoaded()) s.vStopAll();
}

// Builds the device, the 44.1 kHz stereo output format and the 3D listener, then loads the waves.
// It releases what an earlier call left, and each failure after the enumeration goes through the
// fail helper, so no half-built set of interfaces remains.
int cssSoundManager::iCreate(HWND window) {
    vRelease();
    iDeviceCount = 0;
    if (FAILED(DirectSoundEnumerateA(enumerateDevice, this)) || iDeviceCount == 0) return E_FAIL;

    HRESULT hr = DirectSoundCreate(aDevices[0].pGuid, &pDirectSound, nullptr);
    auto fail = [this](HRESULT code) {
        vReleaseInterfaces();
        return static_cast<int>(code);
    };
    if (FAILED(hr)) {
        pDirectSound = nullptr;
        return fail(hr);
    }
    // Setting the format of the primary buffer further down requires at least the priority level.
    hr = pDirectSound->SetCooperativeLevel(window, DSSCL_PRIORITY);
    if (FAILED(hr)) return fail(hr);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    hr = pDirectSound->GetCaps(&caps);
    if (FAILED(hr)) return fail(hr);

    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    hr = pDirectSound->CreateSoundBuffer(&desc, &primary, nullptr);
    if (FAILED(hr)) return fail(hr);
    // A block is 2 channels × 2 bytes = 4 bytes, so the rate is 44100 × 4 = 176400 bytes a second;
    // DirectSound needs these fields to agree.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    hr = primary->SetFormat(&format);
    primary->Release();
    if (FAILED(hr)) return fail(hr);

    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    hr = pDirectSound->CreateSoundBuffer(&desc, &primary, nullptr);
    if (FAILED(hr)) return fail(hr);
    void* iface = nullptr;
    hr = primary->QueryInterface(IID_IDirectSound3DListener, &iface);
    if (FAILED(hr)) {
        primary->Release();
        return fail(hr);
    }
    // QueryInterface has added a reference of its own, so the listener outlives the release of the
    // primary buffer below.
    pListener = static_cast<IDirectSound3DListener*>(iface);
    DS3DLISTENER listener{};
    listener.dwSize = sizeof listener;
    hr = pListener->GetAllParameters(&listener);
    if (SUCCEEDED(hr)) {
        listener.vOrientFront = D3DVECTOR{0.0f, 0.0f, 1.0f};
        hr = pListener->SetAllParameters(&listener, DS3D_IMMEDIATE);
    }
    primary->Release();
    if (FAILED(hr)) return fail(hr);
    // The factor is metres per unit, so 1000 world units count as one metre.
    hr = pListener->SetDistanceFactor(0.001f, DS3D_IMMEDIATE);
    if (FAILED(hr)) return fail(hr);

    const std::string folder = Sound_sFolder();
    if (!bReadWaveList(folder + "\\waves.txt", folder)) {
        // No effects list: run without sound effects (music and speech go on).
        vReleaseInterfaces();
        return 0;
    }
    Sound_vBuildVolumeTable();
    return 0;
}

// --- interface sounds ----------------------------------------------------------------------------

void Sound_vLoadUISounds() {
    // Rows without a usable line stay at -1. The waves must be loaded by now, because only a
    // loaded slot is accepted. If the list is missing, the function returns before it marks the
    // channel as initialised, and interface sounds stay off.
    for (int32_t& s : g_SoundState.aiUISoundSlots) s = -1;
    std::string text;
    if (!qel::fs::readTextFile(Sound_sFolder() + "\\soundui.txt", text, kMaxListFile)) {
        const std::string path = Sound_sFolder() + "\\soundui.txt";
        DataWarning(path.c_str(), "interface sound list %s: missing or unreadable", path.c_str());
        return;
    }
    for (const std::string& line : splitLines(text)) {
        const char* p = line.c_str();
        while (*p == ' ' || *p == '\t') ++p;
        char name[32];
        readName(p, name, false);
        if (!name[0]) continue;
        while (*p == ' ' || *p == '\t') ++p;
        int slot = 0;
        if (!readNumber(p, slot)) continue;
        for (int row = 0; row < UISOUND_COUNT; ++row) {
            if (qel::stricmp(name, kUISoundNames[row]) != 0) continue;
            // An unsuitable slot leaves the row as it was, so a bad later line does not undo a
            // good earlier one.
            if (slot < SOUND_SLOT_COUNT && slotIsPlainType1(slot)) g_SoundState.aiUISoundSlots[row] = slot;
            break;
        }
    }
    g_SoundState.iCurrentUISound = -1;
    g_SoundState.aSoundChannels[SOUNDCH_UI].bInitialised = 1;
}

void Sound_vReleaseUISounds() {
    Sound_vStopUISound();
    for (int32_t& s : g_SoundState.aiUISoundSlots) s = -1;
    g_SoundState.aSoundChannels[SOUNDCH_UI].bInitialised = 0;
}

void Sound_vStopUISound() {
    cssSoundSlot* s = Sound_rManager().pSlot(g_SoundState.iCurrentUISound);
    if (s && s->bIsLoaded()) s->iStop();
    g_SoundState.iCurrentUISound = -1;
}

// Remembers only the slot started last, so stopping and volume changes reach that sound and not an
// earlier one that is still playing.
void Sound_vPlayUISound(int row) {
    if (!Sound_bChannelOn(SOUNDCH_UI) || row < 0 || row >= UISOUND_COUNT) return;
    int slot = g_SoundState.aiUISoundSlots[row];
    if (!slotIsPlainType1(slot)) return;
    stcSoundParams p{};
    p.dwFlags = SOUNDPARAM_VOLUME;
    p.iVolume = Sound_iVolumeOfIndex(g_SoundState.aSoundChannels[SOUNDCH_UI].iVolume);
    Sound_rManager().aSlots[slot].vPlay(p, false);
    g_SoundState.iCurrentUISound = slot;
}

int Sound_iEnableUISounds(bool on) {
    if (!on) Sound_vStopUISound();
    g_SoundState.aSoundChannels[SOUNDCH_UI].bEnabled = on ? 1 : 0;
    return 0;
}

// Stores the index as given; the clamp to 0..127 happens when it is looked up.
int Sound_iSetUIVolume(int index) {
    g_SoundState.aSoundChannels[SOUNDCH_UI].iVolume = index;
    cssSoundSlot* s = Sound_rManager().pSlot(g_SoundState.iCurrentUISound);
    if (s && s->bIsLoaded()) {
        stcSoundParams p{};
        p.dwFlags = SOUNDPARAM_VOLUME;
        p.iVolume = Sound_iVolumeOfIndex(index);
        s->vSetParams(p);
    }
    return 0;
}

int Sound_iGetUIVolume() { return g_SoundState.aSoundChannels[SOUNDCH_UI].iVolume; }

// Only sets the flag: voices that already play go on, unlike with the interface switch above.
void Sound_vEnable3DSounds(bool on) { g_SoundState.aSoundChannels[SOUNDCH_3D].bEnabled = on ? 1 : 0; }
void Sound_vSet3DVolume(int index) { g_SoundState.aSoundChannels[SOUNDCH_3D].iVolume = index; }
int Sound_iGet3DVolume() { return g_SoundState.aSoundChannels[SOUNDCH_3D].iVolume; }

void Sound_vStopAllSlots() { Sound_rManager().vStopAll(); }

void Sound_vEnableMusic(bool on) {
    g_SoundState.aSoundChannels[SOUNDCH_MUSIC].bEnabled = on ? 1 : 0;
    streams().vEnableMusic(on);
}

int Sound_iEnableSpeech(bool on) {
    g_SoundState.aSoundChannels[SOUNDCH_SPEECH].bEnabled = on ? 1 : 0;
    streams().vEnableSpeech(on);
    return 0;
}

// --- whole audio ----------------------------------------------------------------------------------

uint32_t Audio_uMsCount() { return timeGetTime(); }

int Audio_iInitialize() {
    if (g_SoundState.iAudioInitialised) return 0;
    // Clears the enabled flags and volumes too, so settings applied before start-up are lost and
    // have to be applied again.
    std::memset(g_SoundState.aSoundChannels, 0, sizeof g_SoundState.aSoundChannels);
    if (g_Settings.Audio.flag_override_all_audio) return 0;
    if (streams().iStartMiles() != 0) return -1;
    streams().vLoadSpeechList();
    streams().vLoadMusicList();
    Sound_vBuildVolumeTable();
    if (Sound_rManager().iCreate(g_hSoundWindow) != 0) {
        // The streams were started first, so a sound device failure has to close them again.
        streams().vShutdownMiles();
        return -1;
    }
    Sound_vLoadUISounds();
    Sound_vInitHum();
    g_SoundState.aSoundChannels[SOUNDCH_3D].bInitialised = 1;
    g_SoundState.iAudioInitialised = 1;
    return 0;
}

void Audio_vEnableAll(bool on) {
    Sound_vEnableMusic(on);
    Sound_vEnable3DSounds(on);
    Sound_iEnableUISounds(on);
    Sound_iEnableHumSounds(on);
    Sound_iEnableSpeech(on);
}

void Audio_vApplySettings() { Audio_vApplySettings(g_Settings.Audio); }

void Audio_vApplySettings(const AudioSettings& c) {
    if (c.flag_override_all_audio) {
        // Touches the switches only; the stored volumes stay as they were.
        Audio_vEnableAll(false);
        return;
    }
    Sound_vEnableMusic(c.sound_music_enabled != 0);
    Sound_vEnable3DSounds(c.sound_3d_enabled != 0);
    Sound_iEnableUISounds(c.sound_ui_enabled != 0);
    Sound_iEnableHumSounds(c.sound_hum_enabled != 0);
    Sound_iEnableSpeech(c.sound_speech_enabled != 0);
    g_SoundState.aSoundChannels[SOUNDCH_MUSIC].iVolume = c.sound_music_volume;
    streams().vSetMusicVolume(c.sound_music_volume);
    g_SoundState.aSoundChannels[SOUNDCH_SPEECH].iVolume = c.sound_speech_volume;
    streams().vSetSpeechVolume(c.sound_speech_volume);
    Sound_vSet3DVolume(c.sound_3d_volume);
    Sound_iSetUIVolume(c.sound_ui_volume);
    Sound_vSetHumVolume(c.sound_hum_volume);
}

void Audio_vUpdate() {
    if (!g_SoundState.iAudioInitialised) return;
    if (Sound_bChannelOn(SOUNDCH_3D)) Sound_vUpdateChatter();
    if (Sound_bChannelOn(SOUNDCH_HUM)) Sound_vUpdateHum();
    if (Sound_bChannelOn(SOUNDCH_SPEECH)) streams().vUpdateSpeech();
    if (Sound_bChannelOn(SOUNDCH_MUSIC)) streams().vUpdateMusic();
}

// Switches channels off before stopping what plays, then detaches the hums. Waves and interfaces
// stay loaded until Audio_vRelease.
void Audio_Shutdown() {
    Sound_vEnableMusic(false);
    Sound_vEnable3DSounds(false);
    Sound_iEnableUISounds(false);
    Sound_iEnableHumSounds(false);
    Sound_iEnableSpeech(false);
    Sound_vStopUISound();
    streams().vStopSpeech();
    streams().vStopMusic();
    Sound_vDetachAllSounds();
    Sound_vStopAllSlots3D();
}

void Audio_vRelease() {
    g_SoundState.aSoundChannels[SOUNDCH_3D].bInitialised = 0;
    // Hum and interface sounds are let go while the slots still exist, because stopping an
    // interface sound goes through its slot.
    Sound_vReleaseHum();
    Sound_vReleaseUISounds();
    if (g_SoundState.pManager) g_SoundState.pManager->vRelease();
    streams().vReleaseMusic();
    g_SoundState.aSoundChannels[SOUNDCH_MUSIC].bInitialised = 0;
    streams().vReleaseSpeech();
    g_SoundState.aSoundChannels[SOUNDCH_SPEECH].bInitialised = 0;
    streams().vShutdownMiles();
    // Cleared at the end so that the next Audio_iInitialize does the full work instead of
    // returning at once.
    g_SoundState.iAudioInitialised = 0;
}
