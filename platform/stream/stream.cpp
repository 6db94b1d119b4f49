/*
 * Plays decoded files through OpenAL, or silently against the clock when no source can be had. The
 * Stream_ functions forward to a stream that the backend opened. A FileStream pulls frames from
 * its AudioDecoder in service(), which also runs inside the status and position queries; without
 * regular calls the OpenAL queue runs dry. Position is counted in frames of the file and turned
 * into milliseconds on request.
 */
#include "platform/stream/stream.h"

#include "platform/audio/dsound.h"

#include "platform/fs/fs.h"
#include "platform/fs/safe_open.h"
#include "platform/stream/avdecode.h"
#include "platform/time/time.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdlib>
#include <cstring>
#include <deque>

namespace qel::stream {

namespace {

// Set only for a device opened here; with a context shared from elsewhere both stay null, and
// shutdownOpenAL() leaves that one alone.
ALCdevice* g_ownDevice = nullptr;
ALCcontext* g_ownContext = nullptr;
bool g_alTried = false;
bool g_deviceEnabled = true;

constexpr int kBuffers = 8;  // two seconds queued: frame hitches do not starve a stream
constexpr int kBufferMs = 250;

// A file stream. With a device the decoded frames go through a queue of
// OpenAL buffers; without one the decoder is drained at the pace of the
// clock so position and end stay true.
class FileStream : public Stream {
public:
    // alGetError() is read first to drop an error left by earlier calls. If the source or its
    // buffers cannot be made, al_ stays false and the stream runs on the clock.
    explicit FileStream(std::unique_ptr<AudioDecoder> dec) : dec_(std::move(dec)) {
        if (ensureOpenAL()) {
            alGetError();
            alGenSources(1, &source_);
            if (alGetError() == AL_NO_ERROR) {
                alGenBuffers(kBuffers, buffers_);
                if (alGetError() == AL_NO_ERROR) {
                    al_ = true;
                    alSourcef(source_, AL_GAIN, gain_);
                    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
                    alSource3f(source_, AL_POSITION, 0.f, 0.f, 0.f);
                } else {
                    alDeleteSources(1, &source_);
                }
            }
        }
    }
    ~FileStream() override {
        // OpenAL refuses to delete buffers that a source still holds, so the source lets go of
        // them first.
        if (al_) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
            alDeleteBuffers(kBuffers, buffers_);
        }
    }

    void start() override {
        if (started_) return;
        started_ = true;
        if (al_) {
            fillQueue();
            alSourcePlay(source_);
        } else {
            startClock_ = clockNow();
        }
    }
    void setVolume(int volume) override {
        if (volume < 0) volume = 0;
        if (volume > 127) volume = 127;
        gain_ = float(volume) / 127.0f;
        if (al_) alSourcef(source_, AL_GAIN, gain_);
    }
    // Detaching the buffer empties the whole queue, and clearing both lists tells fillQueue() to
    // hand out all the buffers again. baseFrames_ becomes the new position, 110250 for 2500 ms at
    // 44100 Hz, and the clock restarts because elapsed time is added to that base.
    void setMsPosition(int32_t ms) override {
        if (ms < 0) ms = 0;
        if (al_) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            queued_.clear();
            freeBuffers_.clear();
        }
        dec_->seekMs(ms);
        baseFrames_ = int64_t(ms) * dec_->rate() / 1000;
        silentFrames_ = baseFrames_;
        if (started_) {
            if (al_) {
                fillQueue();
                alSourcePlay(source_);
            } else {
                startClock_ = clockNow();
            }
        }
    }
    int32_t msPosition() override {
        service();
        int64_t frames;
        if (al_) {
            ALint offset = 0;
            // The offset counts from the oldest buffer still queued, and service() has just moved
            // finished ones into baseFrames_. At 44100 Hz, a base of 11025 and an offset of 441
            // give 260 ms.
            if (!queued_.empty()) alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
            frames = baseFrames_ + offset;
        } else {
            frames = silentFrames_;
        }
        return int32_t(frames * 1000 / dec_->rate());
    }
    bool playing() override {
        service();
        return started_ && !ended_;
    }
    void service() override {
        if (!started_ || ended_) return;
        if (al_) {
            ALint processed = 0;
            alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
            // Each finished buffer adds its length to baseFrames_ as it leaves the queue, so the
            // position neither jumps nor counts it twice.
            while (processed-- > 0 && !queued_.empty()) {
                ALuint b = 0;
                alSourceUnqueueBuffers(source_, 1, &b);
                baseFrames_ += queued_.front();
                queued_.pop_front();
                freeBuffers_.push_back(b);
            }
            fillQueue();
            // A source stops by itself when its queue runs out. That is the end only if nothing is
            // queued after the refill and the decoder is finished; with buffers queued, play
            // resumes.
            ALint state = 0;
            alGetSourcei(source_, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING) {
                if (queued_.empty() && dec_->eof())
                    ended_ = true;
                else if (!queued_.empty())
                    alSourcePlay(source_);  // recover from an underrun
            }
        } else {
            // Drain the decoder up to the time that has passed.
            uint64_t now = clockNow();
            // After a seek to 1500 ms at 22050 Hz the base is 33075; 300 ms later due is 39690,
            // which reads as 1800 ms.
            int64_t due = baseFramesAtStart() + int64_t(now - startClock_) * dec_->rate() / 1000;
            std::vector<int16_t> scratch;
            while (silentFrames_ < due) {
                scratch.clear();
                // At most one second is read at a time, which bounds the scratch buffer after a
                // long gap between calls.
                size_t want = size_t(std::min<int64_t>(due - silentFrames_, dec_->rate()));
                size_t got = dec_->read(scratch, want);
                // silentFrames_ stops at the frames really decoded, so the position rests at the
                // end of the file however late the call comes.
                if (got == 0) {
                    ended_ = true;
                    break;
                }
                silentFrames_ += int64_t(got);
            }
        }
    }

private:
    static uint64_t clockNow() { return qel::time::clock().nowMs(); }
    int64_t baseFramesAtStart() const { return baseFrames_; }

