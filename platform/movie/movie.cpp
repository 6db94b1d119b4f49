/*
 * Plays the video and optional sound of one movie file by pulling packets from a single demuxer.
 * MovieOpen builds the decoders, then a caller loops over MovieWait, MovieDoFrame,
 * MovieCopyToBuffer and MovieNextFrame; decoding alone does not advance FrameNum. Audio packets
 * met on the way to the next picture are decoded at once and queued on an OpenAL source, so new
 * sound arrives only while video is being decoded. Due times are counted from startMs, which the
 * first MovieDoFrame after opening or MovieGoto sets and a pause moves forward.
 */
#include "platform/movie/movie.h"

#include "platform/fs/fs.h"
#include "platform/stream/stream.h"
#include "platform/time/time.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/stream/avlibs.h"

using qel::stream::rAvLibs;

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {
bool g_soundOutput = false;
}

// Owns the FFmpeg and OpenAL objects of one open movie. Members start out null or unset and the
// destructor tests them before freeing, so MovieOpen can give up at any step and still clean up
// through MovieClose.
struct QelMovie::Impl {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;   // the frame last decoded (shown)
    // Receives decoder output for both streams. decodeNext moves a finished picture out of it, so
    // it is empty when playAudioPacket borrows it.
    AVFrame* scratch = nullptr;
    bool haveFrame = false;
    bool videoDrained = false;  // no more packets: the decoder is being flushed
    bool videoDone = false;
    bool started = false;
    uint64_t startMs = 0;
    // Clock reading at the start of a pause. MoviePause sets it back to zero on resume, and
    // playAudioPacket starts the source only while it is zero.
    uint64_t pausedAt = 0;
    // sound
    bool al = false;
    ALuint source = 0;
    std::deque<ALuint> queued;
    float gain = 1.0f;
    int outChannels = 0;

    ~Impl() {
        if (al) {
            alSourceStop(source);
            // Detach the queue before deleting, because OpenAL refuses to delete a buffer that a
            // source still holds.
            alSourcei(source, AL_BUFFER, 0);
            for (ALuint b : queued) alDeleteBuffers(1, &b);
            alDeleteSources(1, &source);
        }
        if (sws) rAvLibs().sws_freeContext(sws);
        if (swr) rAvLibs().swr_free(&swr);
        if (frame) rAvLibs().av_frame_free(&frame);
        if (scratch) rAvLibs().av_frame_free(&scratch);
        if (packet) rAvLibs().av_packet_free(&packet);
        if (video) rAvLibs().avcodec_free_context(&video);
        if (audio) rAvLibs().avcodec_free_context(&audio);
        if (fmt) rAvLibs().avformat_close_input(&fmt);
    }

    uint64_t now() const { return qel::time::clock().nowMs(); }

