/*
 * Plays background music and voice-over lines from two text lists, and connects both to the sound
 * manager. Music is a state machine over two streams: one is active, the other idle until a new
 * track is opened on it and takes over by a cross-fade or a direct switch. Speech is a ring of
 * file names played one after another on a single stream. The lists must be parsed before there is
 * anything to pick, and both update functions must be called regularly, since streams are started,
 * faded and replaced there. All of it shares g_Music, g_Speech and the two channel records.
 */
#include "game/shell/audio/music.h"

#include "game/foundation/datawarning.h"
#include "game/foundation/random.h"
#include "game/foundation/ticks.h"
#include "game/shell/config/settings.h"
#include "game/shell/config/settings_apply.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/audio/sound_world.h"
#include "platform/base/strings.h"
#include "platform/base/win32types.h"
#include "platform/fs/fs.h"
#include "platform/fs/safe_open.h"
#include "platform/stream/stream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

MusicGlobals g_Music;
SpeechGlobals g_Speech;

namespace {

stcSoundChannel& musicChannel() { return g_SoundState.aSoundChannels[SOUNDCH_MUSIC]; }
stcSoundChannel& speechChannel() { return g_SoundState.aSoundChannels[SOUNDCH_SPEECH]; }

// The position in this table is the mood number by which tracks are sorted and picked, so the
// order must match the mood values used by callers.
const char* const kMoodNames[MUSIC_MOODS] = {"FrontEnd", "Ambient", "Spooky",  "Battle",  "Discovery",
                                             "Custom1",  "Custom2", "Custom3", "Custom4", "Custom5"};

// The position is the event number that selects a row of g_Speech.aaLines. Reordering the names
// would attach the listed lines to other events.
const char* const kEventNames[SPEECH_EVENTS] = {
    "research_complete",
    "fighter_ship_built",
    "capital_ship_built",
    "auxiliary_ship_built",
    "ship_captured",
    "ship_incorporated",
    "acknowledge_fighter_hail",
    "acknowledge_capital_hail",
    "acknowledge_auxiliary_hail",
    "acknowledge_probe_hail",
    "acknowledge_fighter_attack",
    "acknowledge_capital_attack",
    "acknowledge_auxiliary_attack",
    "acknowledge_fighter_general",
    "acknowledge_capital_general",
    "acknowledge_auxiliary_general",
    "acknowledge_fighter_waypoint",
    "acknowledge_capital_waypoint",
    "acknowledge_auxiliary_waypoint",
    "acknowledge_probe_waypoint",
    "fighter_orders_complete",
    "capital_orders_complete",
    "auxiliary_orders_complete",
    "enemy_sighted",
    "attacked",
    "asteroid_empty",
    "cannot_research",
    "cannot_build",
    "spy_positive",
    "spy_negative",
    "mine established",
    "base upgraded",
    "unit lost",
    "probe detected",
    "new_objective",
    "new_log_entry",
};

std::string dataPath(const std::string& relative) {
    const char* root = g_Settings.working_directory;
    // Without a working directory the path stays relative to the current one.
    return *root ? qel::fs::join(root, relative) : relative;
}

// A file a list names is checked when the list is read, so a missing or
// unusable one is named at start rather than when (or if) it first plays.
void vCheckListedFile(const char* what, const std::string& path) {
    if (!qel::fs::isRegularFile(path)) DataWarning(path.c_str(), "%s %s: missing or not a file", what, path.c_str());
}

// A listed file that is there but does not open as sound.
void vNameUnplayable(const char* what, const std::string& path) {
    DataWarning(path.c_str(), "%s %s: missing, damaged or not a sound file; not played", what, path.c_str());
}

// --- list reading ------------------------------------------------------------------------

bool isWordChar(char c) {
    // The dot lets a file name count as one word; a hyphen ends it. The cast is needed because
    // isalnum is undefined for negative char values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The next word of the line (at most `cut` characters kept); false when the
// next field is not a word.
bool readWord(const char*& p, const char* end, std::string& out, size_t cut) {
    while (p < end && isBlank(*p)) ++p;
    // On failure only blanks have been skipped and `out` is unchanged, so the caller can try the
    // same field as something else.
    if (p >= end || !isWordChar(*p)) return false;
    out.clear();
    while (p < end && isWordChar(*p)) {
        // Characters past the cut are still consumed, so the next field begins after the whole
        // word.
        if (out.size() < cut) out.push_back(*p);
        ++p;
    }
    return true;
}

// The next unsigned decimal; false when the next field is not one.
bool readNumber(const char*& p, const char* end, uint32_t& out) {
    while (p < end && isBlank(*p)) ++p;
    if (p >= end || !std::isdigit(static_cast<unsigned char>(*p))) return false;
    uint64_t v = 0;
    while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + uint64_t(*p - '0');
        // Holding the value at the 32-bit maximum keeps the next multiplication within 64 bits.
        // 4294967296 reads as 4294967295 instead of wrapping to 0.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
        ++p;
    }
    out = uint32_t(v);
    return true;
}

// Calls f with the start and end of each line, without its line break. A run of breaks counts as
// one, so CRLF and blank lines give no extra calls. Text that begins with a break gives one empty
// range, which f must accept.
template <typename F>
void forEachLine(const char* text, F&& f) {
    const char* p = text;
    while (*p) {
        const char* e = p;
        while (*e && *e != '\n' && *e != '\r') ++e;
        f(p, e);
        p = e;
        while (*p == '\n' || *p == '\r') ++p;
    }
}

// --- music ---------------------------------------------------------------------------------

void closeStream(int i) {
    if (g_Music.ahStreams[i]) {
        Stream_Close(g_Music.ahStreams[i]);
        g_Music.ahStreams[i] = nullptr;
    }
}

void closeBoth() {
    closeStream(0);
    closeStream(1);
}

bool streamPlays(int i) {
    return g_Music.ahStreams[i] && Stream_Status(g_Music.ahStreams[i]) == STREAM_PLAYING;
}

// Fills a closed stream only; an open one is left as it is. The track is loaded and positioned but
// not started: the state goes to WAITING and Music_vUpdate decides when it is heard. If the file
// does not open, the state stays as it was.
void Music_vOpenTrack(int stream, const char* name, int32_t position) {
    if (g_Music.ahStreams[stream]) return;
    std::string path = dataPath(std::string("qeldata\\MUSIC\\") + name);
    HSTREAM s = Stream_Open(path.c_str());
    if (!s) {
        vNameUnplayable("music track", path);
        return;
    }
    g_Music.ahStreams[stream] = s;
    g_Music.iState = MUSICSTATE_WAITING;
    Stream_SetMsPosition(s, position);
}

// While a cross-fade runs nothing is set here, because each fade step computes both volumes from
// iEffectiveVolume and picks up the change itself.
void applyMusicVolume() {
    int v = g_Music.iEffectiveVolume;
    switch (g_Music.iState) {
    case MUSICSTATE_START:
    case MUSICSTATE_STOPPED:
        if (g_Music.ahStreams[0]) Stream_SetVolume(g_Music.ahStreams[0], v);
        if (g_Music.ahStreams[1]) Stream_SetVolume(g_Music.ahStreams[1], v);
        break;
    case MUSICSTATE_PLAYING:
    case MUSICSTATE_WAITING:
        if (g_Music.ahStreams[g_Music.iActive]) Stream_SetVolume(g_Music.ahStreams[g_Music.iActive], v);
        break;
    default:
        break;
    }
}

// The square root raises low settings. Volume 127 with the master at 0.25 gives sqrt(0.25) * 127 =
// 63.5, stored as 63, where a linear scale would give 31.
void recomputeMusicVolume() {
    float level = std::sqrt(float(g_Music.iVolume) * g_Music.fMaster / 127.0f) * 127.0f;
    g_Music.iEffectiveVolume = int32_t(level);
    applyMusicVolume();
}

// The idle stream starts at full volume and takes over; the one that played
// is closed.
void switchStreams() {
    int idle = 1 - g_Music.iActive;
    // If no new track could be opened, the active stream and the state stay as they are.
    if (!g_Music.ahStreams[idle]) return;
    Stream_SetVolume(g_Music.ahStreams[idle], g_Music.iEffectiveVolume);
    Stream_Start(g_Music.ahStreams[idle]);
    // The old index is kept because iActive changes before the old stream is closed.
    int old = g_Music.iActive;
    g_Music.iActive = idle;
    g_Music.iState = MUSICSTATE_PLAYING;
    closeStream(old);
}

// A new track for the current race and mood, opened on the idle stream while
// that stream is closed.
void changeTrack() {
    MusicTrack* t = Music_pPickTrack(g_Music.iRace, g_Music.iMood);
    // No track for this race and mood: what is playing goes on.
    if (!t) return;
    int idle = 1 - g_Music.iActive;
    if (!g_Music.ahStreams[idle]) Music_vOpenTrack(idle, t->acFileName, 0);
    g_Music.pCurrent = t;
}

}  // namespace

