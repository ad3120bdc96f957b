/*
 * Decodes a sound held in memory with libsndfile, through virtual I/O callbacks that read from a
 * string_view. It then averages each frame's channels into one 16-bit sample. Channel count and
 * rate are checked against fixed limits before reading. The output grows only with frames actually
 * read, capped at kMaxFrames, so a header that lies about its length cannot force a large
 * allocation. readSoundFile bounds the file's size first, then hands the bytes to decodeSound.
 */
#include "media/wav_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/files.h"

namespace media {
namespace {

// The longest sound: what 16-bit samples OpenAL can take in one buffer (about 20 minutes at 44.1 kHz).
constexpr sf_count_t kMaxFrames = sf_count_t{1} << 26;
constexpr int kMaxChannels = 64;
constexpr int kMaxRate = 768000;

// A read position over borrowed bytes; at stays within 0..size.
struct MemoryFile {
    std::string_view bytes;
    sf_count_t at = 0;
};

sf_count_t memoryLength(void *file) {
    return static_cast<sf_count_t>(static_cast<MemoryFile *>(file)->bytes.size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void *file) {
    auto *f = static_cast<MemoryFile *>(file);
    const sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
    // Any whence other than SEEK_SET or SEEK_CUR counts from the end.
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->at + offset : size + offset;
    // Seeks beyond either end land on it: size 100, at 80, SEEK_CUR +50 gives 100.
    f->at = std::clamp<sf_count_t>(to, 0, size);
    return f->at;
}

sf_count_t memoryRead(void *into, sf_count_t count, void *file) {
    auto *f = static_cast<MemoryFile *>(file);
    const sf_count_t available = static_cast<sf_count_t>(f->bytes.size()) - f->at;
    // A negative count, or a position at the end, reads nothing.
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, available);
    std::memcpy(into, f->bytes.data() + f->at, static_cast<size_t>(n));
    f->at += n;
    return n;
}

// Read-only: any write reports nothing written.
sf_count_t memoryWrite(const void *, sf_count_t, void *) {
    return 0;
}

sf_count_t memoryTell(void *file) {
    return static_cast<MemoryFile *>(file)->at;
}

int16_t toSample(float v) {
    if (!std::isfinite(v))
        return 0;
    // x 32768 so that 16-bit files come back exactly as they were written.
    return static_cast<int16_t>(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
}

} // namespace

bool decodeSound(std::string_view bytes, engine::SampleData &out, std::string &why) {
    MemoryFile file{bytes};
    SF_VIRTUAL_IO io{&memoryLength, &memorySeek, &memoryRead, &memoryWrite, &memoryTell};
    SF_INFO info{};
    SNDFILE *sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sound) {
        // With no handle, libsndfile reports the error of the failed open.
        why = sf_strerror(nullptr);
        return false;
    }
    // Closes the sound on every return below.
    struct Closer {
        SNDFILE *s;
        ~Closer() { sf_close(s); }
    } closer{sound};
    if (info.channels < 1 || info.channels > kMaxChannels) {
        why = "it has " + std::to_string(info.channels) + " channels";
        return false;
    }
    if (info.samplerate < 1 || info.samplerate > kMaxRate) {
        why = "its sample rate is " + std::to_string(info.samplerate) + " Hz";
        return false;
    }
    // The frame count is the header's claim: it bounds the reading, never an allocation.
    sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    // Room for 4096 interleaved frames, at most 64 channels each.
    std::vector<float> block(static_cast<size_t>(4096 * info.channels));
    std::vector<int16_t> pcm;
    for (;;) {
        const sf_count_t got = sf_readf_float(sound, block.data(), 4096);
        if (got <= 0)
            break;
        // Checked before appending: a block that would pass the limit fails the whole decode.
        if (static_cast<sf_count_t>(pcm.size()) + got > kMaxFrames) {
            why = "it is longer than the longest sound";
            return false;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c)
                sum += block[static_cast<size_t>(f * info.channels + c)];
            // Averaged, so stereo 0.5 and -0.5 give 0.
            pcm.push_back(toSample(sum / static_cast<float>(info.channels)));
        }
    }
    // A read that stopped on an error rather than at the end fails.
    if (sf_error(sound) != SF_ERR_NO_ERROR) {
        why = sf_strerror(sound);
        return false;
    }
    out.rate = info.samplerate;
    out.pcm = std::move(pcm);
    return true;
}

bool readSoundFile(const std::string &path, engine::SampleData &out, std::string &why) {
    std::string bytes;
    if (platform::readBoundedFile(path, bytes, kMaxSoundFileBytes, &why) != platform::ReadOutcome::Read)
        return false;
    return decodeSound(bytes, out, why);
}

} // namespace media
