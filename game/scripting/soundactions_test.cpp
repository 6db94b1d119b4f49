// The music, sound and event actions: only the viewing player's triggers
// act; PLAY EVENT chooses by the name's ending (any case), plays an event
// script from its folder or asks for a rebuild, refuses names that leave the
// folder and plays no event script in a network game; a movie never holds a
// run without a display; MUTE and UNMUTE put the 3D sounds aside and back;
// PLAY MP3 stops the speech stream and queues 23 characters of its name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "game/interface/uiaction.h"
#include "game/players/playertable.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/soundactions.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/audio/music.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/config/settings.h"

namespace fs = std::filesystem;

namespace {

class NetworkRunner : public RunnerServices {
public:
    bool bNetwork = false;
    bool bNetworkGame() override { return bNetwork; }
};

class SoundActions : public ::testing::Test {
protected:
    void SetUp() override {
        savedViewer = iViewingPlayer;
        iViewingPlayer = 2;
        owners[2] = 1;
        iReconstructState = 0;
        acReconstructEvent[0] = '\0';
        std::memcpy(savedEvents, g_Settings.event_script_directory, sizeof savedEvents);
        std::memcpy(savedMovies, g_Settings.binks_directory, sizeof savedMovies);
        saved3d = g_Settings.Audio.sound_3d_enabled;
        fs::create_directories(dir);
        std::snprintf(g_Settings.event_script_directory, sizeof g_Settings.event_script_directory, "%s", dir.c_str());
        std::snprintf(g_Settings.binks_directory, sizeof g_Settings.binks_directory, "%s", dir.c_str());
        savedScript = g_pMovieScript;
        g_pMovieScript = &script;
    }
    void TearDown() override {
        g_pMovieScript = savedScript;
        iViewingPlayer = savedViewer;
        iReconstructState = 0;
        acReconstructEvent[0] = '\0';
        std::memcpy(g_Settings.event_script_directory, savedEvents, sizeof savedEvents);
        std::memcpy(g_Settings.binks_directory, savedMovies, sizeof savedMovies);
        g_Settings.Audio.sound_3d_enabled = saved3d;
        fs::remove_all(dir);
    }
    static cssPlayEventAction Event(const char* name, int mode) {
        cssPlayEventAction a;
        std::snprintf(a.acEvent, sizeof a.acEvent, "%s", name);
        a.iMode = mode;
        return a;
    }
    // A recorded event script saved as `name` in the event folder.
    void WriteEvent(const char* name) {
        cssMovieScript maker;
        maker.vStartRecording();
        auto* fade = new CUIActionFade();
        maker.iCurrentFrame = 30;
        maker.iAddCommand(*fade);
        delete fade;
        ASSERT_TRUE(maker.bSaveFile((dir / name).string().c_str()));
    }

