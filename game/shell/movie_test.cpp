/*
 * Tests movie playback with real clips, which the suite writes once into a temporary folder and
 * deletes at the end. A fake clock decides when a frame is due, so each test steps time by hand
 * and counts frames exactly. Escape comes from a flag through the replaceable query pointer, and
 * pixels are read back from the memory surface. The movie state, settings and music are global, so
 * SetUp and TearDown reset what the tests share.
 */
#include "game/shell/movie.h"

#include "game/shell/music.h"
#include "game/shell/settings.h"
#include "platform/stream/stream_fake.h"
#include "platform/time/time.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fsys = std::filesystem;

// The left 8 pixels are full red with the frame number in green, the rest is blue. Frame 5 gives
// 0xFF0500 on the left, so a pixel read back tells which frame it came from.
uint32_t pattern(int n, int x, int) { return x < 8 ? (0xFF0000u | uint32_t(n % 256) << 8) : 0x0000FFu; }

int g_endCalls = 0;
void onEnd() { ++g_endCalls; }

bool g_escape = false;
bool escapeQuery() { return g_escape; }

class MovieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fsys::temp_directory_path() / ("qel_shell_movie_" + std::to_string(::getpid()));
        fsys::create_directories(dir);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        // 100 frames at 100 per second; 10 frames at 10 per second
        ASSERT_TRUE(qel::movie::writeTestClip((dir / "hundred.mkv").string().c_str(), 16, 8, 100, 100, pattern));
        ASSERT_TRUE(qel::movie::writeTestClip((dir / "ten.avi").string().c_str(), 16, 8, 10, 10, pattern));
    }
    static void TearDownTestSuite() { fsys::remove_all(dir); }
    void SetUp() override {
        qel::time::setClock(&clock);
        qel::stream::setBackend(&streams);
        g_endCalls = 0;
        g_escape = false;
        // The pointer is a global, so the old query is kept and put back in TearDown.
        saved = g_pfnMovieEscapePressed;
        g_pfnMovieEscapePressed = &escapeQuery;
        g_Settings.Video.bit_depth = 32;
        Music_vStop();
    }
    void TearDown() override {
        Movie_vClose();
        // Closing leaves the callback set, so it is cleared here or the next test would inherit
        // it.
        Movie_vSetEndCallback(nullptr, nullptr);
        g_pfnMovieEscapePressed = saved;
        qel::time::setClock(nullptr);
        qel::stream::setBackend(nullptr);
        Music_vRelease();
    }
    // The cast holds because no test here installs another surface factory. The result is null
    // while no movie is open.
    MemoryMovieSurface* surface() { return static_cast<MemoryMovieSurface*>(Movie_pSurface()); }

    static fsys::path dir;
    bool (*saved)() = nullptr;
    qel::time::FakeClock clock;
    qel::stream::FakeStreamBackend streams;
};
fsys::path MovieTest::dir;

TEST_F(MovieTest, AHundredFrameMovieShowsEveryFrameAndEndsOnTheNextStep) {
    MovieHandle* h = Movie_pOpen((dir / "hundred.mkv").string().c_str());
    ASSERT_NE(h, nullptr);
    Movie_vSetEndCallback(h, &onEnd);
    Movie_vPlay(h);
    EXPECT_TRUE(Movie_bIsPlaying());
    int steps = 0;
    int lastGreen = -1;
    while (!Movie_bUpdate()) {
        ++steps;
        ASSERT_EQ(Movie_iFramesShown(), steps);
        // the frame's own pixels reach the surface
        uint32_t px;
        // Pixel 3 of the top row, 4 bytes per pixel, lies in the half that carries the frame
        // number.
        std::memcpy(&px, surface()->pixels.data() + 4 * 3, 4);
        int green = int(px >> 8 & 0xFF);
        EXPECT_LE(std::abs(green - steps), 3) << steps;
        EXPECT_GT(green, lastGreen - 4);
        lastGreen = green;
        // One frame lasts 10 ms at 100 per second, so each pass finds exactly one new frame due.
        clock.advance(10);
        // Stops the test if the movie never reports its end.
        ASSERT_LT(steps, 200);
    }
    EXPECT_EQ(steps, 100);
    EXPECT_EQ(Movie_iFramesShown(), 100);
    EXPECT_FALSE(Movie_bIsPlaying());
    EXPECT_EQ(g_endCalls, 1);
    // The step that ends the movie draws nothing, so there are 100 drawings and not 101.
    EXPECT_EQ(surface()->blits, 100);
}

