/*
 * Exercises music and voice-over against a fake stream backend, so tracks open, advance and end
 * under the test's control and no audio device is needed. Tests feed list text to the parsers or
 * write real lists into a temporary folder, then step the frame updates by hand and check both the
 * shared globals and the streams that the fake recorded. The globals, the sound manager's channel
 * flags, the update counter and the working directory outlive a test, so the fixture resets them
 * before the next one. The last test takes the whole route instead: settings and sound manager
 * calls reach the same functions through the installed hooks.
 */
#include "game/shell/audio/music.h"

#include "game/foundation/datawarning.h"
#include "game/foundation/random.h"
#include "game/foundation/ticks.h"
#include "game/shell/config/settings.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/audio/sound_world.h"
#include "platform/base/win32types.h"
#include "platform/fs/fs.h"
#include "platform/stream/stream_fake.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using qel::stream::FakeStreamState;

// The fake backend is a member, so it lives exactly as long as one test. Whatever still holds a
// stream has to be released before the fixture goes away.
class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend goes in before the releases, so that a stream call made by them finds the
        // fake of this test.
        qel::Installed<qel::stream::Backend>::install(&fake);
        // Release comes before the globals are replaced: assigning fresh structs overwrites the
        // stream handles, and a stream still open could then no longer be closed.
        Music_vRelease();
        Speech_vRelease();
        g_Music = MusicGlobals{};
        g_Speech = SpeechGlobals{};
        // The initialised and enabled flags belong to the sound manager, so resetting g_Music and
        // g_Speech does not touch them.
        std::memset(g_SoundState.aSoundChannels, 0, sizeof g_SoundState.aSoundChannels);
        // High enough that a stamp 121 updates in the past, as the ageing test uses, is still a
        // positive number.
        UpdateCounter = 1000;
        // Tests that load lists point this at their own folder; the others compare paths that
        // begin at qeldata.
        g_Settings.working_directory[0] = 0;
    }
    void TearDown() override {
        Music_vRelease();
        Speech_vRelease();
        // Uninstalled last: the releases above may still close streams through the fake, and the
        // installed pointer must not outlive the fixture that owns it.
        qel::Installed<qel::stream::Backend>::install(nullptr);
    }
    qel::stream::FakeStreamBackend fake;
};

TEST_F(MusicTest, ListIsParsedSortedAndGrouped) {
    // The text mixes cases, leading blanks, a CR LF ending, a comment and a race that is no
    // number. Cue lines belong to the track line before them, so both cue lines here go to fe.wav.
    Music_vParseList(
        "battle 1 b1.wav\n"
        "  FRONTEND 0 fe.wav\n"
        "0 4000 8000\n"
        "12000\n"
        "ambient 0 a1.wav\r\n"
        "Ambient 0 a2.wav\n"
        "nosuchmood 0 x.wav\n"
        "; a comment line\n"
        "ambient zero bad.wav\n"
        "Spooky 1 averyveryverylongfilename_of_thirty.wav\n");
    // Of the eight lines that are not cues, the comment and the one with race "zero" leave no
    // track. The unknown mood does leave one, stored with mood -1.
    ASSERT_EQ(g_Music.iTrackCount, 6);
    // race, then mood; the unknown mood (-1) sorts first within race 0
    EXPECT_EQ(g_Music.aTracks[0].iMood, -1);
    EXPECT_STREQ(g_Music.aTracks[1].acFileName, "fe.wav");
    EXPECT_EQ(g_Music.aTracks[1].iCueCount, 4);  // cue lines add up
    EXPECT_EQ(g_Music.aTracks[1].aiCues[3], 12000);
    // The exact match also shows that the carriage return did not end up in the name.
    EXPECT_STREQ(g_Music.aTracks[2].acFileName, "a1.wav");
    // A group is a run of tracks with the same race and mood after sorting. a1 and a2 stand at
    // indices 2 and 3, so the group starts at 2 and both entries carry size 2.
    EXPECT_EQ(g_Music.aTracks[2].iGroupStart, 2);
    EXPECT_EQ(g_Music.aTracks[3].iGroupSize, 2);
    EXPECT_EQ(g_Music.aTracks[4].iRace, 1);
    EXPECT_EQ(g_Music.aTracks[4].iMood, MUSICMOOD_SPOOKY);
    // acFileName has 24 bytes, so a longer name is cut to 23 characters and the terminator.
    EXPECT_EQ(std::strlen(g_Music.aTracks[4].acFileName), 23u);
    EXPECT_EQ(g_Music.aTracks[5].iMood, MUSICMOOD_BATTLE);
    EXPECT_EQ(g_Music.aTracks[5].iGroupSize, 1);
    // Parsing alone marks the channel initialised, which is why the other tests can skip
    // Music_iLoadList.
    EXPECT_TRUE(g_SoundState.aSoundChannels[SOUNDCH_MUSIC].bInitialised);
    EXPECT_EQ(g_Music.iState, MUSICSTATE_START);
    EXPECT_EQ(g_Music.iRace, 0);
}