    void fillQueue() {
        // Both lists are empty only before the first fill and after a seek; at other times each
        // buffer is in one of them.
        if (freeBuffers_.empty() && queued_.empty())
            for (int i = 0; i < kBuffers; ++i) freeBuffers_.push_back(buffers_[i]);
        while (!freeBuffers_.empty()) {
            pcm_.clear();
            size_t frames = dec_->read(pcm_, size_t(dec_->rate()) * kBufferMs / 1000);
            if (frames == 0) return;
            ALuint b = freeBuffers_.front();
            freeBuffers_.pop_front();
            alBufferData(b, dec_->channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm_.data(),
                         ALsizei(pcm_.size() * sizeof(int16_t)), dec_->rate());
            alSourceQueueBuffers(source_, 1, &b);
            // The last buffer of a file can be short, so its true length is kept for the position.
            queued_.push_back(int64_t(frames));
        }
    }

    std::unique_ptr<AudioDecoder> dec_;
    bool al_ = false;
    ALuint source_ = 0;
    ALuint buffers_[kBuffers] = {};
    std::deque<ALuint> freeBuffers_;
    std::deque<int64_t> queued_;  // frames in each queued buffer, oldest first
    std::vector<int16_t> pcm_;
    float gain_ = 1.0f;
    bool started_ = false;
    bool ended_ = false;
    int64_t baseFrames_ = 0;    // frames before the oldest queued buffer
    int64_t silentFrames_ = 0;  // frames consumed without a device
    uint64_t startClock_ = 0;
};

}  // namespace

std::unique_ptr<Stream> FileBackend::open(const std::string& path) {
    std::string real = qel::fs::resolve(path);
    // The decoder opens the path itself: only a plain file gets that far
    // (a pipe would hold it forever, a device feed it without end).
    if (!qel::fs::isRegularFile(real)) return nullptr;
    auto dec = AudioDecoder::open(real);
    if (!dec) return nullptr;
    return std::make_unique<FileStream>(std::move(dec));
}

Backend& backend() { return qel::Installed<Backend>::get(); }

void setDeviceEnabled(bool enabled) { g_deviceEnabled = enabled; }

// The order of the tests matters: a context made current elsewhere is accepted even in a headless
// run, and a headless refusal leaves g_alTried unset, so a later call may still open a device.
bool ensureOpenAL() {
    if (!g_deviceEnabled) return false;
    if (alcGetCurrentContext()) return true;
    if (g_alTried) return false;
    // Headless runs stay silent and deterministic unless a test names an
    // OpenAL driver (for example ALSOFT_DRIVERS=null).
    const char* headless = std::getenv("QEL_HEADLESS");
    if (headless && *headless && std::strcmp(headless, "0") != 0 && !std::getenv("ALSOFT_DRIVERS")) return false;
    g_alTried = true;
    if (!qel::audio::soundDevicePresent()) {
        qel::audio::sayNoSoundDevice();
        return false;
    }
    g_ownDevice = alcOpenDevice(nullptr);
    if (!g_ownDevice) return false;
    g_ownContext = alcCreateContext(g_ownDevice, nullptr);
    if (!g_ownContext || !alcMakeContextCurrent(g_ownContext)) {
        if (g_ownContext) alcDestroyContext(g_ownContext);
        alcCloseDevice(g_ownDevice);
        g_ownContext = nullptr;
        g_ownDevice = nullptr;
        return false;
    }
    return true;
}

// The context stops being current before it is destroyed, and is destroyed before its device
// closes. Close streams that play through it first, because their destructor still calls OpenAL.
// Clearing g_alTried lets ensureOpenAL() open a device again.
void shutdownOpenAL() {
    if (g_ownContext) {
        if (alcGetCurrentContext() == g_ownContext) alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_ownContext);
        g_ownContext = nullptr;
    }
    if (g_ownDevice) {
        alcCloseDevice(g_ownDevice);
        g_ownDevice = nullptr;
    }
    g_alTried = false;
}

}  // namespace qel::stream

HSTREAM Stream_Open(const char* path) {
    if (!path || !*path) return nullptr;
    return qel::stream::backend().open(path).release();
}
void Stream_Start(HSTREAM s) {
    if (s) s->start();
}
void Stream_SetVolume(HSTREAM s, int volume) {
    if (s) s->setVolume(volume);
}
void Stream_SetMsPosition(HSTREAM s, int32_t ms) {
    if (s) s->setMsPosition(ms);
}
void Stream_Service(HSTREAM s) {
    if (s) s->service();
}
int32_t Stream_MsPosition(HSTREAM s) { return s ? s->msPosition() : 0; }
// A null handle, a stream not yet started and one that has ended all read as STREAM_DONE.
int Stream_Status(HSTREAM s) { return (s && s->playing()) ? STREAM_PLAYING : STREAM_DONE; }
void Stream_Close(HSTREAM s) { delete s; }
// Truncated to 32 bits, so the value wraps after about 49.7 days.
uint32_t Stream_MsCount() { return uint32_t(qel::time::clock().nowMs()); }
