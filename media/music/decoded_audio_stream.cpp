#include "media/music/decoded_audio_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/music/module_stream.h"
#include "media/video/ffmpeg_support.h"

namespace media {

// One pass through the file: demuxer, decoder and converter, with the converted samples not yet read.
struct DecodedAudioStream::Decoder {
    const FfmpegApi *ff = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *converter = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int streamIndex = -1;
    bool inputEnded = false;    // no more packets
    bool outputEnded = false;   // decoder and converter drained
    std::vector<float> pending; // interleaved stereo
    size_t pendingAt = 0;       // frames of `pending` already read
    size_t framesGiven = 0;     // frames read in this pass

    ~Decoder() {
        if (!ff)
            return;
        ff->av_frame_free(&frame);
        ff->av_packet_free(&packet);
        ff->swr_free(&converter);
        ff->avcodec_free_context(&codec);
        ff->avformat_close_input(&format);
    }

    bool open(const std::string &path, std::string *why) {
        ff = openInput(path, &format, why);
        if (!ff)
            return false;
        const AVCodec *decoder = nullptr;
        streamIndex = ff->av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex < 0 || !decoder)
            return setWhy(why, "the file has no sound the libraries decode");
        codec = ff->avcodec_alloc_context3(decoder);
        if (!codec || ff->avcodec_parameters_to_context(codec, format->streams[streamIndex]->codecpar) < 0 ||
            ff->avcodec_open2(codec, decoder, nullptr) < 0)
            return setWhy(why, "the sound's decoder cannot start");
        if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
            return setWhy(why, "the sound has no sample rate or channels");
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (ff->swr_alloc_set_opts2(&converter, &stereo, AV_SAMPLE_FMT_FLT, kMusicSampleRate, &codec->ch_layout,
                                    codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0 ||
            ff->swr_init(converter) < 0)
            return setWhy(why, "the sound cannot be converted");
        packet = ff->av_packet_alloc();
        frame = ff->av_frame_alloc();
        return packet && frame ? true : setWhy(why, "not enough memory");
    }

    // Appends converted samples from `input` (nullptr drains the converter).
    void convert(const AVFrame *input) {
        const int inCount = input ? input->nb_samples : 0;
        const int room = ff->swr_get_out_samples(converter, inCount);
        if (room <= 0)
            return;
        const size_t used = pending.size();
        pending.resize(used + size_t(room) * 2);
        uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(pending.data() + used)};
        const int made = ff->swr_convert(converter, outPlanes, room,
                                         input ? const_cast<const uint8_t **>(input->extended_data) : nullptr, inCount);
        pending.resize(used + size_t(std::max(made, 0)) * 2);
    }

    // Decodes until some samples are pending or the file is used up.
    void decodeMore() {
        while (pendingAt * 2 >= pending.size() && !outputEnded) {
            pending.clear();
            pendingAt = 0;
            const int got = ff->avcodec_receive_frame(codec, frame);
            if (got == 0) {
                convert(frame);
                ff->av_frame_unref(frame);
                continue;
            }
            if (got == AVERROR_EOF) {
                convert(nullptr);
                outputEnded = true;
                continue;
            }
            if (got != AVERROR(EAGAIN)) { // a broken stream: what was decoded is all there is
                outputEnded = true;
                continue;
            }
            if (inputEnded) {
                ff->avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (ff->av_read_frame(format, packet) < 0) {
                inputEnded = true;
                ff->avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex)
                ff->avcodec_send_packet(codec, packet); // a damaged packet is skipped
            ff->av_packet_unref(packet);
        }
    }

    size_t read(float *out, size_t frames) {
        size_t done = 0;
        while (done < frames) {
            decodeMore();
            const size_t available = pending.size() / 2 - pendingAt;
            if (available == 0)
                break;
            const size_t n = std::min(available, frames - done);
            std::memcpy(out + done * 2, pending.data() + pendingAt * 2, n * 2 * sizeof(float));
            pendingAt += n;
            framesGiven += n;
            done += n;
        }
        return done;
    }
};

DecodedAudioStream::~DecodedAudioStream() = default;

std::unique_ptr<DecodedAudioStream> DecodedAudioStream::open(const std::string &path, bool looping, std::string *why) {
    auto decoder = std::make_unique<Decoder>();
    if (!decoder->open(path, why))
        return nullptr;
    std::unique_ptr<DecodedAudioStream> stream(new DecodedAudioStream());
    stream->decoder_ = std::move(decoder);
    stream->path_ = path;
    stream->looping_ = looping;
    return stream;
}

int DecodedAudioStream::sampleRate() const {
    return kMusicSampleRate;
}

size_t DecodedAudioStream::read(float *out, size_t frames) {
    size_t done = decoder_ ? decoder_->read(out, frames) : 0;
    // A looping piece starts a fresh pass through the file, unless a whole pass gave nothing (a
    // file whose sound cannot be decoded would otherwise be reopened forever).
    while (looping_ && done < frames) {
        const bool passGaveSound = decoder_->framesGiven > 0;
        auto next = std::make_unique<Decoder>();
        if (!passGaveSound || !next->open(path_, nullptr)) {
            looping_ = false;
            break;
        }
        decoder_ = std::move(next);
        const size_t got = decoder_->read(out + done * 2, frames - done);
        if (got == 0) {
            looping_ = false;
            break;
        }
        done += got;
    }
    return done;
}

} // namespace media