TEST_F(MusicTest, SurplusTracksAndCuesAreIgnored) {
    std::string text;
    // Five more than the table holds: t0 to t99 are stored, t100 to t104 are dropped.
    for (int i = 0; i < 105; ++i) text += "ambient 0 t" + std::to_string(i) + ".wav\n";
    // Eighteen cues for a track that holds sixteen. The line follows t104, which was not stored,
    // so the cues go to the last track that was.
    text += "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n";
    Music_vParseList(text.c_str());
    EXPECT_EQ(g_Music.iTrackCount, MUSIC_MAX_TRACKS);
    int withCues = 0;
    // Searches by content, so the test does not depend on where sorting puts t99 among tracks of
    // equal race and mood.
    for (int i = 0; i < g_Music.iTrackCount; ++i)
        if (g_Music.aTracks[i].iCueCount) {
            ++withCues;
            EXPECT_STREQ(g_Music.aTracks[i].acFileName, "t99.wav");  // the last track stored
            EXPECT_EQ(g_Music.aTracks[i].iCueCount, MUSIC_MAX_CUES);
        }
    EXPECT_EQ(withCues, 1);
}

TEST_F(MusicTest, NoTrackRepeatsAtOnceButASingleTrackDoes) {
    Music_vParseList("battle 0 a.wav\nbattle 0 b.wav\nbattle 0 c.wav\nambient 0 only.wav\n");
    MusicTrack* last = nullptr;
    int seen[3] = {};
    for (int i = 0; i < 300; ++i) {
        MusicTrack* t = Music_pPickTrack(0, MUSICMOOD_BATTLE);
        ASSERT_NE(t, nullptr);
        // In the first round last is still null, so the comparison holds for whatever is picked.
        EXPECT_NE(t, last);
        last = t;
        ++seen[t->acFileName[0] - 'a'];
    }
    // An even choice gives about 100 picks per track in 300 rounds; a floor of 50 leaves ample
    // room for chance while still catching a track that is starved.
    for (int n : seen) EXPECT_GT(n, 50);
    MusicTrack* one = Music_pPickTrack(0, MUSICMOOD_AMBIENT);
    // With one track in the group the no-repeat rule has to give way, or the mood would have
    // nothing to play the second time.
    EXPECT_EQ(Music_pPickTrack(0, MUSICMOOD_AMBIENT), one);
    // Null is the answer both for a race without tracks in that mood and for a mood without tracks
    // at all.
    EXPECT_EQ(Music_pPickTrack(1, MUSICMOOD_AMBIENT), nullptr);
    EXPECT_EQ(Music_pPickTrack(0, MUSICMOOD_SPOOKY), nullptr);
}

TEST_F(MusicTest, StartPlaysTheFirstTrackAtTheEffectiveVolume) {
    Music_vParseList("frontend 0 fe.wav\n");
    Music_vSetVolume(64);
    Music_vSetMasterVolume(50);
    // The master percentage goes in before the square root: 64 at 50 % is 32, and sqrt(32 / 127) *
    // 127 = 63.7, cut to 63. Halving after the root would give 45.
    EXPECT_EQ(g_Music.iEffectiveVolume, 63);
    Music_iEnable(1);
    // From the start state a single step picks, opens and starts a track, with the volume already
    // applied.
    Music_vUpdate();
    ASSERT_EQ(fake.streams.size(), 1u);
    EXPECT_EQ(fake.streams[0]->path, "qeldata\\MUSIC\\fe.wav");
    EXPECT_TRUE(fake.streams[0]->started);
    EXPECT_EQ(fake.streams[0]->volume, 63);
    EXPECT_EQ(g_Music.iState, MUSICSTATE_PLAYING);
    EXPECT_STREQ(g_Music.pCurrent->acFileName, "fe.wav");
}

