// Streams on OpenAL Soft's loopback device: the mix is rendered on demand,
// so positions and levels are measured exactly, without waiting.
#include "platform/audio/dsound.h"
#include "platform/stream/stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

// WAVE fields are little-endian: 0x1234 is written as 34, then 12.
void put16(std::vector<unsigned char>& v, uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void put32(std::vector<unsigned char>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

void writeTone(const std::string& path, int rate, int ms) {
    int frames = rate * ms / 1000;
    std::vector<unsigned char> f = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out the first eight bytes of the file: 44 bytes of header minus 8, plus
    // two per frame. Three seconds at 44100 Hz are 132300 frames, which gives 264636.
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
    for (int i = 0; i < frames; ++i) put16(f, uint16_t(int16_t(12000 * std::sin(2 * M_PI * 440.0 * i / rate))));
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(f.data(), 1, f.size(), out);
    std::fclose(out);
}

class StreamLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        qel::audio::setDeviceMode(qel::audio::DeviceMode::Loopback);
        // A skip here leaves ds null and dir empty, which is why TearDown() tests both.
        if (!qel::audio::loopbackAvailable()) GTEST_SKIP() << "no loopback device";
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        // The process id keeps runs at the same time out of each other's files.
        dir = fsys::temp_directory_path() / ("qel_stream_lb_" + std::to_string(::getpid()));
        fsys::create_directories(dir);
    }
    void TearDown() override {
        if (ds) ds->Release();
        qel::audio::setDeviceMode(qel::audio::DeviceMode::Automatic);
        if (!dir.empty()) fsys::remove_all(dir);
    }
    // Renders ms of the mix, feeding the stream between 10 ms blocks; returns
    // the peak level.
    float render(HSTREAM s, int ms) {
        float peak = 0;
        // 441 stereo frames are 10 ms at 44100 Hz, the step of the loop.
        std::vector<float> buf(441 * 2);
        for (int t = 0; t < ms; t += 10) {
            // Feeding comes before each block so that finished buffers are replaced while the mix
            // runs.
            Stream_Service(s);
            qel::audio::renderLoopback(buf.data(), 441);
            for (float v : buf) peak = std::max(peak, std::fabs(v));
        }
        return peak;
    }
    IDirectSound* ds = nullptr;
    fsys::path dir;
};

// Each expected position is the start or the last seek plus the time rendered since, within 20 ms:
// 1000, then 1000 + 20 + 180, then 2500 + 200.
TEST_F(StreamLoopback, PositionFollowsTheMixToTheMillisecond) {
    std::string path = (dir / "tone.wav").string();
    writeTone(path, 44100, 3000);
    HSTREAM s = Stream_Open(path.c_str());
    ASSERT_NE(s, nullptr);
    Stream_SetVolume(s, 127);
    Stream_Start(s);
    EXPECT_GT(render(s, 1000), 0.1f);
    EXPECT_NEAR(Stream_MsPosition(s), 1000, 20);
    Stream_SetVolume(s, 0);
    render(s, 20);  // the mixer ramps gain changes over a few milliseconds
    EXPECT_LT(render(s, 180), 0.01f);
    EXPECT_NEAR(Stream_MsPosition(s), 1200, 20);
    Stream_SetMsPosition(s, 2500);
    Stream_SetVolume(s, 127);
    render(s, 200);
    EXPECT_NEAR(Stream_MsPosition(s), 2700, 20);
    EXPECT_EQ(Stream_Status(s), STREAM_PLAYING);
    // 2700 + 400 ms passes the 3000 ms of the file, so the queue drains and the status changes.
    render(s, 400);
    EXPECT_EQ(Stream_Status(s), STREAM_DONE);
    Stream_Close(s);
}

}  // namespace