const char* Music_pMoodName(int mood) { return (mood >= 0 && mood < MUSIC_MOODS) ? kMoodNames[mood] : ""; }

// Case does not matter. An unknown name gives -1, which the list stores; such a track sorts before
// its race's others and is never picked, as Music_pPickTrack refuses negative moods.
int Music_iMoodOfName(const char* name) {
    for (int i = 0; i < MUSIC_MOODS; ++i)
        if (qel::stricmp(name, kMoodNames[i]) == 0) return i;
    return -1;
}

int Music_iStartMiles() {
    // The streams share the sound effects' OpenAL context, which the sound
    // manager makes right after this step; a stream opens a device of its
    // own only when there is none, and without any device music runs
    // silently. So start-up always succeeds.
    return 0;
}

void Music_vShutdownMiles() { qel::stream::shutdownOpenAL(); }

// A line that begins with a letter names a track as mood, race and file; one that begins with a
// digit adds cue positions to the track before it. Other lines are ignored. Afterwards the tracks
// are sorted and grouped for Music_pPickTrack, and the player is set back to START.
void Music_vParseList(const char* text) {
    std::memset(g_Music.aTracks, 0, sizeof(g_Music.aTracks));
    g_Music.iTrackCount = 0;
    MusicTrack* current = nullptr;
    forEachLine(text, [&](const char* p, const char* end) {
        while (p < end && isBlank(*p)) ++p;
        if (p >= end) return;
        if (std::isalpha(static_cast<unsigned char>(*p))) {
            std::string mood, file;
            uint32_t race = 0;
            if (!readWord(p, end, mood, 31) || !readNumber(p, end, race) || !readWord(p, end, file, 31)) return;
            g_Music.iRace = int32_t(race);
            if (g_Music.iTrackCount >= MUSIC_MAX_TRACKS) return;  // cue lines go on to the last stored track
            MusicTrack& t = g_Music.aTracks[g_Music.iTrackCount++];
            t.iRace = int32_t(race);
            t.iMood = Music_iMoodOfName(mood.c_str());
            qel::copyText(t.acFileName, sizeof(t.acFileName), file.c_str());
            current = &t;
        } else if (std::isdigit(static_cast<unsigned char>(*p))) {
            uint32_t cue = 0;
            // Reads on after the cue table is full, but the surplus numbers are dropped.
            while (readNumber(p, end, cue)) {
                if (current && current->iCueCount < MUSIC_MAX_CUES) current->aiCues[current->iCueCount++] = int32_t(cue);
            }
        }
    });
    // Sorting has to wait until the whole text is read, because `current` points into the array.
    // Race comes first, then mood: FrontEnd 0, Battle 1, Ambient 0 becomes FrontEnd 0, Ambient 0,
    // Battle 1. Being stable, the sort keeps the list's order within a group.
    std::stable_sort(g_Music.aTracks, g_Music.aTracks + g_Music.iTrackCount,
                     [](const MusicTrack& a, const MusicTrack& b) {
                         return a.iRace != b.iRace ? a.iRace < b.iRace : a.iMood < b.iMood;
                     });
    // Gives each track the start and size of its run of equal race and mood. For the keys (0,0),
    // (0,1), (0,1) the first track gets start 0 and size 1, the other two start 1 and size 2.
    for (int i = 0; i < g_Music.iTrackCount;) {
        int j = i;
        while (j < g_Music.iTrackCount && g_Music.aTracks[j].iRace == g_Music.aTracks[i].iRace &&
               g_Music.aTracks[j].iMood == g_Music.aTracks[i].iMood)
            ++j;
        for (int k = i; k < j; ++k) {
            g_Music.aTracks[k].iGroupStart = i;
            g_Music.aTracks[k].iGroupSize = j - i;
        }
        i = j;
    }
    // These point into the track array, whose contents have just been replaced.
    for (auto& p : g_Music.apLastPicked) p = nullptr;
    g_Music.iRace = 0;
    g_Music.iMood = 0;
    g_Music.iActive = 0;
    g_Music.iState = MUSICSTATE_START;
    g_Music.pCurrent = nullptr;
    g_Music.fFade = 0.0f;
    musicChannel().bInitialised = 1;
}