TEST_F(MusicTest, VolumeIsAppliedByState) {
    Music_vParseList("frontend 0 fe.wav\nambient 0 am.wav\n");
    Music_vUpdate();  // playing fe on stream 0
    // While a track plays, a new mood opens its pick on the other stream but does not start it.
    Music_iSetMood(MUSICMOOD_AMBIENT);  // am waits on stream 1
    ASSERT_EQ(g_Music.iState, MUSICSTATE_WAITING);
    auto fe = fake.streams[0], am = fake.streams[1];
    Music_vSetVolume(127);
    Music_vSetMasterVolume(100);
    EXPECT_EQ(fe->volume, 127);
    EXPECT_EQ(am->volume, -1);  // waiting: the active stream only
    Music_vSetMasterVolume(250);  // clamped to 100 %
    EXPECT_EQ(g_Music.fMaster, 1.0f);
    // The state is set by hand to reach this case of the volume setter without running up to a
    // cue.
    g_Music.iState = MUSICSTATE_CROSSFADING;
    // The fake logs the volumes it is given; emptying the log makes a call from the setter
    // visible. During a fade the steps set both streams' levels, and a volume written in between
    // would break the ramp.
    fe->volumes.clear();
    Music_vSetVolume(10);
    EXPECT_TRUE(fe->volumes.empty());  // nobody while cross-fading
    g_Music.iState = MUSICSTATE_START;
    Music_vSetVolume(127);
    EXPECT_EQ(fe->volume, 127);
    EXPECT_EQ(am->volume, 127);
}

// Playing fe (stream 0), with the next track carrying cues 0, 4000 and 8000
// opened and waiting on stream 1.
class MusicCueTest : public MusicTest, public ::testing::WithParamInterface<std::pair<int, bool>> {};

// The position is that of the outgoing stream, while the cues compared with it are those of the
// incoming track. Outside the window the incoming stream stays open but unstarted.
TEST_P(MusicCueTest, CrossFadeStartsWithinFiftyMillisecondsOfACue) {
    Music_vParseList("frontend 0 fe.wav\nbattle 0 bt.wav\n0 4000 8000\n");
    Music_vUpdate();
    Music_iSetMood(MUSICMOOD_BATTLE);
    ASSERT_EQ(g_Music.iState, MUSICSTATE_WAITING);
    fake.streams[0]->positionMs = GetParam().first;
    Music_vUpdate();
    EXPECT_EQ(g_Music.iState == MUSICSTATE_CROSSFADING, GetParam().second) << GetParam().first;
    EXPECT_EQ(fake.streams[1]->started, GetParam().second);
}

// The window is not quite symmetric. Around cue 8000, 7950 still waits and 7951 starts the fade,
// while 8050 starts it and 8051 waits: it runs from 49 ms before a cue to 50 ms after.
INSTANTIATE_TEST_SUITE_P(Cues, MusicCueTest,
                         ::testing::Values(std::pair{3960, true}, std::pair{3949, false}, std::pair{4049, true},
                                           std::pair{4051, false}, std::pair{7950, false}, std::pair{7951, true},
                                           std::pair{8050, true}, std::pair{8051, false}));

TEST_F(MusicTest, CrossFadeRunsTwentyStepsFromTheCue) {
    Music_vParseList("frontend 0 fe.wav\nbattle 0 bt.wav\n0 4000\n");
    Music_vUpdate();
    Music_iSetMood(MUSICMOOD_BATTLE);
    auto fe = fake.streams[0], bt = fake.streams[1];
    fe->positionMs = 3000;
    // the frame loop: 20 ms a frame until the cue is reached
    int frames = 0;
    // From 3000 ms in steps of 20, 3940 is still too early and 3960 is the first position in the
    // window, reached after 48 frames. The limit of 200 keeps a cue that is never met from hanging
    // the test.
    while (g_Music.iState == MUSICSTATE_WAITING && frames < 200) {
        fake.advance(20);
        Music_vUpdate();
        ++frames;
    }
    ASSERT_EQ(g_Music.iState, MUSICSTATE_CROSSFADING);
    EXPECT_GE(fe->positionMs, 3950);
    EXPECT_LT(fe->positionMs, 4000);
    // The step that reaches the cue only starts the incoming stream, silent; the levels begin to
    // move on the next step.
    EXPECT_EQ(bt->volume, 0);
    Music_vUpdate();
    // One step is a twentieth of the way: 127 / 20 = 6.35 gives 6 for the incoming stream and
    // leaves 121 for the outgoing one.
    EXPECT_EQ(fe->volume, 121);
    EXPECT_EQ(bt->volume, 6);
    // Starts at 1 because the step above was the first of the fade. The step that entered the
    // cross-fading state is not counted.
    int steps = 1;
    while (g_Music.iState == MUSICSTATE_CROSSFADING) {
        Music_vUpdate();
        ++steps;
    }
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(g_Music.iState, MUSICSTATE_PLAYING);
    // The end of the fade closes the old stream and makes the other one active, so the next change
    // will open on stream 0.
    EXPECT_TRUE(fe->closed);
    EXPECT_EQ(bt->volume, 127);
    EXPECT_EQ(g_Music.iActive, 1);
}

