// Streamed sound files (music and spoken lines): open by path, start, volume
// 0..127, millisecond position, status, close. Files are decoded by libav
// into an OpenAL streaming source. Without a sound device a stream still
// opens, keeps its position from the clock and ends after its duration, so
// the game behaves the same, silently.
//
// The backend is installed (qel::Installed<qel::stream::Backend>): tests
// install a FakeStreamBackend (stream_fake.h) whose streams have scripted
// positions.
#pragma once

#include "platform/base/installed.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel::stream {

class Stream {
public:
    virtual ~Stream() = default;
    virtual void start() = 0;
    // 0 (silent) .. 127 (full); the gain is linear in the value.
    virtual void setVolume(int volume) = 0;
    virtual void setMsPosition(int32_t ms) = 0;
    virtual int32_t msPosition() = 0;
    // True from start() until the end of the file has been heard.
    virtual bool playing() = 0;
    // Refills the device queue; called by every query above and by
    // serviceAll() once a frame.
    virtual void service() {}
};

class Backend {
public:
    virtual ~Backend() = default;
    // Null when the file does not open or holds no audio.
    virtual std::unique_ptr<Stream> open(const std::string& path) = 0;
};

// The libav/OpenAL backend: decodes plain files and plays them through
// OpenAL. What answers when no other backend is installed.
class FileBackend final : public Backend {
public:
    std::unique_ptr<Stream> open(const std::string& path) override;
};

// The backend every Stream_ call uses: the installed one
// (qel::Installed<Backend>; null restores the libav/OpenAL one).
Backend& backend();

// OpenAL: makes sure a context is current. An existing current context (the
// sound effects' device) is shared; otherwise the default device is opened
// once (not in a headless run, QEL_HEADLESS set, unless ALSOFT_DRIVERS names
// a driver). False when no device opens: sound is then silent.
bool ensureOpenAL();
// Tests and silent runs: false makes ensureOpenAL fail, so new streams run
// on the clock without a device.
void setDeviceEnabled(bool enabled);
// Closes the device opened by ensureOpenAL (not a shared one).
void shutdownOpenAL();

}  // namespace qel::stream

template <>
struct qel::InstalledDefault<qel::stream::Backend> {
    using type = qel::stream::FileBackend;
};

// Call-shaped functions as the game uses them. A null handle is ignored.
typedef qel::stream::Stream* HSTREAM;
constexpr int STREAM_DONE = 2;
constexpr int STREAM_PLAYING = 4;

HSTREAM Stream_Open(const char* path);
void Stream_Start(HSTREAM stream);
void Stream_SetVolume(HSTREAM stream, int volume);
void Stream_SetMsPosition(HSTREAM stream, int32_t ms);
int32_t Stream_MsPosition(HSTREAM stream);
int Stream_Status(HSTREAM stream);  // STREAM_PLAYING or STREAM_DONE
void Stream_Close(HSTREAM stream);
// Keeps a playing stream fed; the status and position calls do it too.
void Stream_Service(HSTREAM stream);
// Milliseconds of the audio clock (monotonic).
uint32_t Stream_MsCount();