TEST_F(MovieTest, FramesFollowTheMoviesRateNotTheLoop) {
    MovieHandle* h = Movie_pOpen((dir / "ten.avi").string().c_str());
    ASSERT_NE(h, nullptr);
    Movie_vPlay(h);
    // a loop of 25 ms passes: a new frame every fourth pass
    std::vector<int> shownAt;
    // A frame lasts 100 ms, which is four passes. Twenty passes cover 500 ms, so the ten-frame
    // clip does not end inside the loop.
    for (int pass = 0; pass < 20; ++pass) {
        int before = Movie_iFramesShown();
        EXPECT_EQ(Movie_bUpdate(), 0);
        if (Movie_iFramesShown() != before) shownAt.push_back(pass);
        clock.advance(25);
    }
    EXPECT_EQ(shownAt, (std::vector<int>{0, 4, 8, 12, 16}));
    EXPECT_EQ(surface()->blits, 20);  // the surface is drawn every pass
}

TEST_F(MovieTest, SixteenBitDisplaysGet565Pixels) {
    g_Settings.Video.bit_depth = 16;
    MovieHandle* h = Movie_pOpen((dir / "ten.avi").string().c_str());
    ASSERT_NE(h, nullptr);
    Movie_vPlay(h);
    Movie_bUpdate();
    ASSERT_EQ(surface()->bits, 16);
    uint16_t left, right;
    // At 2 bytes per pixel these are pixel 2 in the red half and pixel 13 in the blue half. In 565
    // the top five bits are red and the low five blue, each at most 31.
    std::memcpy(&left, surface()->pixels.data() + 2 * 2, 2);
    std::memcpy(&right, surface()->pixels.data() + 2 * 13, 2);
    EXPECT_EQ(left >> 11, 31);
    EXPECT_LE(right >> 11, 1);
    EXPECT_GE(right & 31, 30);
}

TEST_F(MovieTest, EscapeEndsTheMovieOnThatStep) {
    MovieHandle* h = Movie_pOpen((dir / "ten.avi").string().c_str());
    Movie_vSetEndCallback(h, &onEnd);
    Movie_vPlay(h);
    EXPECT_EQ(Movie_bUpdate(), 0);
    g_escape = true;
    // The clock has not moved, so it is Escape and not the frame rate that ends the movie. No
    // further frame is counted.
    EXPECT_EQ(Movie_bUpdate(), 1);
    EXPECT_FALSE(Movie_bIsPlaying());
    EXPECT_EQ(g_endCalls, 1);
    EXPECT_EQ(Movie_iFramesShown(), 1);
}

TEST_F(MovieTest, WithoutAMovieUpdateEndsAtOnce) {
    Movie_vSetEndCallback(nullptr, &onEnd);
    EXPECT_EQ(Movie_bUpdate(), 1);
    EXPECT_EQ(g_endCalls, 1);
    EXPECT_EQ(Movie_pOpen((dir / "missing.bik").string().c_str()), nullptr);
    EXPECT_EQ(Movie_bUpdate(), 1);
    // The handle argument is ignored; what counts is whether a movie is open.
    Movie_vPlay(nullptr);  // nothing open: nothing plays
    EXPECT_FALSE(Movie_bIsPlaying());
}

TEST_F(MovieTest, IntroPassStopsOnEscapeAndStartsMenuMusic) {
    std::snprintf(g_Settings.intro_bink, sizeof(g_Settings.intro_bink), "%s", (dir / "ten.avi").string().c_str());
    g_Settings.FrontEnd.fe_play_music = 1;
    ASSERT_TRUE(Movie_bStartIntro());
    EXPECT_TRUE(Movie_bIsPlaying());
    EXPECT_FALSE(Movie_bMainLoopPass(false));
    EXPECT_FALSE(Music_bIsEnabled());
    g_escape = true;
    EXPECT_TRUE(Movie_bMainLoopPass(false));
    EXPECT_FALSE(Movie_bIsPlaying());
    EXPECT_EQ(Movie_pSurface(), nullptr);  // closed
    EXPECT_TRUE(Music_bIsEnabled());

    // quit after the movie: the quit message, no music
    Music_vStop();
    g_escape = false;
    ASSERT_TRUE(Movie_bStartIntro());
    // Ten frames at one per pass end on the eleventh pass; 50 only bounds the loop.
    for (int i = 0; i < 50 && !Movie_bMainLoopPass(true); ++i) clock.advance(100);
    EXPECT_FALSE(Movie_bIsPlaying());
    EXPECT_FALSE(Music_bIsEnabled());
    MSG msg{};
    bool quit = false;
    // PostQuitMessage only queues the message. Draining the queue finds it and also keeps it from
    // a later test.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) quit = true;
    EXPECT_TRUE(quit);
    g_Settings.FrontEnd.fe_play_music = 0;
    g_Settings.intro_bink[0] = 0;
}

TEST_F(MovieTest, ANewMovieReplacesTheOpenOne) {
    ASSERT_NE(Movie_pOpen((dir / "ten.avi").string().c_str()), nullptr);
    Movie_vPlay(nullptr);
    // Both opens return the address of the same global handle, so a pointer from the first call
    // now refers to the second movie.
    MovieHandle* h = Movie_pOpen((dir / "hundred.mkv").string().c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(Movie_bIsPlaying());
    EXPECT_EQ(h->pMovie->Frames, 100u);
    EXPECT_EQ(surface()->width, 16u);
}

}  // namespace