TEST_F(MusicTest, ATrackWithoutCuesFadesInOnTheNextStep) {
    // The fake's time does not move here, so fe is nowhere near 5000 ms when the fade begins.
    Music_vParseList("frontend 0 fe.wav\nbattle 0 bt.wav\n5000\n");  // one cue only: no wait
    Music_vUpdate();
    Music_iSetMood(MUSICMOOD_BATTLE);
    Music_vUpdate();
    EXPECT_EQ(g_Music.iState, MUSICSTATE_CROSSFADING);
}

TEST_F(MusicTest, TheEndOfATrackSwitchesAtOnceToAnother) {
    fake.nextDurationMs = 1000;
    Music_vParseList("ambient 0 a.wav\nambient 0 b.wav\nfrontend 0 fe.wav\n");
    Music_iSetMood(MUSICMOOD_AMBIENT);  // no stream yet: opens the pick on stream 1
    // Puts the machine back to its start state, so that the next step plays a track directly
    // instead of waiting for a cue or fading.
    g_Music.iState = MUSICSTATE_START;
    Music_vUpdate();
    auto first = fake.streams.back();
    ASSERT_TRUE(first->started);
    // Copied now because pCurrent moves on to the next track at the switch.
    std::string firstName = g_Music.pCurrent->acFileName;
    fake.advance(1000);
    Music_vUpdate();
    EXPECT_EQ(g_Music.iState, MUSICSTATE_PLAYING);
    auto next = fake.streams.back();
    EXPECT_TRUE(next->started);
    EXPECT_EQ(next->volume, 127);  // no fade
    EXPECT_TRUE(first->closed);
    // Two ambient tracks make this certain: the no-repeat rule leaves just the other one to pick.
    EXPECT_NE(std::string(g_Music.pCurrent->acFileName), firstName);
}

TEST_F(MusicTest, SetMoodAndRaceRules) {
    Music_vParseList("frontend 0 fe.wav\nbattle 0 b1.wav\nbattle 0 b2.wav\nbattle 1 r1.wav\n");
    Music_vUpdate();
    // Later checks compare with this count, since an ignored call must not open a stream.
    size_t opened = fake.streams.size();
    Music_iSetMood(MUSICMOOD_FRONTEND);  // the current mood: nothing
    Music_iSetMood(42);
    EXPECT_EQ(fake.streams.size(), opened);
    Music_iSetMood(MUSICMOOD_BATTLE);
    EXPECT_EQ(fake.streams.size(), opened + 1);
    EXPECT_EQ(g_Music.iState, MUSICSTATE_WAITING);
    // a race change while the next track waits opens nothing but changes the current track
    Music_iSetRace(1);
    EXPECT_EQ(fake.streams.size(), opened + 1);
    EXPECT_STREQ(g_Music.pCurrent->acFileName, "r1.wav");
    // Races run from 0 to 4; one outside that range leaves the current race as it was.
    Music_iSetRace(9);
    EXPECT_EQ(g_Music.iRace, 1);
    // a mood without tracks for the race: nothing else happens
    MusicTrack* before = g_Music.pCurrent;
    // The mood itself is recorded even though no track is found for it, so Music_iGetMood can name
    // a mood that the current track does not belong to.
    Music_iSetMood(MUSICMOOD_SPOOKY);
    EXPECT_EQ(Music_iGetMood(), MUSICMOOD_SPOOKY);
    EXPECT_EQ(g_Music.pCurrent, before);
}

