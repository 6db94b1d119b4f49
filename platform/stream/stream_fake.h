// A stream backend for tests: nothing is decoded; each stream has a scripted
// position and end, and every call on it is recorded.
#pragma once

#include "platform/stream/stream.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::stream {

struct FakeStreamState {
    std::string path;
    bool started = false;
    bool closed = false;
    bool ended = false;      // set by the test or when the duration is reached
    int volume = -1;         // -1 until set
    int32_t positionMs = 0;
    int32_t durationMs = -1;  // -1: endless until `ended` is set
    std::vector<int> volumes; // every volume set, in order
};

class FakeStreamBackend : public Backend {
public:
    // Decides which paths open; default: every path.
    std::function<bool(const std::string&)> opens;
    // Duration given to every stream opened from now on (-1 endless).
    int32_t nextDurationMs = -1;
    // Every stream ever opened, in order (state survives the close).
    std::vector<std::shared_ptr<FakeStreamState>> streams;
    int failedOpens = 0;

    std::unique_ptr<Stream> open(const std::string& path) override;

    // Advances every started, open, not ended stream by ms.
    void advance(int32_t ms);
    // The streams that are open right now.
    std::vector<std::shared_ptr<FakeStreamState>> openStreams() const;
};

}  // namespace qel::stream
