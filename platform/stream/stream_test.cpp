/*
 * Tests file streams and the fake backend. The StreamFile fixture writes small WAVE files into a
 * temporary directory, turns the device off and installs a clock that the tests advance by hand,
 * so silent positions can be compared exactly. One test turns the device back on with OpenAL
 * Soft's null driver. Clock, backend and device switch outlast a single test, so whoever changes
 * one puts it back.
 */
#include "platform/stream/stream.h"
#include "platform/stream/stream_fake.h"
#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

void put16(std::vector<unsigned char>& v, uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void put32(std::vector<unsigned char>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// A mono 16-bit PCM WAVE file of a sine tone.
void writeTone(const std::string& path, int rate, int ms) {
    int frames = rate * ms / 1000;
    std::vector<unsigned char> f;
    f.insert(f.end(), {'R', 'I', 'F', 'F'});
    // 36 is the 44-byte header less the first 8 bytes; 2000 ms at 22050 Hz is 44100 frames, so the
    // size is 88236.
    put32(f, 36 + frames * 2);
    f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(f, 16);
    put16(f, 1);
    put16(f, 1);
    put32(f, rate);
    put32(f, rate * 2);
    put16(f, 2);
    put16(f, 16);
    f.insert(f.end(), {'d', 'a', 't', 'a'});
    put32(f, frames * 2);
    for (int i = 0; i < frames; ++i) put16(f, uint16_t(int16_t(8000 * std::sin(i * 0.05))));
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(f.data(), 1, f.size(), out);
    std::fclose(out);
}

class StreamFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fsys::temp_directory_path() / ("qel_stream_" + std::to_string(::getpid()));
        fsys::create_directories(dir);
        qel::Installed<qel::time::Clock>::install(&clock);
        qel::stream::setDeviceEnabled(false);
    }
    // The clock is a member of the fixture, so it is uninstalled before the fixture goes away.
    void TearDown() override {
        qel::stream::setDeviceEnabled(true);
        qel::Installed<qel::time::Clock>::install(nullptr);
        fsys::remove_all(dir);
    }
    fsys::path dir;
    qel::time::FakeClock clock;
};

// The file holds 44100 frames. The seek sets the base to 33075 and 700 ms more would reach 2200
// ms, but decoding runs out after 11025 frames, so the position rests at 2000.
TEST_F(StreamFile, SilentStreamFollowsTheClockAndEnds) {
    std::string path = (dir / "tone.wav").string();
    writeTone(path, 22050, 2000);
    HSTREAM s = Stream_Open(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Stream_Status(s), STREAM_DONE);  // not started yet
    Stream_Start(s);
    EXPECT_EQ(Stream_Status(s), STREAM_PLAYING);
    clock.advance(1000);
    EXPECT_EQ(Stream_MsPosition(s), 1000);
    Stream_SetMsPosition(s, 1500);
    clock.advance(300);
    EXPECT_EQ(Stream_MsPosition(s), 1800);
    EXPECT_EQ(Stream_Status(s), STREAM_PLAYING);
    clock.advance(400);
    EXPECT_EQ(Stream_Status(s), STREAM_DONE);
    EXPECT_EQ(Stream_MsPosition(s), 2000);
    Stream_Close(s);
}

TEST_F(StreamFile, PathsResolveWithoutRegardToCase) {
    fsys::create_directories(dir / "MUSIC");
    writeTone((dir / "MUSIC" / "Track.wav").string(), 8000, 100);
    // Both the backslashes and the wrong case have to be undone by the path lookup before the
    // regular-file test can succeed.
    std::string windowsPath = dir.string() + "\\music\\TRACK.WAV";
    HSTREAM s = Stream_Open(windowsPath.c_str());
    EXPECT_NE(s, nullptr);
    Stream_Close(s);
}

// The cases stop at different points: the junk is a regular file and fails in the decoder, the
// missing file and the directory fail the regular-file test, and the empty path never reaches the
// backend.
TEST_F(StreamFile, MissingOrNonAudioFilesDoNotOpen) {
    std::string junk = (dir / "junk.wav").string();
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a sound file at all", f);
    std::fclose(f);
    EXPECT_EQ(Stream_Open(junk.c_str()), nullptr);
    EXPECT_EQ(Stream_Open((dir / "none.wav").string().c_str()), nullptr);
    EXPECT_EQ(Stream_Open(""), nullptr);
    EXPECT_EQ(Stream_Open(dir.string().c_str()), nullptr);
}

TEST_F(StreamFile, WithTheNullDeviceAStreamOpensAndStarts) {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    qel::stream::setDeviceEnabled(true);
    std::string path = (dir / "tone.wav").string();
    writeTone(path, 44100, 500);
    HSTREAM s = Stream_Open(path.c_str());
    ASSERT_NE(s, nullptr);
    Stream_SetVolume(s, 64);
    Stream_Start(s);
    // Only lower bounds are checked, since a device plays in its own time and not by the fake
    // clock.
    EXPECT_GE(Stream_MsPosition(s), 0);
    Stream_SetMsPosition(s, 250);
    EXPECT_GE(Stream_MsPosition(s), 250);
    Stream_Close(s);
    qel::stream::shutdownOpenAL();
}

TEST(FakeStream, ScriptedPositionAndEnd) {
    qel::stream::FakeStreamBackend fake;
    qel::Installed<qel::stream::Backend>::install(&fake);
    fake.opens = [](const std::string& p) { return p.find("missing") == std::string::npos; };
    fake.nextDurationMs = 1000;
    EXPECT_EQ(Stream_Open("missing.wav"), nullptr);
    HSTREAM s = Stream_Open("a.wav");
    Stream_Start(s);
    fake.advance(600);
    EXPECT_EQ(Stream_MsPosition(s), 600);
    fake.advance(600);
    EXPECT_EQ(Stream_Status(s), STREAM_DONE);
    Stream_Close(s);
    EXPECT_TRUE(fake.streams[0]->closed);
    EXPECT_EQ(fake.failedOpens, 1);
    // The backend is a local object, so it must be uninstalled before it goes out of scope.
    qel::Installed<qel::stream::Backend>::install(nullptr);
}

}  // namespace
