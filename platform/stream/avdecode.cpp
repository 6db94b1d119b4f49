/*
 * Turns the best audio stream of a file into interleaved 16-bit samples that the caller pulls.
 * open() sets up demuxer, codec and converter; read() then calls decodeMore() until pending_ holds
 * enough samples or the file ends. seekMs() moves the demuxer, empties the buffers on the way and
 * leaves a target frame, which decodeMore() uses to trim the first audio to the exact position.
 * Library calls go through rAvLibs(), which aborts without loaded libraries, so open() checks
 * pAvLibs() first.
 */
#include "platform/stream/avdecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/stream/avlibs.h"

#include <algorithm>
#include <cstring>

namespace qel::stream {

struct AudioDecoder::Impl {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    bool drained = false;
};

// Runs for a half-built decoder too: when open() returns null midway, the unique_ptr destroys what
// exists so far, hence the test of each pointer.
AudioDecoder::~AudioDecoder() {
    if (!p_) return;
    if (p_->frame) rAvLibs().av_frame_free(&p_->frame);
    if (p_->packet) rAvLibs().av_packet_free(&p_->packet);
    if (p_->swr) rAvLibs().swr_free(&p_->swr);
    if (p_->codec) rAvLibs().avcodec_free_context(&p_->codec);
    if (p_->fmt) rAvLibs().avformat_close_input(&p_->fmt);
    delete p_;
}

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::string& path) {
    if (!pAvLibs()) return nullptr;
    std::unique_ptr<AudioDecoder> d(new AudioDecoder());
    d->p_ = new Impl();
    Impl& p = *d->p_;
    rAvLibs().av_log_set_level(AV_LOG_ERROR);
    if (rAvLibs().avformat_open_input(&p.fmt, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (rAvLibs().avformat_find_stream_info(p.fmt, nullptr) < 0) return nullptr;
    const AVCodec* codec = nullptr;
    p.streamIndex = rAvLibs().av_find_best_stream(p.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (p.streamIndex < 0 || !codec) return nullptr;
    p.codec = rAvLibs().avcodec_alloc_context3(codec);
    if (!p.codec) return nullptr;
    if (rAvLibs().avcodec_parameters_to_context(p.codec, p.fmt->streams[p.streamIndex]->codecpar) < 0) return nullptr;
    if (rAvLibs().avcodec_open2(p.codec, codec, nullptr) < 0) return nullptr;
    if (p.codec->sample_rate <= 0 || p.codec->ch_layout.nb_channels <= 0) return nullptr;
    d->rate_ = p.codec->sample_rate;
    // Mono stays mono and anything wider is mixed to two channels, so a six-channel file reports
    // channels() as 2.
    d->channels_ = p.codec->ch_layout.nb_channels == 1 ? 1 : 2;
    AVChannelLayout outLayout;
    rAvLibs().av_channel_layout_default(&outLayout, d->channels_);
    // Input and output rates are equal, so the converter changes only sample format and channel
    // layout, and frame counts keep matching the file's time.
    if (rAvLibs().swr_alloc_set_opts2(&p.swr, &outLayout, AV_SAMPLE_FMT_S16, d->rate_, &p.codec->ch_layout,
                            p.codec->sample_fmt, p.codec->sample_rate, 0, nullptr) < 0)
        return nullptr;
    if (rAvLibs().swr_init(p.swr) < 0) return nullptr;
    p.packet = rAvLibs().av_packet_alloc();
    p.frame = rAvLibs().av_frame_alloc();
    if (!p.packet || !p.frame) return nullptr;
    return d;
}

// Appends the samples of one decoded frame to pending_. True can still mean that nothing was
// added, when the whole frame fell before a seek target; false means that eof_ was set.
bool AudioDecoder::decodeMore() {
    Impl& p = *p_;
    for (;;) {
        int r = rAvLibs().avcodec_receive_frame(p.codec, p.frame);
        if (r == 0) {
            int64_t firstFrame = -1;
            // The first timestamped frame after a seek tells where the demuxer landed. With a
            // target of 33075 (1500 ms at 22050 Hz) and a frame that starts at 32768, 307 frames
            // are dropped; a frame at or past the target drops none.
            if (seekTargetFrame_ >= 0 && p.frame->pts != AV_NOPTS_VALUE) {
                AVRational tb = p.fmt->streams[p.streamIndex]->time_base;
                firstFrame = rAvLibs().av_rescale_q(p.frame->pts, tb, AVRational{1, rate_});
                skipFrames_ = std::max<int64_t>(0, seekTargetFrame_ - firstFrame);
                seekTargetFrame_ = -1;
            }
            int outMax = rAvLibs().swr_get_out_samples(p.swr, p.frame->nb_samples);
            if (outMax < 0) outMax = p.frame->nb_samples * 2 + 256;
            std::vector<int16_t> buf(size_t(outMax) * size_t(channels_));
            uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(buf.data())};
            int got = rAvLibs().swr_convert(p.swr, outPlanes, outMax, const_cast<const uint8_t**>(p.frame->extended_data),
                                  p.frame->nb_samples);
            rAvLibs().av_frame_unref(p.frame);
            if (got <= 0) continue;
            // The skip can span several decoded frames: 3000 to skip with 1024 per frame drops two
            // whole ones, then 952 of the third, which leaves 72.
            int64_t start = std::min<int64_t>(skipFrames_, got);
            skipFrames_ -= start;
            pending_.insert(pending_.end(), buf.begin() + start * channels_, buf.begin() + size_t(got) * channels_);
            return true;
        }
        if (r == AVERROR_EOF) {
            eof_ = true;
            return false;
        }
        if (r != AVERROR(EAGAIN)) {
            eof_ = true;
            return false;
        }
        if (p.drained) {
            eof_ = true;
            return false;
        }
        // Feed the next packet of our stream.
        for (;;) {
            int rr = rAvLibs().av_read_frame(p.fmt, p.packet);
            if (rr < 0) {
                // A null packet starts draining: the codec hands out the frames it still holds and
                // then reports AVERROR_EOF.
                rAvLibs().avcodec_send_packet(p.codec, nullptr);
                p.drained = true;
                break;
            }
            if (p.packet->stream_index == p.streamIndex) {
                int s = rAvLibs().avcodec_send_packet(p.codec, p.packet);
                rAvLibs().av_packet_unref(p.packet);
                if (s < 0 && s != AVERROR(EAGAIN)) {
                    eof_ = true;
                    return false;
                }
                break;
            }
            rAvLibs().av_packet_unref(p.packet);
        }
    }
}

size_t AudioDecoder::read(std::vector<int16_t>& out, size_t maxFrames) {
    while (pending_.size() < maxFrames * size_t(channels_) && !eof_) {
        if (!decodeMore()) break;
    }
    size_t frames = std::min(maxFrames, pending_.size() / size_t(channels_));
    out.insert(out.end(), pending_.begin(), pending_.begin() + frames * channels_);
    pending_.erase(pending_.begin(), pending_.begin() + frames * channels_);
    return frames;
}

bool AudioDecoder::seekMs(int32_t ms) {
    Impl& p = *p_;
    if (ms < 0) ms = 0;
    AVRational tb = p.fmt->streams[p.streamIndex]->time_base;
    int64_t ts = rAvLibs().av_rescale_q(int64_t(ms), AVRational{1, 1000}, tb);
    // Seeking backward lands on or before the wanted time, so decodeMore() can trim the surplus;
    // landing after it would lose audio.
    if (rAvLibs().av_seek_frame(p.fmt, p.streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        if (rAvLibs().av_seek_frame(p.fmt, -1, int64_t(ms) * (AV_TIME_BASE / 1000), AVSEEK_FLAG_BACKWARD) < 0) return false;
    }
    // Codec, converter and pending_ may all hold audio from the old position. The flush also takes
    // the codec out of draining, which lets drained go back to false.
    rAvLibs().avcodec_flush_buffers(p.codec);
    rAvLibs().swr_init(p.swr);
    pending_.clear();
    eof_ = false;
    p.drained = false;
    skipFrames_ = 0;
    seekTargetFrame_ = int64_t(ms) * rate_ / 1000;
    return true;
}

}  // namespace qel::stream
