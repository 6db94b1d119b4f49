// A pull decoder over libavformat/libavcodec: any audio file the libraries
// read, delivered as interleaved signed 16-bit frames (mono or stereo) at the
// file's own rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel::stream {

class AudioDecoder {
public:
    ~AudioDecoder();
    // Null when the file does not open or has no audio stream. `path` is a
    // real (already resolved) file path.
    static std::unique_ptr<AudioDecoder> open(const std::string& path);

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Appends up to maxFrames frames to out; returns the frames added. 0 at
    // the end of the file (then eof() is true).
    size_t read(std::vector<int16_t>& out, size_t maxFrames);
    bool eof() const { return eof_ && pending_.empty(); }
    // Positions the decoder at ms; the next read starts there.
    bool seekMs(int32_t ms);

private:
    AudioDecoder() = default;
    bool decodeMore();

    struct Impl;
    Impl* p_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    bool eof_ = false;
    int64_t skipFrames_ = 0;
    int64_t seekTargetFrame_ = -1;
    std::vector<int16_t> pending_;  // decoded, not yet read
};

}  // namespace qel::stream
