// Writes short clips in open codecs for tests and sample data.
#include "platform/movie/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/stream/avlibs.h"

using qel::stream::rAvLibs;

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qel::movie {

namespace {

// Owns what writeTestClip allocates, so that its many early returns need no cleanup of their own.
struct Writer {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* pkt = nullptr;
    // Set once avio_open has succeeded, so the destructor closes only a file that this writer
    // opened.
    bool opened = false;
    ~Writer() {
        if (sws) rAvLibs().sws_freeContext(sws);
        if (frame) rAvLibs().av_frame_free(&frame);
        if (aframe) rAvLibs().av_frame_free(&aframe);
        if (pkt) rAvLibs().av_packet_free(&pkt);
        if (video) rAvLibs().avcodec_free_context(&video);
        if (audio) rAvLibs().avcodec_free_context(&audio);
        if (fmt) {
            if (opened) rAvLibs().avio_closep(&fmt->pb);
            rAvLibs().avformat_free_context(fmt);
        }
    }
    // Moves finished packets from an encoder to the file. EAGAIN (the encoder wants more input)
    // and end of stream both count as success, so the same loop serves after a normal frame and
    // after the final flush.
    bool drain(AVCodecContext* c, AVStream* s) {
        for (;;) {
            int r = rAvLibs().avcodec_receive_packet(c, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // The encoder counts in its own time base, while the muxer may pick another one for
            // the stream when it writes the header. With a 1/10 encoder and a 1/1000 stream, a pts
            // of 2 becomes 200.
            rAvLibs().av_packet_rescale_ts(pkt, c->time_base, s->time_base);
            pkt->stream_index = s->index;
            // The call takes over the packet's data and leaves pkt blank, so the loop can reuse it
            // without an unref.
            if (rAvLibs().av_interleaved_write_frame(fmt, pkt) < 0) return false;
        }
    }
};

}  // namespace

// Sets up the streams, writes the header, then encodes picture and sound frame by frame, and
// finally flushes the encoders and writes the trailer. A false return can leave a partial file
// behind.
bool writeTestClip(const char* path, int width, int height, int frames, int fps,
                   uint32_t (*pixel)(int frame, int x, int y), int toneHz) {
    if (!qel::stream::pAvLibs()) return false;
    Writer w;
    std::string p = path;
    bool mkv = p.size() > 4 && p.compare(p.size() - 4, 4, ".mkv") == 0;
    if (rAvLibs().avformat_alloc_output_context2(&w.fmt, nullptr, mkv ? "matroska" : "avi", path) < 0) return false;
    const AVCodec* vc = rAvLibs().avcodec_find_encoder(mkv ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_MPEG4);
    if (!vc) return false;
    w.vs = rAvLibs().avformat_new_stream(w.fmt, nullptr);
    w.video = rAvLibs().avcodec_alloc_context3(vc);
    if (!w.vs || !w.video) return false;
    AVPixelFormat pf = AV_PIX_FMT_YUV420P;
    // BGR0 is preferred when the encoder lists it, because the pixels then keep their RGB values.
    // Otherwise 4:4:4 at least keeps full colour resolution, unlike the 4:2:0 used for AVI.
    if (mkv) {
        pf = AV_PIX_FMT_YUV444P;
        for (const AVPixelFormat* f = vc->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
            if (*f == AV_PIX_FMT_BGR0) pf = AV_PIX_FMT_BGR0;
    }
    w.video->width = width;
    w.video->height = height;
    w.video->pix_fmt = pf;
    w.video->time_base = AVRational{1, fps};
    w.video->framerate = AVRational{fps, 1};
    w.video->gop_size = 10;
    if (!mkv) w.video->bit_rate = 4000000;
    // Such containers keep the codec headers in the file header instead of in the packets. The
    // encoder has to know this before it is opened, and its parameters are copied to the stream
    // after that.
    if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (rAvLibs().avcodec_open2(w.video, vc, nullptr) < 0) return false;
    if (rAvLibs().avcodec_parameters_from_context(w.vs->codecpar, w.video) < 0) return false;
    w.vs->time_base = w.video->time_base;

    if (toneHz > 0) {
        const AVCodec* ac = rAvLibs().avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        w.as = rAvLibs().avformat_new_stream(w.fmt, nullptr);
        w.audio = rAvLibs().avcodec_alloc_context3(ac);
        if (!ac || !w.as || !w.audio) return false;
        w.audio->sample_rate = 22050;
        w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        rAvLibs().av_channel_layout_default(&w.audio->ch_layout, 1);
        w.audio->time_base = AVRational{1, 22050};
        if (rAvLibs().avcodec_open2(w.audio, ac, nullptr) < 0) return false;
        if (rAvLibs().avcodec_parameters_from_context(w.as->codecpar, w.audio) < 0) return false;
        w.as->time_base = w.audio->time_base;
    }

    if (!(w.fmt->oformat->flags & AVFMT_NOFILE)) {
        if (rAvLibs().avio_open(&w.fmt->pb, path, AVIO_FLAG_WRITE) < 0) return false;
        w.opened = true;
    }
    if (rAvLibs().avformat_write_header(w.fmt, nullptr) < 0) return false;
    w.pkt = rAvLibs().av_packet_alloc();
    w.frame = rAvLibs().av_frame_alloc();
    if (!w.pkt || !w.frame) return false;
    // Format and size must be set first, since av_frame_get_buffer works out the allocation from
    // them.
    w.frame->format = pf;
    w.frame->width = width;
    w.frame->height = height;
    if (rAvLibs().av_frame_get_buffer(w.frame, 0) < 0) return false;
    w.sws = rAvLibs().sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, pf, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                           nullptr, nullptr);
    if (!w.sws) return false;
    std::vector<uint8_t> rgb(size_t(width) * height * 4);
    int64_t audioPts = 0;
    for (int n = 1; n <= frames; ++n) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t c = pixel(n, x, y);
                uint8_t* px = &rgb[(size_t(y) * width + x) * 4];
                // Stores 0xRRGGBB as the bytes B, G, R, X that BGR0 expects: 0xFF2800 becomes 00,
                // 28, FF, 00.
                px[0] = uint8_t(c);
                px[1] = uint8_t(c >> 8);
                px[2] = uint8_t(c >> 16);
                px[3] = 0;
            }
        // The encoder may still hold a reference to the picture sent last; this gives the frame a
        // buffer of its own before it is overwritten.
        if (rAvLibs().av_frame_make_writable(w.frame) < 0) return false;
        const uint8_t* src[1] = {rgb.data()};
        int srcStride[1] = {width * 4};
        rAvLibs().sws_scale(w.sws, src, srcStride, 0, height, w.frame->data, w.frame->linesize);
        // Frames are numbered from 1 for `pixel`, but time starts at 0.
        w.frame->pts = n - 1;
        if (rAvLibs().avcodec_send_frame(w.video, w.frame) < 0 || !w.drain(w.video, w.vs)) return false;
        if (w.audio) {
            // the sound of this frame's time
            int64_t until = int64_t(n) * 22050 / fps;
            // Taking the difference of running totals keeps rounding from building up: at 24 fps
            // the totals 918, 1837 and 2756 give counts of 918, 919 and 919.
            int count = int(until - audioPts);
            w.aframe = w.aframe ? w.aframe : rAvLibs().av_frame_alloc();
            // Unref also resets the frame's fields, so format, count, rate and layout are filled
            // in again before the new buffer is allocated.
            rAvLibs().av_frame_unref(w.aframe);
            w.aframe->format = AV_SAMPLE_FMT_S16;
            w.aframe->nb_samples = count;
            w.aframe->sample_rate = 22050;
            rAvLibs().av_channel_layout_default(&w.aframe->ch_layout, 1);
            if (rAvLibs().av_frame_get_buffer(w.aframe, 0) < 0) return false;
            auto* s = reinterpret_cast<int16_t*>(w.aframe->data[0]);
            // The phase follows the sample's position in the whole track, so the wave runs on
            // without a click between frames.
            for (int i = 0; i < count; ++i) s[i] = int16_t(8000 * std::sin(2 * M_PI * toneHz * double(audioPts + i) / 22050));
            w.aframe->pts = audioPts;
            audioPts = until;
            if (rAvLibs().avcodec_send_frame(w.audio, w.aframe) < 0 || !w.drain(w.audio, w.as)) return false;
        }
    }
    // A null frame tells the encoder that the input is over, so packets it has held back come out
    // and reach the file before the trailer.
    rAvLibs().avcodec_send_frame(w.video, nullptr);
    if (!w.drain(w.video, w.vs)) return false;
    if (w.audio) {
        rAvLibs().avcodec_send_frame(w.audio, nullptr);
        if (!w.drain(w.audio, w.as)) return false;
    }
    return rAvLibs().av_write_trailer(w.fmt) >= 0;
}

}  // namespace qel::movie
