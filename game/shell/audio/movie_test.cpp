/*
 * Plays small generated clips through the movie player and checks the frame count, the pacing, the
 * pixels and the end callback. Time comes from a fake clock that the tests advance by hand between
 * calls of Movie_bUpdate. The base fixture runs without a framework, so frames land in a memory
 * surface whose bytes and blit count can be read. The derived fixture builds an 800 x 600
 * framework on the recording graphics backend and reads the back buffer instead. The callback
 * counter and the escape flag are globals, reset before each test.
 */
#include "game/shell/audio/movie.h"

#include "game/shell/device/d3denum.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/audio/music.h"
#include "game/shell/testing/shell_test_support.h"
#include "platform/gfx/gfx.h"
#include "game/shell/config/settings.h"
#include "platform/stream/stream_fake.h"
#include "platform/time/time.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fsys = std::filesystem;
using qel::gfx::BackendKind;

// The left eight columns are red with the frame number in the green byte, the rest is blue. Frame
// 5 is 0xFF0500 on the left, so a pixel tells which frame was decoded.
uint32_t pattern(int n, int x, int) { return x < 8 ? (0xFF0000u | uint32_t(n % 256) << 8) : 0x0000FFu; }

int g_endCalls = 0;
void onEnd() { ++g_endCalls; }

bool g_escape = false;
bool escapeQuery() { return g_escape; }

// The clips are written once for the whole suite and only read by the tests that share them. The
// clock, the stream backend and the escape key are replaced anew for each test.
class MovieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's directory.
        dir = fsys::temp_directory_path() / ("qel_shell_movie_" + std::to_string(::getpid()));
        fsys::create_directories(dir);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        // 100 frames at 100 per second; 10 frames at 10 per second
        ASSERT_TRUE(qel::movie::writeTestClip((dir / "hundred.mkv").string().c_str(), 16, 8, 100, 100, pattern));
        ASSERT_TRUE(qel::movie::writeTestClip((dir / "ten.avi").string().c_str(), 16, 8, 10, 10, pattern));
    }
    static void TearDownTestSuite() { fsys::remove_all(dir); }
    void SetUp() override {
        qel::Installed<qel::time::Clock>::install(&clock);
        qel::Installed<qel::stream::Backend>::install(&streams);
        g_endCalls = 0;
        g_escape = false;
        qel::Installed<MovieEscapeKey>::install(&escapeKey);
        g_Settings.Video.bit_depth = 32;
        // With music stopped, Movie_pOpen turns the movie's sound output off and sets no volume.
        Music_vStop();
    }
    void TearDown() override {
        // The movie is closed while the fake clock and stream backend are still installed.
        Movie_vClose();
        qel::Installed<MovieEscapeKey>::install(nullptr);
        qel::Installed<qel::time::Clock>::install(nullptr);
        qel::Installed<qel::stream::Backend>::install(nullptr);
        Music_vRelease();
    }
    // The cast holds only while no framework exists, because then the player makes a memory
    // surface.
    MemoryMovieSurface* surface() { return static_cast<MemoryMovieSurface*>(Movie_pSurface()); }

    static fsys::path dir;
    struct TestEscapeKey : MovieEscapeKey {
        bool bPressed() override { return escapeQuery(); }
    } escapeKey;
    qel::time::FakeClock clock;
    qel::stream::FakeStreamBackend streams;
};
fsys::path MovieTest::dir;

