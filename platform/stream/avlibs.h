// The audio and video decoding libraries (libavformat, libavcodec,
// libswresample, libswscale, libavutil), loaded when first asked for rather
// than linked: programs that never decode a file (most tests and tools)
// start without them and the hundred libraries they pull in.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qel::stream {

// Every function of the libraries the game calls, by its own name.
#define QEL_AV_FUNCTIONS(X)                                                                                        \
    X(av_channel_layout_default) X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer)  \
    X(av_frame_make_writable) X(av_frame_move_ref) X(av_frame_unref) X(av_interleaved_write_frame)               \
    X(av_log_set_level) X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref)           \
    X(av_read_frame) X(av_rescale_q) X(av_seek_frame) X(av_write_trailer) X(avcodec_alloc_context3)               \
    X(avcodec_find_encoder) X(avcodec_flush_buffers) X(avcodec_free_context)             \
    X(avcodec_open2) X(avcodec_parameters_from_context) X(avcodec_parameters_to_context)                          \
    X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame) X(avcodec_send_packet)               \
    X(avformat_alloc_output_context2) X(avformat_close_input) X(avformat_find_stream_info)                        \
    X(avformat_free_context) X(avformat_new_stream) X(avformat_open_input) X(avformat_write_header)                \
    X(avio_closep) X(avio_open) X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples)          \
    X(swr_init) X(sws_freeContext) X(sws_getCachedContext) X(sws_getContext) X(sws_scale)

struct AvLibs {
#define QEL_AV_POINTER(name) decltype(&::name) name = nullptr;
    QEL_AV_FUNCTIONS(QEL_AV_POINTER)
#undef QEL_AV_POINTER
};

// The libraries, loaded on the first call (once per process). Null when one
// of them or one of its functions cannot be loaded; the reason is then
// written to stderr once and kept in pcAvLibsError().
const AvLibs* pAvLibs();
const char* pcAvLibsError();
// The loaded libraries, for code reached only after pAvLibs() answered.
const AvLibs& rAvLibs();

}  // namespace qel::stream
