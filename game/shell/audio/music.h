// Music and spoken voice-over, both played as streamed files. Music is picked
// by mood and race from "music.txt" and runs on two streams so that the next
// track can take over with a cross-fade at a cue point; voice-over lines are
// picked by event and race from "voiceover.txt" and play one after another
// from a small queue. The sound manager calls the per-frame steps.
#pragma once

#include "platform/stream/stream.h"

#include <cstdint>

constexpr int MUSIC_MAX_TRACKS = 100;
constexpr int MUSIC_MAX_CUES = 16;
constexpr int MUSIC_RACES = 5;
constexpr int MUSIC_MOODS = 10;

enum MusicMood {
    MUSICMOOD_FRONTEND = 0,
    MUSICMOOD_AMBIENT = 1,
    MUSICMOOD_SPOOKY = 2,
    MUSICMOOD_BATTLE = 3,
    MUSICMOOD_DISCOVERY = 4,
    MUSICMOOD_CUSTOM1 = 5,
    MUSICMOOD_CUSTOM2 = 6,
    MUSICMOOD_CUSTOM3 = 7,
    MUSICMOOD_CUSTOM4 = 8,
    MUSICMOOD_CUSTOM5 = 9,
};

enum MusicState {
    MUSICSTATE_START = 0,
    MUSICSTATE_STOPPED = 1,
    MUSICSTATE_PLAYING = 2,
    MUSICSTATE_CROSSFADING = 3,
    MUSICSTATE_WAITING = 4,
};

struct MusicTrack {
    int32_t iRace;
    int32_t iMood;  // -1 when the list named an unknown mood
    int32_t iGroupStart;
    int32_t iGroupSize;
    int32_t iCueCount;
    char acFileName[24];
    int32_t aiCues[MUSIC_MAX_CUES];
};

struct MusicGlobals {
    HSTREAM ahStreams[2] = {nullptr, nullptr};
    int32_t iActive = 0;
    int32_t iRace = 0;
    int32_t iMood = 0;
    int32_t iTrackCount = 0;
    MusicTrack* pCurrent = nullptr;
    MusicTrack* apLastPicked[MUSIC_MOODS] = {};
    float fFade = 0.0f;
    int32_t iState = MUSICSTATE_START;
    int32_t iVolume = 127;
    float fMaster = 1.0f;
    int32_t iEffectiveVolume = 127;
    MusicTrack aTracks[MUSIC_MAX_TRACKS] = {};
};
extern MusicGlobals g_Music;
// The music and speech channels' initialised and enabled flags are those of
// the sound manager (g_SoundState.aSoundChannels, soundmgr.h).

const char* Music_pMoodName(int mood);
int Music_iMoodOfName(const char* name);  // -1 when unknown

int Music_iStartMiles();
void Music_vShutdownMiles();

int Music_iLoadList();
// The parser behind Music_iLoadList, on a text already read.
void Music_vParseList(const char* text);
void Music_vRelease();
void Music_vUpdate();
int Music_iSetMood(int mood);
int Music_iSetRace(int race);
int Music_iGetMood();
int Music_iEnable(int on);
void Music_vResume();
void Music_vStop();
bool Music_bIsEnabled();
void Music_vSetVolume(int volume);
void Music_vSetMasterVolume(int percent);
int Music_iGetVolume();
MusicTrack* Music_pPickTrack(int race, int mood);

// --- voice-over ----------------------------------------------------------------------------

constexpr int SPEECH_EVENTS = 36;
constexpr int SPEECH_MAX_LINES = 5;
constexpr int SPEECH_QUEUE = 8;
constexpr int32_t SPEECH_STAMP_NEVER_OLD = 2147483647;

enum SpeechEvent {
    SPEECH_RESEARCH_COMPLETE = 0,
    SPEECH_MINE_ESTABLISHED = 30,
    SPEECH_BASE_UPGRADED = 31,
    SPEECH_UNIT_LOST = 32,
    SPEECH_PROBE_DETECTED = 33,
    SPEECH_NEW_OBJECTIVE = 34,
    SPEECH_NEW_LOG_ENTRY = 35,
};

struct SpeechLines {
    int32_t iCount;
    char aacNames[8][24];
};

struct SpeechQueueEntry {
    int32_t iStamp;
    char acName[24];
};

struct SpeechGlobals {
    SpeechLines aaLines[MUSIC_RACES][SPEECH_EVENTS] = {};
    SpeechQueueEntry aQueue[SPEECH_QUEUE] = {};
    int32_t iWrite = 0;
    int32_t iRead = 0;
    HSTREAM hStream = nullptr;
    int32_t iVolume = 127;
    int32_t iEffectiveVolume = 127;
};
extern SpeechGlobals g_Speech;

const char* Speech_pEventName(int event);
// The event of a list word; the four names that hold a space are also found
// in their underscore form. -1 when unknown.
int Speech_iEventOfName(const char* name);

void Speech_vLoadList();
void Speech_vParseList(const char* text);
void Speech_vRelease();
bool Speech_bQueue(const char* fileName, int32_t stamp);
void Speech_vPlayRandom(int event, int race);
bool Speech_bIsIdle();
int Speech_iStop();
// The speech channel switch (the sound manager's Sound_iEnableSpeech calls it).
int Speech_iEnable(bool on);
void Sound_vSetSpeechVolume(int volume);
int Sound_iGetSpeechVolume();
void Speech_vUpdate();

// Boot step: connects the sound manager's stream calls (start-up, lists,
// switches, volumes, frame steps, shut-down) to the functions above, and
// the settings record's audio part to Audio_vApplySettings.
void Media_vInstallAudioHooks();