    // Frees the buffers the source has finished with. OpenAL hands them back in queue order, so
    // the name unqueued matches the front of `queued`.
    void recycleAudio() {
        if (!al) return;
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0 && !queued.empty()) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source, 1, &b);
            alDeleteBuffers(1, &b);
            queued.pop_front();
        }
    }

    void clearAudio() {
        if (!al) return;
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        for (ALuint b : queued) alDeleteBuffers(1, &b);
        queued.clear();
    }

    // Converts one packet to interleaved 16-bit samples and queues one buffer per decoded frame
    // that yields any. A packet the decoder refuses is dropped and the picture goes on without it.
    void playAudioPacket(AVPacket* pkt) {
        if (!audio || !al || !swr) return;
        if (rAvLibs().avcodec_send_packet(audio, pkt) < 0) return;
        while (rAvLibs().avcodec_receive_frame(audio, scratch) == 0) {
            // This is an upper bound that includes samples still held in the resampler;
            // swr_convert returns the real count, and just that much is uploaded.
            int outMax = rAvLibs().swr_get_out_samples(swr, scratch->nb_samples);
            if (outMax <= 0) outMax = scratch->nb_samples + 256;
            std::vector<int16_t> pcm(size_t(outMax) * size_t(outChannels));
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
            int got = rAvLibs().swr_convert(swr, planes, outMax, const_cast<const uint8_t**>(scratch->extended_data),
                                  scratch->nb_samples);
            rAvLibs().av_frame_unref(scratch);
            if (got <= 0) continue;
            ALuint b = 0;
            alGenBuffers(1, &b);
            alBufferData(b, outChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                         ALsizei(size_t(got) * size_t(outChannels) * sizeof(int16_t)), audio->sample_rate);
            alSourceQueueBuffers(source, 1, &b);
            queued.push_back(b);
        }
        // A source that runs out of buffers stops by itself, so it has to be started again once
        // new ones are queued.
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING && !queued.empty() && pausedAt == 0) alSourcePlay(source);
    }

    // Decodes the next video frame into `frame`. False at the end.
    bool decodeNext() {
        if (videoDone) return false;
        for (;;) {
            int r = rAvLibs().avcodec_receive_frame(video, scratch);
            if (r == 0) {
                rAvLibs().av_frame_unref(frame);
                rAvLibs().av_frame_move_ref(frame, scratch);
                haveFrame = true;
                return true;
            }
            if (r != AVERROR(EAGAIN) || videoDrained) {
                videoDone = true;
                return false;
            }
            for (;;) {
                if (rAvLibs().av_read_frame(fmt, packet) < 0) {
                    // A null packet starts draining: frames the decoder still holds back come out
                    // on the following receives, and the first failure after that marks the end.
                    rAvLibs().avcodec_send_packet(video, nullptr);
                    videoDrained = true;
                    break;
                }
                if (packet->stream_index == videoIndex) {
                    int s = rAvLibs().avcodec_send_packet(video, packet);
                    rAvLibs().av_packet_unref(packet);
                    if (s < 0 && s != AVERROR(EAGAIN)) {
                        videoDone = true;
                        return false;
                    }
                    break;
                }
                if (packet->stream_index == audioIndex) playAudioPacket(packet);
                rAvLibs().av_packet_unref(packet);
            }
        }
    }

    // Flushing must follow the seek, since the decoders hold data from the old position and a
    // drained one accepts no new packets. Clearing haveFrame makes MovieCopyToBuffer fail until
    // the next decode.
    void rewind() {
        rAvLibs().av_seek_frame(fmt, -1, fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0, AVSEEK_FLAG_BACKWARD);
        rAvLibs().avcodec_flush_buffers(video);
        if (audio) rAvLibs().avcodec_flush_buffers(audio);
        clearAudio();
        videoDrained = false;
        videoDone = false;
        haveFrame = false;
    }
};

namespace {

// Counts the stream's packets, taking one packet as one frame, for containers that store no frame
// count. It leaves the demuxer at the end of the file, so MovieOpen has to rewind afterwards.
uint32_t countFrames(AVFormatContext* fmt, int index) {
    uint32_t n = 0;
    AVPacket* p = rAvLibs().av_packet_alloc();
    while (rAvLibs().av_read_frame(fmt, p) >= 0) {
        if (p->stream_index == index) ++n;
        rAvLibs().av_packet_unref(p);
    }
    rAvLibs().av_packet_free(&p);
    return n;
}

}  // namespace

void MovieSetSoundOutput(bool on) { g_soundOutput = on; }