    int owners[8] = {};
    int others[8] = {1, 1, 0, 1, 1, 1, 1, 1};  // every player but the viewer
    int savedViewer = -1;
    char savedEvents[256] = {};
    char savedMovies[256] = {};
    int saved3d = 0;
    cssMovieScript script;
    cssMovieScript* savedScript = nullptr;
    NetworkRunner runner;
    qel::Installed<RunnerServices>::Scope runnerScope{&runner};
    qel::Installed<MovieCommands>::Scope commands{&UI_MovieCommands()};
    fs::path dir = fs::temp_directory_path() / ("qel_events_" + std::to_string(::getpid()));
};

TEST_F(SoundActions, PlayEventChoosesByTheEndingOfItsName) {
    WriteEvent("Intro.EVT");
    struct Case {
        const char* name;
        int mode;
        int reconstruct;    // iReconstructState afterwards
        int scriptState;    // the movie script's state afterwards
    };
    const Case cases[] = {
        {"Intro.EVT", 1, 1, kMovieScriptIdle},     // full rebuild asked, nothing played
        {"Intro.EVT", 0, 0, kMovieScriptPlaying},  // loaded and playing
        {"clip.avi", 0, 0, kMovieScriptIdle},      // nothing
        {"clip.avi", 1, 0, kMovieScriptIdle},
        {"opening.BIK", 0, 0, kMovieScriptIdle},   // a movie: none shown without a display
        {"missing.evt", 0, 0, kMovieScriptIdle},   // cannot be read: reported, nothing plays
        {"../Intro.EVT", 0, 0, kMovieScriptIdle},  // leaves the folder: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" mode ") + std::to_string(c.mode));
        script.vStop();
        iReconstructState = 0;
        acReconstructEvent[0] = '\0';
        cssPlayEventAction a = Event(c.name, c.mode);
        EXPECT_TRUE(a.bExecute(owners));
        EXPECT_STREQ(a.acEvent, c.name) << "the stored name is never changed";
        EXPECT_EQ(iReconstructState, c.reconstruct);
        EXPECT_STREQ(acReconstructEvent, c.reconstruct ? c.name : "");
        EXPECT_EQ(script.iState, c.scriptState);
    }
}

TEST_F(SoundActions, OnlyTheViewersTriggersActAndNoEventScriptPlaysInANetworkGame) {
    WriteEvent("boom.evt");
    cssPlayEventAction play = Event("boom.evt", 0), rebuild = Event("boom.evt", 1);
    EXPECT_TRUE(play.bExecute(others));
    EXPECT_TRUE(rebuild.bExecute(others));
    EXPECT_EQ(script.iState, kMovieScriptIdle);
    EXPECT_EQ(iReconstructState, 0);
    g_Settings.Audio.sound_3d_enabled = 32;
    cssMuteAction mute;
    EXPECT_TRUE(mute.bExecute(others));
    EXPECT_EQ(g_Settings.Audio.sound_3d_enabled, 32);

    // Whichever player a peer views, the shared world stays as the others have it.
    runner.bNetwork = true;
    for (int viewer : {2, 3}) {
        iViewingPlayer = viewer;
        int flags[8] = {};
        flags[viewer] = 1;
        EXPECT_TRUE(play.bExecute(flags));
        EXPECT_TRUE(rebuild.bExecute(flags));
        EXPECT_EQ(script.iState, kMovieScriptIdle);
        EXPECT_EQ(iReconstructState, 0);
    }
}

TEST_F(SoundActions, MuteAndUnmutePutTheSoundsAsideAndBack) {
    iMutedSound3dEnabled = 0;
    g_Settings.Audio.sound_3d_enabled = 32;
    cssMuteAction mute;
    cssUnMuteAction unmute;
    EXPECT_TRUE(unmute.bExecute(owners));
    EXPECT_EQ(g_Settings.Audio.sound_3d_enabled, 0) << "UNMUTE with no MUTE before it";
    g_Settings.Audio.sound_3d_enabled = 32;
    mute.bExecute(owners);
    EXPECT_EQ(g_Settings.Audio.sound_3d_enabled, 0);
    unmute.bExecute(owners);
    EXPECT_EQ(g_Settings.Audio.sound_3d_enabled, 32);
    mute.bExecute(owners);
    mute.bExecute(owners);  // the second keeps 0 aside
    unmute.bExecute(owners);
    EXPECT_EQ(g_Settings.Audio.sound_3d_enabled, 0);
    EXPECT_STREQ(mute.pcDescribe(), "   -Mute");
    EXPECT_STREQ(unmute.pcDescribe(), "   -Unmute");
}

TEST_F(SoundActions, PlayMp3QueuesItsNameAndMovieModeSwitchesTheMusicOff) {
    stcSoundChannel& speech = g_SoundState.aSoundChannels[SOUNDCH_SPEECH];
    stcSoundChannel& music = g_SoundState.aSoundChannels[SOUNDCH_MUSIC];
    const stcSoundChannel savedSpeech = speech, savedMusic = music;
    speech.bInitialised = 1;
    speech.bEnabled = 1;
    music.bEnabled = 1;
    g_Speech.iRead = g_Speech.iWrite = 0;
    cssPlayMP3Action a;
    std::snprintf(a.prMusic, sizeof a.prMusic, "%s", "abcdefghijklmnopqrstuvwxyz1234.mp3");  // 34 characters
    a.iMode = 0;
    EXPECT_TRUE(a.bExecute(owners));
    EXPECT_EQ(g_Speech.iWrite, 1);
    EXPECT_STREQ(g_Speech.aQueue[0].acName, "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(g_Speech.aQueue[0].iStamp, SPEECH_STAMP_NEVER_OLD);
    EXPECT_EQ(music.bEnabled, 1);
    EXPECT_STREQ(a.pcDescribe(), "   -Play MP3 \"abcdefghijklmnopqrstuvwxyz1234.mp3\", mode \"noRMAL\"");

    a.iMode = 1;
    std::snprintf(a.prMusic, sizeof a.prMusic, "%s", "..\\..\\secret.wav");
    EXPECT_TRUE(a.bExecute(owners));
    EXPECT_EQ(g_Speech.iWrite, g_Speech.iRead) << "the stream is stopped and a name leaving its folder not queued";
    EXPECT_EQ(music.bEnabled, 0);
    EXPECT_STREQ(a.pcDescribe(), "   -Play MP3 \"..\\..\\secret.wav\", mode \"MOVIE\"");

    speech.bEnabled = 0;  // speech off: nothing is queued
    std::snprintf(a.prMusic, sizeof a.prMusic, "%s", "line.wav");
    a.bExecute(owners);
    EXPECT_EQ(g_Speech.iWrite, g_Speech.iRead);
    speech = savedSpeech;
    music = savedMusic;
}

TEST_F(SoundActions, PlayMusicHandsRaceAndMoodOnAndDescribes) {
    cssPlayMusicAction a;
    EXPECT_EQ(a.iRace, -1);
    EXPECT_TRUE(a.bExecute(owners));  // -1 and -1 handed on: the music keeps its track
    EXPECT_STREQ(a.pcDescribe(), "   -Play Track\"track\"");
    cssPlayEventAction e = Event("x.evt", 1);
    EXPECT_STREQ(e.pcDescribe(), "   -Play Event \"x.evt\" Full Reconstruct \"1\"");
}

}  // namespace