TEST_F(MusicTest, EnableStopResume) {
    Music_vParseList("frontend 0 fe.wav\n");
    Music_iEnable(1);
    Music_vUpdate();
    EXPECT_TRUE(Music_bIsEnabled());
    // Switching off clears the sound manager's flag and closes the stream. Switching on again goes
    // back to the start state, so the next update opens a track afresh rather than continuing the
    // old one.
    Music_iEnable(0);
    EXPECT_FALSE(Music_bIsEnabled());
    EXPECT_FALSE(g_SoundState.aSoundChannels[SOUNDCH_MUSIC].bEnabled);
    EXPECT_TRUE(fake.streams[0]->closed);
    Music_iEnable(1);
    EXPECT_EQ(g_Music.iState, MUSICSTATE_START);
    Music_vStop();
    EXPECT_EQ(g_Music.iState, MUSICSTATE_STOPPED);
    Music_vResume();
    EXPECT_EQ(g_Music.iState, MUSICSTATE_START);
}

TEST_F(MusicTest, AFileThatDoesNotOpenIsTriedAgain) {
    bool present = false;
    // The lambda holds present by reference, so changing the variable later changes what the
    // backend answers.
    fake.opens = [&](const std::string&) { return present; };
    Music_vParseList("frontend 0 fe.wav\n");
    Music_vUpdate();
    Music_vUpdate();
    // A failed open leaves the state at start, which makes every further update another attempt:
    // two updates, two failed opens.
    EXPECT_EQ(g_Music.iState, MUSICSTATE_START);
    EXPECT_EQ(fake.failedOpens, 2);
    present = true;
    Music_vUpdate();
    EXPECT_EQ(g_Music.iState, MUSICSTATE_PLAYING);
}

TEST_F(MusicTest, ListsLoadFromTheDataFolder) {
    namespace fsys = std::filesystem;
    // The process id in the name keeps test processes running side by side out of each other's
    // folder.
    fsys::path dir = fsys::temp_directory_path() / ("qel_music_" + std::to_string(::getpid()));
    fsys::create_directories(dir / "qeldata" / "MUSIC");
    fsys::create_directories(dir / "qeldata" / "sounds");
    std::snprintf(g_Settings.working_directory, sizeof(g_Settings.working_directory), "%s", dir.string().c_str());
    // A missing list is treated differently by the two loaders: music reports E_FAIL and stays
    // uninitialised, speech carries on as if the list were empty.
    EXPECT_EQ(Music_iLoadList(), E_FAIL);
    EXPECT_FALSE(g_SoundState.aSoundChannels[SOUNDCH_MUSIC].bInitialised);
    Speech_vLoadList();  // missing: initialised with no lines
    EXPECT_TRUE(g_SoundState.aSoundChannels[SOUNDCH_SPEECH].bInitialised);
    FILE* f = std::fopen((dir / "qeldata" / "MUSIC" / "music.txt").string().c_str(), "wb");
    std::fputs("Ambient 0 amb.wav\n", f);
    std::fclose(f);
    f = std::fopen((dir / "qeldata" / "sounds" / "voiceover.txt").string().c_str(), "wb");
    std::fputs("enemy_sighted 0 es.wav\n", f);
    std::fclose(f);
    EXPECT_EQ(Music_iLoadList(), 0);
    EXPECT_EQ(g_Music.iTrackCount, 1);
    Speech_vLoadList();
    // 23 is the index of enemy_sighted, an event without an enumerator in SpeechEvent.
    EXPECT_EQ(g_Speech.aaLines[0][23].iCount, 1);
    Music_vUpdate();
    Music_iSetMood(MUSICMOOD_AMBIENT);
    // The expected path is built with the same join helper, so the test does not fix how
    // separators come out on the platform.
    EXPECT_EQ(fake.streams.back()->path, qel::fs::join(dir.string(), "qeldata\\MUSIC\\amb.wav"));
    g_Settings.working_directory[0] = 0;
    fsys::remove_all(dir);
}