int Music_iLoadList() {
    std::string text;
    const std::string path = dataPath("qeldata\\MUSIC\\music.txt");
    if (!qel::fs::readTextFile(path, text, size_t(1) << 20)) {
        DataWarning(path.c_str(), "music list %s: missing or unreadable; no music", path.c_str());
        return E_FAIL;
    }
    Music_vParseList(text.c_str());
    // A missing file is only reported here; its track stays in the list and can still be picked.
    for (int i = 0; i < g_Music.iTrackCount; ++i)
        vCheckListedFile("music track", dataPath(std::string("qeldata\\MUSIC\\") + g_Music.aTracks[i].acFileName));
    return 0;
}

void Music_vRelease() {
    g_Music.iState = MUSICSTATE_STOPPED;
    closeBoth();
    musicChannel().bInitialised = 0;
}

// A binary search that relies on the order made by Music_vParseList. It may land on any member of
// a group, so the choice is made from the group's stored start and size. Returns null for a mood
// out of range or a pair without tracks.
MusicTrack* Music_pPickTrack(int race, int mood) {
    if (mood < 0 || mood >= MUSIC_MOODS) return nullptr;
    int lo = 0, hi = g_Music.iTrackCount - 1, found = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const MusicTrack& t = g_Music.aTracks[mid];
        if (t.iRace == race && t.iMood == mood) {
            found = mid;
            break;
        }
        if (t.iRace < race || (t.iRace == race && t.iMood < mood))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (found < 0) return nullptr;
    const MusicTrack& f = g_Music.aTracks[found];
    if (f.iGroupSize < 1) return nullptr;
    MusicTrack* choice = &g_Music.aTracks[f.iGroupStart + iLocalRandom() % f.iGroupSize];
    // Draws again while the result equals the mood's last pick, so a group of two or more does not
    // repeat a track at once. A group of one must skip this, or the loop would not end.
    while (f.iGroupSize > 1 && choice == g_Music.apLastPicked[mood])
        choice = &g_Music.aTracks[f.iGroupStart + iLocalRandom() % f.iGroupSize];
    g_Music.apLastPicked[mood] = choice;
    return choice;
}

