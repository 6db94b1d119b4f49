/*
 * Runs the music generator into a temporary folder, points the game's working directory at it and
 * drives the music and speech readers over the result. A fake clock stands in for the real one and
 * the audio device is off, so playback moves on as the test advances time. The globals g_Settings,
 * g_SoundState, g_Music and g_Speech carry the state between steps: the lists have to be loaded
 * before anything plays, and the end of the test puts the shared settings back.
 */
#include "tools/qeldatagen/gen_music.h"

#include "game/shell/audio/music.h"
#include "game/shell/config/settings.h"
#include "game/shell/audio/soundmgr.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/stream/stream.h"
#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

// The generated music and voice-over load and play through the game's own
// readers and the real stream decoder (on the clock, without a device).
TEST(GenMusic, TheGamePlaysWhatItWrites) {
    char tmpl[] = "/tmp/qel_genmusic_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    ASSERT_TRUE(GenMusic(dir + "/qeldata"));
    qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, dir.c_str());
    qel::time::FakeClock clock;
    qel::Installed<qel::time::Clock>::install(&clock);
    qel::stream::setDeviceEnabled(false);
    std::memset(g_SoundState.aSoundChannels, 0, sizeof g_SoundState.aSoundChannels);

    ASSERT_EQ(Music_iLoadList(), 0);
    // Two races times three moods make six groups, so fewer than six tracks could not fill them
    // all.
    EXPECT_GE(g_Music.iTrackCount, 6);
    std::set<std::pair<int, int>> groups;
    for (int i = 0; i < g_Music.iTrackCount; ++i) {
        const MusicTrack& t = g_Music.aTracks[i];
        EXPECT_GE(t.iMood, 0) << t.acFileName;
        EXPECT_GE(t.iCueCount, 2) << t.acFileName;
        groups.insert({t.iRace, t.iMood});
    }
    for (int race : {0, 1})
        for (int mood : {MUSICMOOD_FRONTEND, MUSICMOOD_AMBIENT, MUSICMOOD_BATTLE})
            EXPECT_TRUE(groups.count({race, mood})) << race << " " << mood;

    // every track opens and lasts eight seconds
    for (int i = 0; i < g_Music.iTrackCount; ++i) {
        std::string path = qel::fs::join(dir, std::string("qeldata\\MUSIC\\") + g_Music.aTracks[i].acFileName);
        HSTREAM s = Stream_Open(path.c_str());
        ASSERT_NE(s, nullptr) << path;
        Stream_Start(s);
        // 7900 ms is just short of eight seconds and the next 200 make it 8100, so the end of the
        // track has to fall between the two checks.
        clock.advance(7900);
        EXPECT_EQ(Stream_Status(s), STREAM_PLAYING);
        clock.advance(200);
        EXPECT_EQ(Stream_Status(s), STREAM_DONE);
        Stream_Close(s);
    }

    // music starts; the mood change fades over at a cue
    Music_iEnable(1);
    Music_vSetVolume(127);
    Music_vUpdate();
    EXPECT_EQ(g_Music.iState, MUSICSTATE_PLAYING);
    Music_iSetMood(MUSICMOOD_BATTLE);
    EXPECT_EQ(g_Music.iState, MUSICSTATE_WAITING);
    // 400 frames of 20 ms cover 8000 ms, one whole track, which gives the wait time to reach a
    // cue; the bound also keeps a state that does not change from hanging the test.
    for (int frame = 0; frame < 400 && g_Music.iState == MUSICSTATE_WAITING; ++frame) {
        clock.advance(20);
        Music_vUpdate();
    }
    EXPECT_EQ(g_Music.iState, MUSICSTATE_CROSSFADING);

    // voice-over: every listed line opens
    Speech_vLoadList();
    Speech_iEnable(true);
    int lines = 0;
    for (int race = 0; race < MUSIC_RACES; ++race)
        for (int e = 0; e < SPEECH_EVENTS; ++e)
            for (int i = 0; i < g_Speech.aaLines[race][e].iCount; ++i) {
                ++lines;
                std::string path = qel::fs::join(dir, std::string("qeldata\\sounds\\") + g_Speech.aaLines[race][e].aacNames[i]);
                HSTREAM s = Stream_Open(path.c_str());
                EXPECT_NE(s, nullptr) << path;
                Stream_Close(s);
            }
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(g_Speech.aaLines[0][SPEECH_UNIT_LOST].iCount, 1);

    Music_vRelease();
    Speech_vRelease();
    qel::stream::setDeviceEnabled(true);
    // The clock is a local object, so it has to be uninstalled before the test returns, or the
    // global would point at a dead one.
    qel::Installed<qel::time::Clock>::install(nullptr);
    qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, ".");
    std::filesystem::remove_all(dir);
}

}  // namespace