TEST_F(MovieTest, AHundredFrameMovieShowsEveryFrameAndEndsOnTheNextStep) {
    MovieHandle* h = Movie_pOpen((dir / "hundred.mkv").string().c_str());
    ASSERT_NE(h, nullptr);
    Movie_vPlay(h);
    EXPECT_TRUE(Movie_bIsPlaying());
    int steps = 0;
    int lastGreen = -1;
    while (!Movie_bUpdate(&onEnd)) {
        ++steps;
        ASSERT_EQ(Movie_iFramesShown(), steps);
        // the frame's own pixels reach the surface
        uint32_t px;
        // Reads pixel 3 of the top row, four bytes a pixel, which lies in the red half.
        std::memcpy(&px, surface()->pixels.data() + 4 * 3, 4);
        int green = int(px >> 8 & 0xFF);
        // The green byte need not come back exactly from the encoded clip, so a difference of 3 is
        // allowed.
        EXPECT_LE(std::abs(green - steps), 3) << steps;
        EXPECT_GT(green, lastGreen - 4);
        lastGreen = green;
        // At 100 frames a second a frame lasts 10 ms, so each step finds the next one due.
        clock.advance(10);
        // Stops the loop if the movie should fail to end.
        ASSERT_LT(steps, 200);
    }
    EXPECT_EQ(steps, 100);
    EXPECT_EQ(Movie_iFramesShown(), 100);
    EXPECT_FALSE(Movie_bIsPlaying());
    EXPECT_EQ(g_endCalls, 1);
    // The step that ends the movie does not blit, so the count equals the frames and not the
    // calls.
    EXPECT_EQ(surface()->blits, 100);
}

TEST_F(MovieTest, FramesFollowTheMoviesRateNotTheLoop) {
    MovieHandle* h = Movie_pOpen((dir / "ten.avi").string().c_str());
    ASSERT_NE(h, nullptr);
    Movie_vPlay(h);
    // a loop of 25 ms passes: a new frame every fourth pass
    std::vector<int> shownAt;
    // Twenty passes of 25 ms cover 500 ms, in which a clip of 10 frames a second has frames due at
    // 0, 100, 200, 300 and 400 ms.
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
    // Two bytes a pixel: these are columns 2 and 13 of the top row, one in the red half and one in
    // the blue.
    std::memcpy(&left, surface()->pixels.data() + 2 * 2, 2);
    std::memcpy(&right, surface()->pixels.data() + 2 * 13, 2);
    // In 565 the top five bits are red and the low five blue, so full red reads 31. The other
    // checks leave one step for rounding.
    EXPECT_EQ(left >> 11, 31);
    EXPECT_LE(right >> 11, 1);
    EXPECT_GE(right & 31, 30);
}

TEST_F(MovieTest, EscapeEndsTheMovieOnThatStep) {
    MovieHandle* h = Movie_pOpen((dir / "ten.avi").string().c_str());
    Movie_vPlay(h);
    EXPECT_EQ(Movie_bUpdate(&onEnd), 0);
    // Set after the first frame, so the next update ends before it decodes and the count stays at
    // 1.
    g_escape = true;
    EXPECT_EQ(Movie_bUpdate(&onEnd), 1);
    EXPECT_FALSE(Movie_bIsPlaying());
    EXPECT_EQ(g_endCalls, 1);
    EXPECT_EQ(Movie_iFramesShown(), 1);
}

TEST_F(MovieTest, WithoutAMovieUpdateEndsAtOnce) {
    EXPECT_EQ(Movie_bUpdate(&onEnd), 1);
    EXPECT_EQ(g_endCalls, 1);
    EXPECT_EQ(Movie_pOpen((dir / "missing.bik").string().c_str()), nullptr);
    // The failed open leaves nothing playing, so the update ends at once again.
    EXPECT_EQ(Movie_bUpdate(&onEnd), 1);
    Movie_vPlay(nullptr);  // nothing open: nothing plays
    EXPECT_FALSE(Movie_bIsPlaying());
}

TEST_F(MovieTest, ANewMovieReplacesTheOpenOne) {
    ASSERT_NE(Movie_pOpen((dir / "ten.avi").string().c_str()), nullptr);
    // A null handle is enough, since playing acts on the open movie.
    Movie_vPlay(nullptr);
    MovieHandle* h = Movie_pOpen((dir / "hundred.mkv").string().c_str());
    ASSERT_NE(h, nullptr);
    // Opening clears the playing flag, so the replacement waits for its own Movie_vPlay.
    EXPECT_FALSE(Movie_bIsPlaying());
    EXPECT_EQ(h->pMovie->Frames, 100u);
    EXPECT_EQ(surface()->width, 16u);
}