// One step of the state machine. START opens and starts stream 0. PLAYING waits for the track to
// end and then switches directly to a new one. WAITING has a track ready on the idle stream and
// looks for the moment to fade. CROSSFADING moves the volume across and ends in PLAYING.
void Music_vUpdate() {
    MusicGlobals& m = g_Music;
    // Both streams are fed every frame (a cross-fade reads neither).
    Stream_Service(m.ahStreams[0]);
    Stream_Service(m.ahStreams[1]);
    switch (m.iState) {
    case MUSICSTATE_START: {
        MusicTrack* t = Music_pPickTrack(m.iRace, m.iMood);
        if (!t) return;
        if (!m.ahStreams[0]) Music_vOpenTrack(0, t->acFileName, 0);
        // If the file did not open, the state is still START and the next update picks again.
        if (m.ahStreams[0]) {
            Stream_SetVolume(m.ahStreams[0], m.iEffectiveVolume);
            Stream_Start(m.ahStreams[0]);
            m.iActive = 0;
            m.iState = MUSICSTATE_PLAYING;
            closeStream(1);
        }
        m.pCurrent = t;
        break;
    }
    case MUSICSTATE_STOPPED:
        if (streamPlays(m.iActive)) closeBoth();
        break;
    case MUSICSTATE_PLAYING:
        // Once the track has ended, changeTrack opens the next one and switchStreams starts it in
        // the same step. The WAITING state set by the open is therefore replaced by PLAYING at
        // once.
        if (streamPlays(m.iActive)) return;
        changeTrack();
        switchStreams();
        break;
    case MUSICSTATE_WAITING: {
        // There is nothing left to fade from, so the prepared stream starts at full volume.
        if (!streamPlays(m.iActive)) {
            switchStreams();
            return;
        }
        // With two or more cues the fade is held back until the position is near one; otherwise it
        // begins at once.
        if (m.pCurrent && m.pCurrent->iCueCount > 1) {
            int32_t p = Stream_MsPosition(m.ahStreams[m.iActive]);
            int found = -1;
            for (int i = 0; i < m.pCurrent->iCueCount; ++i) {
                // Finds the first cue not more than 50 ms behind the position. For a cue at 2000
                // the fade may start from 1951 to 2050; earlier the check below returns, later the
                // search moves to the next cue.
                if (m.pCurrent->aiCues[i] - p >= -50) {
                    found = i;
                    break;
                }
            }
            if (found < 0 || m.pCurrent->aiCues[found] - p >= 50) return;
        }
        m.fFade = 0.0f;
        int idle = 1 - m.iActive;
        if (m.ahStreams[idle]) {
            // Silenced before the start, so the new track is not heard until the first fade step.
            Stream_SetVolume(m.ahStreams[idle], 0);
            Stream_Start(m.ahStreams[idle]);
            m.iState = MUSICSTATE_CROSSFADING;
        }
        break;
    }
    case MUSICSTATE_CROSSFADING: {
        // A fade takes about twenty updates, so its length depends on how often this is called.
        m.fFade += 0.05f;
        int idle = 1 - m.iActive;
        if (m.fFade >= 1.0f) {
            if (m.ahStreams[idle]) Stream_SetVolume(m.ahStreams[idle], m.iEffectiveVolume);
            closeStream(m.iActive);
            m.iActive = idle;
            m.iState = MUSICSTATE_PLAYING;
        } else {
            // The two volumes add up to the effective volume throughout: at 100 and a fade of
            // about one half, each stream gets about 50.
            int e = int(float(m.iEffectiveVolume) * m.fFade);
            if (m.ahStreams[m.iActive]) Stream_SetVolume(m.ahStreams[m.iActive], m.iEffectiveVolume - e);
            if (m.ahStreams[idle]) Stream_SetVolume(m.ahStreams[idle], e);
        }
        break;
    }
    default:
        break;
    }
}