// The files the lists name are checked when the lists are read: one missing,
// a pipe or a link to a device is named at start, once, and a track that
// does not open when it is due to play adds no second message.
TEST_F(MusicTest, ListedFilesThatCannotPlayAreNamedWhenTheListsAreRead) {
    namespace fsys = std::filesystem;
    fsys::path dir = fsys::temp_directory_path() / ("qel_music_named_" + std::to_string(::getpid()));
    fsys::create_directories(dir / "qeldata" / "MUSIC");
    fsys::create_directories(dir / "qeldata" / "sounds");
    std::snprintf(g_Settings.working_directory, sizeof(g_Settings.working_directory), "%s", dir.string().c_str());
    // pipe.wav is listed under two moods on purpose: it must still be named once, not once per
    // entry.
    std::ofstream(dir / "qeldata" / "MUSIC" / "music.txt") << "FrontEnd 0 good.wav\nFrontEnd 0 pipe.wav\n"
                                                              "Ambient 0 gone.wav\nBattle 0 pipe.wav\n";
    std::ofstream(dir / "qeldata" / "MUSIC" / "good.wav") << "RIFF";
    // Opening a pipe for reading normally blocks until a writer appears, so a check that simply
    // opened the file would hang here.
    ASSERT_EQ(mkfifo((dir / "qeldata" / "MUSIC" / "pipe.wav").c_str(), 0644), 0);
    std::ofstream(dir / "qeldata" / "sounds" / "voiceover.txt") << "enemy_sighted 0 es.wav\nunit_lost 1 zero.wav\n";
    std::ofstream(dir / "qeldata" / "sounds" / "es.wav") << "RIFF";
    // Reading /dev/zero never reaches an end. The link has to be followed to see that its target
    // is no regular file.
    fsys::create_symlink("/dev/zero", dir / "qeldata" / "sounds" / "zero.wav");
    // Cleared before and after, so that messages already given in one test cannot hide those of
    // another.
    vClearDataWarnings();
    // The backend refuses everything but good.wav, so the updates below run into failed opens,
    // which must stay silent because the list check has already spoken.
    fake.opens = [](const std::string& p) { return p.find("good") != std::string::npos; };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Music_iLoadList(), 0);
    Speech_vLoadList();
    for (int i = 0; i < 20; ++i) Music_vUpdate();
    Music_iSetMood(MUSICMOOD_AMBIENT);
    for (int i = 0; i < 20; ++i) Music_vUpdate();
    const std::string shown = ::testing::internal::GetCapturedStderr();
    // Counts occurrences by searching on from the end of the previous hit.
    auto times = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = 0; (at = shown.find(what, at)) != std::string::npos; at += what.size()) ++n;
        return n;
    };
    EXPECT_EQ(times("pipe.wav"), 1u) << shown;
    EXPECT_EQ(times("gone.wav"), 1u) << shown;
    EXPECT_EQ(times("zero.wav"), 1u) << shown;
    EXPECT_EQ(times("good.wav"), 0u) << shown;
    EXPECT_EQ(times("es.wav"), 0u) << shown;
    vClearDataWarnings();
    g_Settings.working_directory[0] = 0;
    fsys::remove_all(dir);
}

// --- speech ----------------------------------------------------------------------------------

TEST_F(MusicTest, VoiceOverListAcceptsTheUnderscoreFormsOfSpacedNames) {
    // Six lines are given for new_objective, one more than an event keeps, and "attacked" names
    // race 5, one past the last.
    Speech_vParseList(
        "mine_established 0 mine.wav\n"
        "Base_Upgraded 1 base.wav\n"
        "unit_lost 2 lost.wav\n"
        "probe_detected 3 probe.wav\n"
        "new_objective 0 o1.wav\nnew_objective 0 o2.wav\nnew_objective 0 o3.wav\n"
        "new_objective 0 o4.wav\nnew_objective 0 o5.wav\nnew_objective 0 o6.wav\n"
        "attacked 5 bad.wav\n"
        "nosuch 0 x.wav\n");
    EXPECT_EQ(g_Speech.aaLines[0][SPEECH_MINE_ESTABLISHED].iCount, 1);
    EXPECT_EQ(g_Speech.aaLines[1][SPEECH_BASE_UPGRADED].iCount, 1);
    EXPECT_EQ(g_Speech.aaLines[2][SPEECH_UNIT_LOST].iCount, 1);
    EXPECT_EQ(g_Speech.aaLines[3][SPEECH_PROBE_DETECTED].iCount, 1);
    // The limit is SPEECH_MAX_LINES, five, although aacNames has room for eight; the sixth line is
    // dropped and o5 stays last.
    EXPECT_EQ(g_Speech.aaLines[0][SPEECH_NEW_OBJECTIVE].iCount, SPEECH_MAX_LINES);
    EXPECT_STREQ(g_Speech.aaLines[0][SPEECH_NEW_OBJECTIVE].aacNames[4], "o5.wav");
    EXPECT_EQ(Speech_iEventOfName("unit lost"), SPEECH_UNIT_LOST);
    EXPECT_EQ(Speech_iEventOfName("RESEARCH_COMPLETE"), 0);
    // The tolerance works one way: a name spelled with an underscore is not found when written
    // with a space.
    EXPECT_EQ(Speech_iEventOfName("research complete"), -1);
}

