/*
 * Gives tests streams that play nothing and move only when told. open() keeps a shared state in
 * streams and hands the same state to the FakeStream it returns, so a test can read what was
 * called and change position or end from outside, even after the stream is closed. Playback time
 * passes only through advance().
 */
#include "platform/stream/stream_fake.h"

namespace qel::stream {

namespace {

class FakeStream : public Stream {
public:
    explicit FakeStream(std::shared_ptr<FakeStreamState> s) : s_(std::move(s)) {}
    ~FakeStream() override { s_->closed = true; }
    void start() override { s_->started = true; }
    void setVolume(int volume) override {
        s_->volume = volume;
        s_->volumes.push_back(volume);
    }
    void setMsPosition(int32_t ms) override { s_->positionMs = ms; }
    int32_t msPosition() override { return s_->positionMs; }
    bool playing() override { return s_->started && !s_->ended; }

private:
    std::shared_ptr<FakeStreamState> s_;
};

}  // namespace

std::unique_ptr<Stream> FakeStreamBackend::open(const std::string& path) {
    if (opens && !opens(path)) {
        ++failedOpens;
        return nullptr;
    }
    auto state = std::make_shared<FakeStreamState>();
    state->path = path;
    state->durationMs = nextDurationMs;
    streams.push_back(state);
    return std::make_unique<FakeStream>(state);
}

void FakeStreamBackend::advance(int32_t ms) {
    for (auto& s : streams) {
        if (!s->started || s->closed || s->ended) continue;
        s->positionMs += ms;
        // A negative duration never ends by itself. With 1000 ms, two steps of 600 stop at 1000,
        // not 1200.
        if (s->durationMs >= 0 && s->positionMs >= s->durationMs) {
            s->positionMs = s->durationMs;
            s->ended = true;
        }
    }
}

std::vector<std::shared_ptr<FakeStreamState>> FakeStreamBackend::openStreams() const {
    std::vector<std::shared_ptr<FakeStreamState>> out;
    for (auto& s : streams)
        if (!s->closed) out.push_back(s);
    return out;
}

}  // namespace qel::stream