// A mood out of range and the mood already set are both ignored, and the result is 0 in each case.
// A real change opens a track on the idle stream if it is free, and Music_vUpdate brings it in.
int Music_iSetMood(int mood) {
    if (mood < 0 || mood >= MUSIC_MOODS || mood == g_Music.iMood) return 0;
    g_Music.iMood = mood;
    changeTrack();
    return 0;
}

int Music_iSetRace(int race) {
    if (race < 0 || race >= MUSIC_RACES || race == g_Music.iRace) return 0;
    g_Music.iRace = race;
    changeTrack();
    return 0;
}

int Music_iGetMood() { return g_Music.iMood; }

int Music_iEnable(int on) {
    if (on) {
        musicChannel().bEnabled = 1;
        // Only stopped music is set going; enabling it while a track plays does not restart it.
        if (g_Music.iState == MUSICSTATE_STOPPED) g_Music.iState = MUSICSTATE_START;
    } else {
        g_Music.iState = MUSICSTATE_STOPPED;
        closeBoth();
        musicChannel().bEnabled = 0;
    }
    return 0;
}

// Goes to START from any state and leaves the channel's bEnabled alone. The next Music_vUpdate
// picks the track.
void Music_vResume() { g_Music.iState = MUSICSTATE_START; }

void Music_vStop() {
    g_Music.iState = MUSICSTATE_STOPPED;
    closeBoth();
}

// Judged by the state and not by the channel's flag, so START counts as enabled even before a
// track plays.
bool Music_bIsEnabled() { return g_Music.iState != MUSICSTATE_STOPPED; }

void Music_vSetVolume(int volume) {
    g_Music.iVolume = std::clamp(volume, 0, 127);
    recomputeMusicVolume();
}

void Music_vSetMasterVolume(int percent) {
    // The percentage becomes a factor from 0 to 1 that scales iVolume without overwriting it.
    g_Music.fMaster = float(std::clamp(percent, 0, 100)) / 100.0f;
    recomputeMusicVolume();
}

int Music_iGetVolume() { return g_Music.iVolume; }

// --- speech --------------------------------------------------------------------------------

const char* Speech_pEventName(int event) {
    return (event >= 0 && event < SPEECH_EVENTS) ? kEventNames[event] : "";
}

