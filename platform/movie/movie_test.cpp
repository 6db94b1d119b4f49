/*
 * Plays generated clips through the movie calls and checks pacing, copied pixels, clipping,
 * pausing, sound and the refusal of unusable files. The fixture supplies a temporary directory and
 * a fake clock that the tests advance by hand, so due times are exact and nothing sleeps. The
 * clips carry the frame number in their green channel, which lets a copied pixel show which frame
 * was decoded.
 */
#include "platform/movie/movie.h"

#include "platform/stream/stream.h"
#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

// Frame n: the left half red with n × 20 in green, the right half blue.
uint32_t pattern(int n, int x, int) { return x < 16 ? (0xFF0000u | uint32_t(n * 20) << 8) : 0x0000FFu; }

// The clock lives in the fixture, so TearDown must uninstall it before the fixture dies. Sound
// output is a global switch and is turned off again to keep it from leaking into later tests. The
// null driver lets OpenAL Soft run without sound hardware.
class MovieFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fsys::temp_directory_path() / ("qel_movie_" + std::to_string(::getpid()));
        fsys::create_directories(dir);
        qel::Installed<qel::time::Clock>::install(&clock);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
    }
    void TearDown() override {
        qel::Installed<qel::time::Clock>::install(nullptr);
        MovieSetSoundOutput(false);
        fsys::remove_all(dir);
    }
    fsys::path dir;
    qel::time::FakeClock clock;
};

// Leaves room for loss in YUV conversion and MPEG-4 compression. Green rises by 20 a frame, so a
// neighbouring frame still falls outside the 6 allowed.
int near(int a, int b) { return std::abs(a - b) <= 6; }

class MovieFormats : public MovieFile, public ::testing::WithParamInterface<const char*> {};

TEST_P(MovieFormats, FramesArePacedAndCopiedInBothLayouts) {
    std::string path = (dir / (std::string("clip") + GetParam())).string();
    ASSERT_TRUE(qel::movie::writeTestClip(path.c_str(), 32, 16, 10, 10, pattern));
    HMOVIE m = MovieOpen(path.c_str(), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Width, 32u);
    EXPECT_EQ(m->Height, 16u);
    EXPECT_EQ(m->Frames, 10u);
    EXPECT_EQ(m->FrameRate / m->FrameRateDiv, 10u);
    MovieGoto(m, 1, 0);
    std::vector<uint32_t> surface(32 * 16);
    std::vector<uint16_t> surface565(32 * 16);
    // Frame 1 is due at once because pacing has not started. A later frame must still be waiting
    // after 99 ms and be due after one more.
    for (uint32_t n = 1; n <= 10; ++n) {
        if (n > 1) {
            EXPECT_NE(MovieWait(m), 0) << n;  // 100 ms a frame
            clock.advance(99);
            EXPECT_NE(MovieWait(m), 0) << n;
            clock.advance(1);
        }
        EXPECT_EQ(MovieWait(m), 0) << n;
        ASSERT_EQ(MovieDoFrame(m), 1) << n;
        ASSERT_EQ(MovieCopyToBuffer(m, surface.data(), 32 * 4, 16, 0, 0, MOVIESURFACE32), 0);
        // Both samples lie well inside their halves, away from the colour edge at x = 16, where
        // subsampled chroma can mix the two sides.
        uint32_t left = surface[5 * 32 + 3], right = surface[5 * 32 + 28];
        EXPECT_TRUE(near(int(left >> 16 & 0xFF), 255) && near(int(left >> 8 & 0xFF), int(n * 20)) &&
                    near(int(left & 0xFF), 0))
            << std::hex << left << " frame " << std::dec << n;
        EXPECT_TRUE(near(int(right >> 16 & 0xFF), 0) && near(int(right & 0xFF), 255)) << std::hex << right;
        ASSERT_EQ(MovieCopyToBuffer(m, surface565.data(), 32 * 2, 16, 0, 0, MOVIESURFACE565), 0);
        uint16_t l565 = surface565[5 * 32 + 3];
        EXPECT_EQ(l565 >> 11, 31);
        // Six bits hold the 8-bit green divided by four: frame 7 has 140, so about 35 is expected.
        EXPECT_LE(std::abs(int(l565 >> 5 & 63) - int(n * 20) / 4), 2);
        MovieNextFrame(m);
    }
    EXPECT_EQ(m->FrameNum, 11u);
    EXPECT_EQ(MovieDoFrame(m), 0);  // past the end
    // back to the start
    MovieGoto(m, 1, 0);
    EXPECT_EQ(MovieWait(m), 0);
    ASSERT_EQ(MovieDoFrame(m), 1);
    MovieCopyToBuffer(m, surface.data(), 32 * 4, 16, 0, 0, MOVIESURFACE32);
    EXPECT_TRUE(near(int(surface[3] >> 8 & 0xFF), 20));
    MovieClose(m);
}