// A 640 x 480 movie in the framework's window of 800 x 600.
class MovieOnTheDevice : public MovieTest {
protected:
    void SetUp() override {
        // The base fixture comes first; the framework is built afterwards from the 800 x 600
        // settings made here.
        MovieTest::SetUp();
        shelltest::resetDesktop();
        qel::gfx::resetInjections();
        qel::gfx::setBackend(BackendKind::Recording);
        qel::gfx::setRecording(true);
        FrameworkConfig_vRestoreDefaults();
        g_Settings.Video.screen_width = 800;
        g_Settings.Video.screen_height = 600;
        fw = std::make_unique<cssDXFramework>(instance());
        g_pDXFramework = fw.get();
        ASSERT_EQ(fw->Initialize3DEnvironment(instance()), S_OK);
    }
    void TearDown() override {
        MovieTest::TearDown();  // closes the movie and its surface first
        fw.reset();
        g_pDXFramework = nullptr;
        D3DEnum_FreeResources();
        qel::gfx::setBackend(BackendKind::Automatic);
        FrameworkConfig_vRestoreDefaults();
    }
    static HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000)); }
    shelltest::StuffScope stuff;
    std::unique_ptr<cssDXFramework> fw;
};

// Red left of column 320 and green from there on, so the two halves can be told apart after
// stretching.
uint32_t big(int, int x, int y) { return (x < 320 ? 0xFF0000u : 0x00FF00u) | uint32_t(y & 0xFF); }

TEST_F(MovieOnTheDevice, TheMovieFillsTheWholeBackBuffer) {
    std::string path = (dir / "vga.mkv").string();
    ASSERT_TRUE(qel::movie::writeTestClip(path.c_str(), 640, 480, 2, 10, big));
    MovieHandle* h = Movie_pOpen(path.c_str());
    ASSERT_NE(h, nullptr);
    // With a framework present the player must have chosen the DirectDraw surface.
    ASSERT_NE(dynamic_cast<DirectDrawMovieSurface*>(Movie_pSurface()), nullptr);
    Movie_vPlay(h);
    // Drops the calls made during set-up and opening, so the search below sees only those of one
    // update.
    qel::gfx::clearRecordedCalls();
    EXPECT_EQ(Movie_bUpdate(), 0);
    std::string blit;
    for (const std::string& c : qel::gfx::recordedCalls())
        if (c.find("Blt ") != std::string::npos && c.find("<-") != std::string::npos) blit = c;
    // The recorded blit must name both sizes, 640 x 480 as source and 800 x 600 as target, which
    // shows that it stretches.
    EXPECT_NE(blit.find("800"), std::string::npos) << blit;
    EXPECT_NE(blit.find("600"), std::string::npos) << blit;
    EXPECT_NE(blit.find("640"), std::string::npos) << blit;
    EXPECT_NE(blit.find("480"), std::string::npos) << blit;
    // the frame is in the back buffer: red on the left, green on the right
    DDSURFACEDESC2 d;
    d.dwSize = sizeof d;
    ASSERT_EQ(fw->m_pddsBackBuffer->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    auto pixel = [&](int x, int y) -> uint32_t {
        const uint8_t* row = static_cast<const uint8_t*>(d.lpSurface) + size_t(y) * size_t(d.lPitch);
        if (d.ddpfPixelFormat.dwRGBBitCount == 32) return reinterpret_cast<const uint32_t*>(row)[x];
        uint16_t v = reinterpret_cast<const uint16_t*>(row)[x];
        // Spreads 565 out to eight bits a channel: red 31 becomes 248 and green 63 becomes 252,
        // both above the limit of 200 used below.
        return uint32_t(v >> 11) << 19 | uint32_t(v >> 5 & 63) << 10 | uint32_t(v & 31) << 3;
    };
    // Columns 100 and 700 of 800 map to movie columns 80 and 560, well to either side of the
    // colour edge at 320.
    uint32_t left = pixel(100, 300), right = pixel(700, 300);
    fw->m_pddsBackBuffer->Unlock(nullptr);
    EXPECT_GT(left >> 16 & 0xFF, 200u) << std::hex << left;
    EXPECT_LT(left >> 8 & 0xFF, 40u) << std::hex << left;
    EXPECT_GT(right >> 8 & 0xFF, 200u) << std::hex << right;
    EXPECT_LT(right >> 16 & 0xFF, 40u) << std::hex << right;
}

}  // namespace