HMOVIE MovieOpen(const char* path, uint32_t) {
    if (!path || !*path) return nullptr;
    std::string real = qel::fs::resolve(path);
    if (!qel::fs::exists(real) || qel::fs::isDirectory(real)) return nullptr;
    if (!qel::stream::pAvLibs()) return nullptr;
    auto* m = new QelMovie();
    m->impl = new QelMovie::Impl();
    QelMovie::Impl& p = *m->impl;
    auto fail = [&]() -> HMOVIE {
        MovieClose(m);
        return nullptr;
    };
    rAvLibs().av_log_set_level(AV_LOG_ERROR);
    if (rAvLibs().avformat_open_input(&p.fmt, real.c_str(), nullptr, nullptr) < 0) return fail();
    if (rAvLibs().avformat_find_stream_info(p.fmt, nullptr) < 0) return fail();
    const AVCodec* vcodec = nullptr;
    p.videoIndex = rAvLibs().av_find_best_stream(p.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
    if (p.videoIndex < 0 || !vcodec) return fail();
    AVStream* vs = p.fmt->streams[p.videoIndex];
    p.video = rAvLibs().avcodec_alloc_context3(vcodec);
    if (!p.video || rAvLibs().avcodec_parameters_to_context(p.video, vs->codecpar) < 0 ||
        rAvLibs().avcodec_open2(p.video, vcodec, nullptr) < 0)
        return fail();
    if (p.video->width <= 0 || p.video->height <= 0) return fail();
    p.packet = rAvLibs().av_packet_alloc();
    p.frame = rAvLibs().av_frame_alloc();
    p.scratch = rAvLibs().av_frame_alloc();
    if (!p.packet || !p.frame || !p.scratch) return fail();

    // Both parts must end up positive because MovieWait divides by FrameRate; without a usable
    // rate, 25 frames a second is assumed.
    AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    m->Width = uint32_t(p.video->width);
    m->Height = uint32_t(p.video->height);
    m->FrameRate = uint32_t(rate.num);
    m->FrameRateDiv = uint32_t(rate.den);
    m->Frames = vs->nb_frames > 0 ? uint32_t(vs->nb_frames) : countFrames(p.fmt, p.videoIndex);
    if (m->Frames == 0) return fail();

    // Sound is optional. If a step below fails, the movie still opens, and audioIndex goes back to
    // -1 so that decodeNext skips the audio packets.
    if (g_soundOutput) {
        const AVCodec* acodec = nullptr;
        p.audioIndex = rAvLibs().av_find_best_stream(p.fmt, AVMEDIA_TYPE_AUDIO, -1, p.videoIndex, &acodec, 0);
        if (p.audioIndex >= 0 && acodec && qel::stream::ensureOpenAL()) {
            p.audio = rAvLibs().avcodec_alloc_context3(acodec);
            if (p.audio && rAvLibs().avcodec_parameters_to_context(p.audio, p.fmt->streams[p.audioIndex]->codecpar) >= 0 &&
                rAvLibs().avcodec_open2(p.audio, acodec, nullptr) >= 0 && p.audio->ch_layout.nb_channels > 0) {
                p.outChannels = p.audio->ch_layout.nb_channels == 1 ? 1 : 2;
                AVChannelLayout out;
                rAvLibs().av_channel_layout_default(&out, p.outChannels);
                if (rAvLibs().swr_alloc_set_opts2(&p.swr, &out, AV_SAMPLE_FMT_S16, p.audio->sample_rate, &p.audio->ch_layout,
                                        p.audio->sample_fmt, p.audio->sample_rate, 0, nullptr) >= 0 &&
                    rAvLibs().swr_init(p.swr) >= 0) {
                    // Clears an error left by earlier calls, so that the check below speaks for
                    // alGenSources alone.
                    alGetError();
                    alGenSources(1, &p.source);
                    if (alGetError() == AL_NO_ERROR) {
                        p.al = true;
                        alSourcei(p.source, AL_SOURCE_RELATIVE, AL_TRUE);
                    }
                }
            }
            if (!p.al) p.audioIndex = -1;
        } else {
            p.audioIndex = -1;
        }
    }
    p.rewind();
    m->FrameNum = 1;
    return m;
}

void MovieClose(HMOVIE m) {
    if (!m) return;
    // QelMovie has no destructor that frees impl, so it is deleted here first.
    delete m->impl;
    delete m;
}

// Decodes from the start up to the frame before the target: for frame 4 it decodes 1 to 3 and
// leaves FrameNum at 4. The cost grows with the frame number, 0 counts as 1, and a target past the
// end stops at the end.
void MovieGoto(HMOVIE m, uint32_t frame, uint32_t) {
    if (!m) return;
    QelMovie::Impl& p = *m->impl;
    p.rewind();
    p.started = false;
    m->FrameNum = 1;
    if (frame < 1) frame = 1;
    while (m->FrameNum < frame && m->FrameNum <= m->Frames && p.decodeNext()) ++m->FrameNum;
}

int MovieWait(HMOVIE m) {
    if (!m) return 0;
    QelMovie::Impl& p = *m->impl;
    if (m->Paused) return 1;
    if (!p.started) return 0;
    // Multiplying before dividing keeps rounding from adding up over the frames. At 30000/1001,
    // frame 31 is due 30 * 1000 * 1001 / 30000 = 1001 ms after startMs.
    uint64_t due = p.startMs + uint64_t(m->FrameNum - 1) * 1000u * m->FrameRateDiv / m->FrameRate;
    return p.now() < due ? 1 : 0;
}

int MovieDoFrame(HMOVIE m) {
    if (!m) return 0;
    QelMovie::Impl& p = *m->impl;
    p.recycleAudio();
    if (m->FrameNum > m->Frames) return 0;
    if (!p.started) {
        p.started = true;
        // Backdates the start so that the current frame is due now. After MovieGoto to frame 5 at
        // 10 fps, startMs is now - 400, and frame 6 falls due 100 ms from now.
        p.startMs = p.now() - uint64_t(m->FrameNum - 1) * 1000u * m->FrameRateDiv / m->FrameRate;
    }
    return p.decodeNext() ? 1 : 0;
}

int MovieCopyToBuffer(HMOVIE m, void* dest, int32_t pitch, uint32_t height, uint32_t x, uint32_t y, uint32_t flags) {
    if (!m || !dest || pitch <= 0) return -1;
    QelMovie::Impl& p = *m->impl;
    // The test on y also keeps height - y below from wrapping around.
    if (!p.haveFrame || y >= height) return -1;
    AVPixelFormat dst = flags == MOVIESURFACE565 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGR0;
    int bpp = flags == MOVIESURFACE565 ? 2 : 4;
    int w = p.frame->width, h = std::min<int>(p.frame->height, int(height - y));
    // Clips to the whole pixels that fit in a row: a pitch of 80 bytes at 4 bytes a pixel and x =
    // 5 leaves 15 columns.
    if (int64_t(x + uint32_t(w)) * bpp > pitch) w = std::max<int>(0, int(pitch / bpp) - int(x));
    if (w <= 0 || h <= 0) return -1;
    // The context is reused while sizes and formats stay the same. Source and target sizes are
    // equal, so only the pixel format changes.
    p.sws = rAvLibs().sws_getCachedContext(p.sws, p.frame->width, p.frame->height, AVPixelFormat(p.frame->format),
                                 p.frame->width, p.frame->height, dst, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                                 nullptr, nullptr);
    if (!p.sws) return -1;
    // Convert the whole frame into a scratch image, then copy the part that
    // fits the destination.
    std::vector<uint8_t> image(size_t(p.frame->width) * bpp * size_t(p.frame->height));
    uint8_t* planes[4] = {image.data(), nullptr, nullptr, nullptr};
    int strides[4] = {p.frame->width * bpp, 0, 0, 0};
    rAvLibs().sws_scale(p.sws, p.frame->data, p.frame->linesize, 0, p.frame->height, planes, strides);
    auto* out = static_cast<uint8_t*>(dest);
    for (int row = 0; row < h; ++row)
        std::copy_n(image.data() + size_t(row) * strides[0], size_t(w) * bpp,
                    out + size_t(y + uint32_t(row)) * size_t(pitch) + size_t(x) * bpp);
    return 0;
}

void MovieNextFrame(HMOVIE m) {
    // FrameNum stops at Frames + 1, the state MovieDoFrame treats as finished.
    if (m && m->FrameNum <= m->Frames) ++m->FrameNum;
}

void MoviePause(HMOVIE m, int pause) {
    if (!m) return;
    QelMovie::Impl& p = *m->impl;
    if (pause && !m->Paused) {
        m->Paused = 1;
        p.pausedAt = p.now();
        if (p.al) alSourcePause(p.source);
    } else if (!pause && m->Paused) {
        m->Paused = 0;
        // Moves all later due times by the length of the pause, so the movie does not rush to
        // catch up.
        if (p.started) p.startMs += p.now() - p.pausedAt;
        p.pausedAt = 0;
        if (p.al && !p.queued.empty()) alSourcePlay(p.source);
    }
}

void MovieSetVolume(HMOVIE m, uint32_t track, int32_t volume) {
    if (!m || track != 0) return;
    QelMovie::Impl& p = *m->impl;
    // Negative volumes count as silence; 16384 gives a gain of 0.5.
    p.gain = float(std::max<int32_t>(volume, 0)) / 32768.0f;
    if (p.al) alSourcef(p.source, AL_GAIN, p.gain);
}