TEST_F(MusicTest, SpeechAgesOutAfterOneHundredTwentyUpdates) {
    Speech_vParseList("");
    g_SoundState.aSoundChannels[SOUNDCH_SPEECH].bInitialised = 1;
    Speech_iEnable(true);
    // Queueing does not look at the age; the update does. With the counter at 1000, stamp 879 is
    // 121 updates old and is skipped, while stamp 880 is exactly 120 old and still plays, in the
    // same call.
    EXPECT_TRUE(Speech_bQueue("old.wav", UpdateCounter - 121));
    EXPECT_TRUE(Speech_bQueue("fresh.wav", UpdateCounter - 120));
    Speech_vUpdate();
    ASSERT_EQ(fake.streams.size(), 1u);
    EXPECT_EQ(fake.streams[0]->path, "qeldata\\sounds\\fresh.wav");
    EXPECT_TRUE(fake.streams[0]->started);
    // the script's stamp never ages
    Speech_iStop();
    // Close to the largest int32 value, yet the age is 2147483000 - 2147483647 = -647, which
    // cannot exceed the limit of 120.
    UpdateCounter = 2147483000;
    EXPECT_TRUE(Speech_bQueue("script.wav", SPEECH_STAMP_NEVER_OLD));
    Speech_vUpdate();
    EXPECT_EQ(fake.streams.back()->path, "qeldata\\sounds\\script.wav");
}

TEST_F(MusicTest, SpeechQueueHoldsSevenAndLinesNeverOverlap) {
    fake.opens = [](const std::string& p) { return p.find("missing") == std::string::npos; };
    g_SoundState.aSoundChannels[SOUNDCH_SPEECH].bInitialised = 1;
    Speech_iEnable(true);
    EXPECT_FALSE(Speech_bQueue("", UpdateCounter));
    EXPECT_TRUE(Speech_bQueue("missing.wav", UpdateCounter));
    // With missing.wav this makes seven entries. The queue array has eight slots, but the next
    // line is refused.
    for (int i = 1; i < 7; ++i) EXPECT_TRUE(Speech_bQueue(("l" + std::to_string(i) + ".wav").c_str(), UpdateCounter));
    EXPECT_FALSE(Speech_bQueue("eighth.wav", UpdateCounter));
    Speech_vUpdate();  // the missing file is dropped, l1 plays
    // Failed opens add nothing to the fake's list, so l1 is the first stream although missing.wav
    // was tried before it.
    ASSERT_EQ(fake.streams.size(), 1u);
    EXPECT_EQ(fake.streams[0]->path, "qeldata\\sounds\\l1.wav");
    Speech_vUpdate();
    EXPECT_EQ(fake.streams.size(), 1u);  // still playing
    EXPECT_FALSE(Speech_bIsIdle());
    // Ends the line by hand; one update then both closes it and starts the next.
    fake.streams[0]->ended = true;
    Speech_vUpdate();
    EXPECT_TRUE(fake.streams[0]->closed);
    EXPECT_EQ(fake.streams.back()->path, "qeldata\\sounds\\l2.wav");
    Speech_iStop();
    // l3 to l6 had not been played when the stop came, and the channel still reports idle.
    EXPECT_TRUE(Speech_bIsIdle());
}

