// The music, sound and event actions: PLAY MP3 on the speech stream, PLAY
// MUSIC's race and mood, MUTE and UNMUTE of the 3D sounds, and PLAY EVENT
// (a movie, an event script, or a full rebuild before one). Each acts only
// for the player at this computer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/players/playertable.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/soundactions.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/audio/movie.h"
#include "game/shell/audio/music.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/input/di.h"
#include "game/shell/input/keys.h"

int iMutedSound3dEnabled = 0;

namespace {

enum : int {
    kSectionMute = 190,
    kSectionUnMute = 221,
    kSectionPlayMp3 = 224,
    kSectionPlayMusic = 225,
    kSectionPlayEvent = 226,
};

// The key command that ends a screen (and a movie).
constexpr int kKeyEscapeScreen = 7;
// The characters of a name the speech queue keeps.
constexpr size_t kSpeechNameKept = 23;

bool bForViewer(const int* Player) { return iViewingPlayer >= 0 && iViewingPlayer < 8 && Player && Player[iViewingPlayer]; }

bool bEndsWith(const char* name, const char* tail) {
    const size_t n = std::strlen(name), t = std::strlen(tail);
    if (n < t) return false;
    for (size_t i = 0; i < t; ++i)
        if (std::tolower(static_cast<unsigned char>(name[n - t + i])) != std::tolower(static_cast<unsigned char>(tail[i])))
            return false;
    return true;
}

}  // namespace

// --- PLAY MP3 ----------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssPlayMP3Action>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionPlayMp3);
    if (!bForViewer(Player)) return true;
    const auto& a = *static_cast<const cssPlayMP3Action*>(this);
    Speech_iStop();
    if (a.iMode) Music_iEnable(0);
    // The queue keeps the first characters of the name, and the speech stream
    // reads it from the sounds folder: a name that would leave it is not queued.
    const std::string kept(a.prMusic, strnlen(a.prMusic, kSpeechNameKept));
    if (!kept.empty() && !sPathInside("sounds", kept.c_str(), "The voice-over").empty())
        Speech_bQueue(kept.c_str(), SPEECH_STAMP_NEVER_OLD);
    return true;
}

template <>
const char* cssTableAction<cssPlayMP3Action>::pcDescribe() {
    const auto& a = *static_cast<const cssPlayMP3Action*>(this);
    const char* mode = a.iMode == 0 ? "noRMAL" : (a.iMode == 1 ? "MOVIE" : "");
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "   -Play MP3 \"%s\", mode \"%s\"", a.prMusic, mode);
    return acDescribeBuffer;
}

// --- PLAY MUSIC ----------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssPlayMusicAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionPlayMusic);
    if (!bForViewer(Player)) return true;
    const auto& a = *static_cast<const cssPlayMusicAction*>(this);
    Music_iSetRace(a.iRace);
    Music_iSetMood(a.iMood);
    return true;
}

template <>
const char* cssTableAction<cssPlayMusicAction>::pcDescribe() {
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "   -Play Track\"track\"");
    return acDescribeBuffer;
}

// --- MUTE and UNMUTE ---------------------------------------------------------------------------------

template <>
bool cssTableAction<cssMuteAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionMute);
    if (!bForViewer(Player)) return true;
    iMutedSound3dEnabled = g_Settings.Audio.sound_3d_enabled;
    g_Settings.Audio.sound_3d_enabled = 0;
    return true;
}

template <>
bool cssTableAction<cssUnMuteAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionUnMute);
    if (!bForViewer(Player)) return true;
    g_Settings.Audio.sound_3d_enabled = iMutedSound3dEnabled;
    return true;
}

// --- PLAY EVENT --------------------------------------------------------------------------------------

bool Event_bPlayMovie(const char* name) {
    const std::string path = sPathInside(g_Settings.binks_directory, name, "The event movie");
    if (path.empty()) return false;
    // A run without a display shows no movie: the game must never wait on one there.
    if (!g_pDXFramework || std::getenv("QEL_HEADLESS")) {
        StuffOut("Event movie %s is not shown in a run without a display", path.c_str());
        return false;
    }
    MovieHandle* movie = Movie_pOpen(path.c_str());
    Movie_vPlay(movie);
    for (;;) {
        DI_vPoll();
        if (Keys_bCommandPressed(kKeyEscapeScreen) || Movie_bUpdate()) break;
        std::this_thread::yield();
        if (g_pDXFramework->iShowFrame() == DDERR_SURFACELOST) {
            g_pDXFramework->iRestoreSurfaces();
            g_pDXFramework->iRestoreAppSurfaces();
        }
    }
    Movie_vStop();
    Movie_vClose();
    return true;
}

bool Event_bPlayScript(const char* name) {
    const std::string path = sPathInside(g_Settings.event_script_directory, name, "The event script");
    if (path.empty() || !g_pMovieScript) return false;
    if (!g_pMovieScript->bLoadFile(path.c_str())) return false;
    g_pMovieScript->iPlay();
    return true;
}

template <>
bool cssTableAction<cssPlayEventAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionPlayEvent);
    if (!bForViewer(Player)) return true;
    const auto& a = *static_cast<const cssPlayEventAction*>(this);
    if (bEndsWith(a.acEvent, ".evt")) {
        // An event script rebuilds and replays the world for the one player who
        // views it: in a network game the peers would part, so there it is not played.
        if (Runner_Services().bNetworkGame()) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                           "Event script %s is not played in a network game", a.acEvent);
            return true;
        }
        if (a.iMode) {
            std::snprintf(acReconstructEvent, sizeof acReconstructEvent, "%s", a.acEvent);
            iReconstructState = 1;
        } else {
            Event_bPlayScript(a.acEvent);
        }
    } else if (bEndsWith(a.acEvent, ".bik")) {
        Event_bPlayMovie(a.acEvent);
    }
    return true;
}

template <>
const char* cssTableAction<cssPlayEventAction>::pcDescribe() {
    const auto& a = *static_cast<const cssPlayEventAction*>(this);
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "   -Play Event \"%s\" Full Reconstruct \"%d\"", a.acEvent,
                  static_cast<int>(a.iMode));
    return acDescribeBuffer;
}