int Speech_iEventOfName(const char* name) {
    for (int i = 0; i < SPEECH_EVENTS; ++i) {
        if (qel::stricmp(name, kEventNames[i]) == 0) return i;
        // A list word cannot hold a space: accept "_" where the name has one.
        if (std::strchr(kEventNames[i], ' ')) {
            // So "mine_established" in a list finds the event "mine established".
            std::string alt = kEventNames[i];
            std::replace(alt.begin(), alt.end(), ' ', '_');
            if (qel::stricmp(name, alt.c_str()) == 0) return i;
        }
    }
    return -1;
}

// Each line gives event, race and file. Lines with an unknown event or a race out of range are
// skipped, as are those beyond SPEECH_MAX_LINES for one race and event. File names are cut to 23
// characters.
void Speech_vParseList(const char* text) {
    std::memset(g_Speech.aaLines, 0, sizeof(g_Speech.aaLines));
    forEachLine(text, [&](const char* p, const char* end) {
        std::string event, file;
        uint32_t race = 0;
        if (!readWord(p, end, event, 31) || !readNumber(p, end, race) || !readWord(p, end, file, 23)) return;
        int e = Speech_iEventOfName(event.c_str());
        // Both values index aaLines below, so they are checked first.
        if (e < 0 || race >= uint32_t(MUSIC_RACES)) return;
        SpeechLines& l = g_Speech.aaLines[race][e];
        if (l.iCount >= SPEECH_MAX_LINES) return;
        qel::copyText(l.aacNames[l.iCount], sizeof(l.aacNames[0]), file.c_str());
        ++l.iCount;
    });
}

void Speech_vLoadList() {
    std::string text;
    const std::string path = dataPath("qeldata\\sounds\\voiceover.txt");
    if (qel::fs::readTextFile(path, text, size_t(1) << 20)) {
        Speech_vParseList(text.c_str());
        for (const auto& race : g_Speech.aaLines)
            for (const SpeechLines& lines : race)
                for (int i = 0; i < lines.iCount; ++i)
                    vCheckListedFile("voice-over", dataPath(std::string("qeldata\\sounds\\") + lines.aacNames[i]));
    } else {
        DataWarning(path.c_str(), "voice-over list %s: missing or unreadable; no speech", path.c_str());
        // Clears lines from an earlier list, so Speech_vPlayRandom finds nothing to say.
        std::memset(g_Speech.aaLines, 0, sizeof(g_Speech.aaLines));
    }
    // Set even without a list, because Speech_bQueue takes file names directly.
    speechChannel().bInitialised = 1;
}

int Speech_iStop() {
    // Equal indices mean an empty queue, so waiting lines are dropped along with the one playing.
    g_Speech.iRead = g_Speech.iWrite = 0;
    if (g_Speech.hStream) {
        Stream_Close(g_Speech.hStream);
        g_Speech.hStream = nullptr;
    }
    return 0;
}

void Speech_vRelease() {
    Speech_iStop();
    speechChannel().bInitialised = 0;
}

// Adds a name to the ring, returning false when speech is off, the name is empty or the ring is
// full. One slot stays free to tell full from empty, so at most SPEECH_QUEUE - 1 names wait.
bool Speech_bQueue(const char* fileName, int32_t stamp) {
    if (!speechChannel().bInitialised || !speechChannel().bEnabled || !fileName || !*fileName) return false;
    int next = (g_Speech.iWrite + 1) % SPEECH_QUEUE;
    if (next == g_Speech.iRead) return false;
    SpeechQueueEntry& e = g_Speech.aQueue[g_Speech.iWrite];
    e.iStamp = stamp;
    qel::copyText(e.acName, sizeof(e.acName), fileName);
    g_Speech.iWrite = next;
    return true;
}

void Speech_vPlayRandom(int event, int race) {
    if (!speechChannel().bInitialised || !speechChannel().bEnabled) return;
    if (event < 0 || event >= SPEECH_EVENTS || race < 0 || race >= MUSIC_RACES) return;
    const SpeechLines& l = g_Speech.aaLines[race][event];
    if (l.iCount < 1) return;
    // Both bounds are valid indices, hence the count minus one.
    int i = iGetLocalRandomInt(0, l.iCount - 1);
    Speech_bQueue(l.aacNames[i], UpdateCounter);
    // Updating here lets the line start within this call when the stream is free.
    Speech_vUpdate();
}

