#include "media/music/decoded_audio_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/music/module_stream.h"
#include "media/video/ffmpeg_support.h"

namespace media {

// One pass through the file: the stream's decoder and a converter, with the converted samples not
// yet read.
struct DecodedAudioStream::Decoder {
    StreamDecoder input;
    SwrContext *converter = nullptr;
    bool drained = false;       // decoder and converter have given everything
    std::vector<float> pending; // interleaved stereo
    size_t pendingAt = 0;       // frames of `pending` already read
    size_t framesGiven = 0;     // frames read in this pass

    ~Decoder() {
        if (converter)
            input.api().swr_free(&converter);
    }

    bool open(const std::string &path, std::string *why) {
        if (!input.open(path, AVMEDIA_TYPE_AUDIO, "sound", why))
            return false;
        AVCodecContext *codec = input.codec();
        if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
            return setWhy(why, "the sound has no sample rate or channels");
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        const FfmpegApi &ff = input.api();
        if (ff.swr_alloc_set_opts2(&converter, &stereo, AV_SAMPLE_FMT_FLT, kMusicSampleRate, &codec->ch_layout,
                                   codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0 ||
            ff.swr_init(converter) < 0)
            return setWhy(why, "the sound cannot be converted");
        return true;
    }

    // Appends converted samples from `from` (nullptr drains the converter).
    void convert(const AVFrame *from) {
        const FfmpegApi &ff = input.api();
        const int inCount = from ? from->nb_samples : 0;
        const int room = ff.swr_get_out_samples(converter, inCount);
        if (room <= 0)
            return;
        const size_t used = pending.size();
        pending.resize(used + size_t(room) * 2);
        uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(pending.data() + used)};
        const int made = ff.swr_convert(converter, outPlanes, room,
                                        from ? const_cast<const uint8_t **>(from->extended_data) : nullptr, inCount);
        pending.resize(used + size_t(std::max(made, 0)) * 2);
    }

    // Decodes until some samples are pending or the file is used up.
    void decodeMore() {
        while (pendingAt * 2 >= pending.size() && !drained) {
            pending.clear();
            pendingAt = 0;
            if (input.next()) {
                convert(input.frame());
            } else {
                convert(nullptr);
                drained = true;
            }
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