INSTANTIATE_TEST_SUITE_P(Codecs, MovieFormats, ::testing::Values(".mkv", ".avi"));

TEST_F(MovieFile, CopyStaysInsideASmallerDestination) {
    std::string path = (dir / "clip.mkv").string();
    ASSERT_TRUE(qel::movie::writeTestClip(path.c_str(), 32, 16, 2, 10, pattern));
    HMOVIE m = MovieOpen(path.c_str(), 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(MovieDoFrame(m), 1);
    // a 20 x 8 destination with a guard row after it
    std::vector<uint32_t> dst(20 * 9, 0xDEADBEEF);
    // The 80-byte pitch and the height of 8 crop the 32 x 16 frame to 20 x 8; a copy that ignored
    // the height would overwrite the guard row.
    EXPECT_EQ(MovieCopyToBuffer(m, dst.data(), 20 * 4, 8, 0, 0, MOVIESURFACE32), 0);
    for (int i = 20 * 8; i < 20 * 9; ++i) EXPECT_EQ(dst[i], 0xDEADBEEFu);
    EXPECT_NE(dst[0], 0xDEADBEEFu);
    // at an offset
    std::vector<uint32_t> big(64 * 32, 0);
    EXPECT_EQ(MovieCopyToBuffer(m, big.data(), 64 * 4, 32, 10, 5, MOVIESURFACE32), 0);
    // With the frame placed at (10, 5), row 4 stays untouched, while column 12 of row 5 holds the
    // frame's pixel (2, 0).
    EXPECT_EQ(big[4 * 64 + 12], 0u);
    EXPECT_NE(big[5 * 64 + 12], 0u);
    EXPECT_EQ(MovieCopyToBuffer(m, big.data(), 64 * 4, 32, 0, 40, MOVIESURFACE32), -1);
    MovieClose(m);
}

TEST_F(MovieFile, PauseHoldsTheClock) {
    std::string path = (dir / "clip.mkv").string();
    ASSERT_TRUE(qel::movie::writeTestClip(path.c_str(), 16, 16, 5, 10, pattern));
    HMOVIE m = MovieOpen(path.c_str(), 0);
    ASSERT_NE(m, nullptr);
    // This starts pacing at time T, which makes frame 2 due at T + 100. The 1000 ms pause moves
    // that to T + 1100, so after resuming another 100 ms must pass.
    MovieDoFrame(m);
    MovieNextFrame(m);
    MoviePause(m, 1);
    clock.advance(1000);
    EXPECT_NE(MovieWait(m), 0);
    MoviePause(m, 0);
    EXPECT_NE(MovieWait(m), 0);  // the pause did not count
    clock.advance(100);
    EXPECT_EQ(MovieWait(m), 0);
    MovieClose(m);
}

TEST_F(MovieFile, SoundTrackPlaysThroughTheSharedDevice) {
    std::string path = (dir / "tone.mkv").string();
    ASSERT_TRUE(qel::movie::writeTestClip(path.c_str(), 16, 16, 10, 10, pattern, 440));
    MovieSetSoundOutput(true);
    HMOVIE m = MovieOpen(path.c_str(), 0);
    ASSERT_NE(m, nullptr);
    MovieSetVolume(m, 0, 55000);
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(MovieDoFrame(m), 1);
        MovieNextFrame(m);
    }
    // The movie has to close before OpenAL shuts down, since closing still stops and deletes its
    // source.
    MovieClose(m);
    qel::stream::shutdownOpenAL();
}

TEST_F(MovieFile, FilesThatAreNotMoviesDoNotOpen) {
    std::string junk = (dir / "junk.bik").string();
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("BIKi but not really a movie", f);
    std::fclose(f);
    EXPECT_EQ(MovieOpen(junk.c_str(), 0), nullptr);
    EXPECT_EQ(MovieOpen((dir / "none.bik").string().c_str(), 0), nullptr);
    EXPECT_EQ(MovieOpen(nullptr, 0), nullptr);
    EXPECT_EQ(MovieOpen(dir.string().c_str(), 0), nullptr);
}

}  // namespace