// Speech that is off or not initialised counts as idle. Otherwise the queue must be empty and the
// stream not playing.
bool Speech_bIsIdle() {
    if (!speechChannel().bInitialised || !speechChannel().bEnabled) return true;
    bool plays = g_Speech.hStream && Stream_Status(g_Speech.hStream) == STREAM_PLAYING;
    return g_Speech.iRead == g_Speech.iWrite && !plays;
}

int Speech_iEnable(bool on) {
    // The queue is emptied when speech goes off, so old lines do not sound when it is turned on
    // again.
    if (!on) Speech_iStop();
    speechChannel().bEnabled = on ? 1 : 0;
    return 0;
}

void Sound_vSetSpeechVolume(int volume) {
    g_Speech.iVolume = std::clamp(volume, 0, 127);
    // The same root curve as the music, without a master factor: 32 becomes 63.
    g_Speech.iEffectiveVolume = int32_t(std::sqrt(float(g_Speech.iVolume) / 127.0f) * 127.0f);
    if (g_Speech.hStream) Stream_SetVolume(g_Speech.hStream, g_Speech.iEffectiveVolume);
}

int Sound_iGetSpeechVolume() { return g_Speech.iVolume; }

// Leaves the queue alone while a line plays. A finished stream is closed even if speech is off;
// after that the queue is searched for the next line that can be played.
void Speech_vUpdate() {
    if (g_Speech.hStream) {
        if (Stream_Status(g_Speech.hStream) == STREAM_PLAYING) return;
        Stream_Close(g_Speech.hStream);
        g_Speech.hStream = nullptr;
    }
    if (!speechChannel().bInitialised || !speechChannel().bEnabled) return;
    while (g_Speech.iRead != g_Speech.iWrite) {
        SpeechQueueEntry& e = g_Speech.aQueue[g_Speech.iRead];
        // The entry is taken out before it is checked, so one that is stale or does not open
        // cannot block those behind it.
        g_Speech.iRead = (g_Speech.iRead + 1) % SPEECH_QUEUE;
        // A line waits at most 120 counts of UpdateCounter: stamped 1000, it still plays at 1120
        // and is dropped at 1121.
        if (uint32_t(e.iStamp) + 120u < uint32_t(UpdateCounter) || !e.acName[0]) continue;
        std::string path = dataPath(std::string("qeldata\\sounds\\") + e.acName);
        HSTREAM s = Stream_Open(path.c_str());
        if (!s) {
            vNameUnplayable("voice-over", path);
            continue;
        }
        g_Speech.hStream = s;
        Stream_SetVolume(s, g_Speech.iEffectiveVolume);
        Stream_Start(s);
        // One line at a time; the rest wait for a later update.
        break;
    }
}

// --- sound manager connection --------------------------------------------------------------------

namespace {
// Passes the sound manager's calls on to the functions above and holds no state of its own.
class MusicStreams final : public AudioStreams {
public:
    int iStartMiles() override { return Music_iStartMiles(); }
    void vShutdownMiles() override { Music_vShutdownMiles(); }
    void vLoadSpeechList() override { Speech_vLoadList(); }
    void vLoadMusicList() override { Music_iLoadList(); }
    void vEnableMusic(bool on) override { Music_iEnable(on ? 1 : 0); }
    void vEnableSpeech(bool on) override { Speech_iEnable(on); }
    void vSetMusicVolume(int volume) override { Music_vSetVolume(volume); }
    void vSetSpeechVolume(int volume) override { Sound_vSetSpeechVolume(volume); }
    void vUpdateSpeech() override { Speech_vUpdate(); }
    void vUpdateMusic() override { Music_vUpdate(); }
    void vStopSpeech() override { Speech_iStop(); }
    void vStopMusic() override { Music_vStop(); }
    void vReleaseMusic() override { Music_vRelease(); }
    void vReleaseSpeech() override { Speech_vRelease(); }
};

// What applying the settings record asks of the sound system.
class AudioSettingsApply final : public AudioSettingsTarget {
public:
    void vApply(const AudioSettings& settings) override { Audio_vApplySettings(settings); }
};
}  // namespace

void Media_vInstallAudioHooks() {
    // Static, because the installed pointers are used long after this call returns.
    static MusicStreams streams;
    static AudioSettingsApply settings;
    qel::Installed<AudioStreams>::install(&streams);
    qel::Installed<AudioSettingsTarget>::install(&settings);
}
