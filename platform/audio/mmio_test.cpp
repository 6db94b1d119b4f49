/*
 * Checks the RIFF reader against images assembled byte by byte in memory and against one real
 * file. put32 and tag append the fields of an image, and openMemory opens it without a copy, so
 * the vector must stay alive and keep its size until mmioClose. The cases cover chunk search with
 * padding, the buffered window, and opening by a path whose case and separators differ from those
 * on disk.
 */
#include "platform/audio/mmio.h"

#include "platform/audio/wavefile.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Low byte first, the order in which RIFF stores its numbers.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

HMMIO openMemory(std::vector<uint8_t>& image) {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char*>(image.data());
    info.cchBuffer = static_cast<LONG>(image.size());
    return mmioOpenA(nullptr, &info, MMIO_READ);
}

TEST(Mmio, DescendsSkippingOddChunksWithTheirPadByte) {
    // RIFF WAVE: "junk" of 3 bytes (+1 pad), "fmt " of 16, "data" of 4.
    std::vector<uint8_t> img;
    tag(img, "RIFF");
    // Form type 4, "junk" 8 + 3 + 1, "fmt " 8 + 16, "data" 8 + 4: 52 bytes, which leaves out the 8
    // of the RIFF header itself, so the image is 60 long.
    put32(img, 4 + 12 + 24 + 12);
    tag(img, "WAVE");
    tag(img, "junk");
    put32(img, 3);
    img.insert(img.end(), {1, 2, 3, 0});
    tag(img, "fmt ");
    put32(img, 16);
    img.insert(img.end(), 16, 7);
    tag(img, "data");
    put32(img, 4);
    img.insert(img.end(), {9, 8, 7, 6});

    HMMIO h = openMemory(img);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    MMCKINFO ck{};
    ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The search starts at 12, after the form type. "junk" has its data at 20 and ends at 24 with
    // the pad; without the pad the next header would be read from 23 and "data" missed.
    ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(ck.cksize, 4u);
    char data[8] = {};
    EXPECT_EQ(mmioRead(h, data, 8), 4);  // only what the file has
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(mmioRead(h, data, 8), 0);

    // Back to the start of the RIFF data: "fmt " is found after the odd chunk.
    ASSERT_EQ(mmioSeek(h, static_cast<LONG>(riff.dwDataOffset + 4), MMIO_SEEK_SET), 12);
    // ck still holds the "data" chunk found before, so the key has to be set again.
    ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    // RIFF header, form type, the padded "junk" chunk and the "fmt " header come to 32.
    EXPECT_EQ(ck.dwDataOffset, 8u + 4u + 12u + 8u);
    ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
    ck.ckid = mmioFOURCC('c', 'u', 'e', ' ');
    // The ascend left the position at 32 + 16 = 48, so only "data" is passed before the parent
    // ends at 60.
    EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(mmioSeek(h, -1, MMIO_SEEK_SET), -1);
    EXPECT_EQ(mmioSeek(h, 1, MMIO_SEEK_END), -1);
    mmioClose(h, 0);
}

TEST(Mmio, BufferedWindowAdvancesToTheEnd) {
    std::vector<uint8_t> img(20000);
    // The low byte of i * 7 differs between neighbours and repeats only every 256 bytes, so a
    // window a few bytes off would show.
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7);
    HMMIO h = openMemory(img);
    ASSERT_NE(h, nullptr);
    MMIOINFO io{};
    ASSERT_EQ(mmioGetInfo(h, &io, 0), MMSYSERR_NOERROR);
    size_t total = 0;
    bool same = true;
    for (;;) {
        // The windows hold 8192, 8192 and 3616 bytes. One that is still empty after an advance
        // marks the end of the data.
        if (io.pchNext == io.pchEndRead) {
            mmioAdvance(h, &io, 0);
            if (io.pchNext == io.pchEndRead) break;
        }
        same = same && static_cast<uint8_t>(*io.pchNext) == static_cast<uint8_t>(total * 7);
        ++io.pchNext;
        ++total;
    }
    EXPECT_EQ(total, img.size());
    EXPECT_TRUE(same);
    mmioClose(h, 0);
}

TEST(Mmio, OpensFilesThroughTheResolver) {
    // The process id keeps runs at the same time out of each other's directory.
    std::string dir = std::filesystem::temp_directory_path() / ("qel_mmio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir + "/Sounds");
    std::vector<int16_t> tone = qel::audio::makeTone(22050, 440.0f, 0.01f, 0.5f);
    ASSERT_TRUE(qel::audio::writeWave(dir + "/Sounds/BEEP.WAV", qel::audio::pcmFormat(1, 22050, 16), tone.data(),
                                      tone.size() * 2));
    MMIOINFO info{};
    // The file was written as Sounds/BEEP.WAV, so this succeeds only if backslashes and letter
    // case are both resolved.
    HMMIO h = mmioOpenA((dir + "\\sounds\\beep.wav").c_str(), &info, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    mmioClose(h, 0);
    EXPECT_EQ(mmioOpenA((dir + "\\sounds\\none.wav").c_str(), &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);
    std::filesystem::remove_all(dir);
}

}  // namespace