TEST_F(MusicTest, PlayRandomQueuesAndPlaysAtOnce) {
    Speech_vParseList("enemy_sighted 1 e1.wav\nenemy_sighted 1 e2.wav\n");
    g_SoundState.aSoundChannels[SOUNDCH_SPEECH].bInitialised = 1;
    Speech_vPlayRandom(23, 1);  // not enabled: nothing
    EXPECT_TRUE(fake.streams.empty());
    Speech_iEnable(true);
    Sound_vSetSpeechVolume(64);
    // The same curve as for music: sqrt(64 / 127) * 127 = 90.2, cut to 90.
    EXPECT_EQ(g_Speech.iEffectiveVolume, 90);
    Speech_vPlayRandom(23, 0);  // no lines for race 0
    Speech_vPlayRandom(23, 7);
    // Events run from 0 to 35, so 36 is the first index out of range, as race 7 is above.
    Speech_vPlayRandom(36, 1);
    EXPECT_TRUE(fake.streams.empty());
    // No Speech_vUpdate follows: with nothing playing, the call starts the line itself.
    Speech_vPlayRandom(23, 1);
    ASSERT_EQ(fake.streams.size(), 1u);
    EXPECT_TRUE(fake.streams[0]->path == "qeldata\\sounds\\e1.wav" || fake.streams[0]->path == "qeldata\\sounds\\e2.wav");
    EXPECT_EQ(fake.streams[0]->volume, 90);
    Speech_iEnable(false);
    EXPECT_TRUE(fake.streams[0]->closed);
    // Once the channel is off the queue refuses lines, even with the stamp that never ages.
    EXPECT_FALSE(Speech_bQueue("x.wav", SPEECH_STAMP_NEVER_OLD));
}

TEST_F(MusicTest, TheSoundManagerDrivesMusicAndSpeechThroughItsHooks) {
    namespace fsys = std::filesystem;
    fsys::path dir = fsys::temp_directory_path() / ("qel_music_hooks_" + std::to_string(::getpid()));
    fsys::create_directories(dir / "qeldata" / "MUSIC");
    fsys::create_directories(dir / "qeldata" / "sounds");
    ASSERT_TRUE(qel::fs::writeFileAtomic((dir / "qeldata" / "MUSIC" / "music.txt").string(),
                                         std::string("FrontEnd 0 fe.wav\n0 2000\n")));
    ASSERT_TRUE(qel::fs::writeFileAtomic((dir / "qeldata" / "sounds" / "voiceover.txt").string(),
                                         std::string("unit_lost 0 lost.wav\n")));
    // Must be set before the sound manager starts up, since the lists are read from this folder.
    std::snprintf(g_Settings.working_directory, sizeof(g_Settings.working_directory), "%s", dir.string().c_str());
    g_Settings.Audio = AudioSettings{};
    g_Settings.Audio.sound_speech_enabled = 1;  // off by default
    qel::audio::setDeviceMode(qel::audio::DeviceMode::Recording);
    // The hooks have to be in place before Audio_iInitialize, because start-up and list loading
    // reach music and speech through them.
    Media_vInstallAudioHooks();
    ASSERT_EQ(Audio_iInitialize(), 0);
    Audio_vApplySettings();
    EXPECT_TRUE(Sound_bChannelOn(SOUNDCH_MUSIC));
    EXPECT_TRUE(Sound_bChannelOn(SOUNDCH_SPEECH));
    Audio_vUpdate();
    ASSERT_FALSE(fake.streams.empty());
    auto music = fake.streams[0];
    EXPECT_TRUE(music->started);
    // Computed from the settings record, so a changed default volume does not break the test.
    // There is no master factor, so this holds at full master volume.
    int expected = int(std::sqrt(float(g_Settings.Audio.sound_music_volume) / 127.0f) * 127.0f);
    EXPECT_EQ(music->volume, expected);
    Speech_vPlayRandom(SPEECH_UNIT_LOST, 0);
    EXPECT_EQ(fake.streams.back()->path, qel::fs::join(dir.string(), "qeldata\\sounds\\lost.wav"));
    // Shutting down closes the streams and turns music off; after Audio_vRelease the channel no
    // longer counts as initialised either.
    Audio_Shutdown();
    EXPECT_TRUE(music->closed);
    EXPECT_FALSE(Music_bIsEnabled());
    Audio_vRelease();
    EXPECT_FALSE(g_SoundState.aSoundChannels[SOUNDCH_MUSIC].bInitialised);
    // Hooks and device mode are shared by the whole process, so both are put back for the tests
    // that run later.
    qel::Installed<AudioStreams>::install(nullptr);
    qel::audio::setDeviceMode(qel::audio::DeviceMode::Automatic);
    g_Settings.working_directory[0] = 0;
    fsys::remove_all(dir);
}

}  // namespace
