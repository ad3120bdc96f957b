#include "media/music/midi_header.h"

#include <algorithm>
#include <cstring>

namespace media {

namespace {

// Reads one track chunk's events and writes them again with explicit status bytes.
class TrackRewriter {
  public:
    TrackRewriter(std::span<const uint8_t> track, std::vector<uint8_t> &out) : in_(track), out_(out) {}

    void run() {
        while (at_ < in_.size() && !ended_) {
            const size_t eventStart = out_.size();
            if (!copyEvent()) { // cut short, or a byte no event starts with: the track ends here
                out_.resize(eventStart);
                break;
            }
        }
        if (!ended_)
            out_.insert(out_.end(), {0x00, 0xFF, 0x2F, 0x00});
    }

  private:
    bool copyEvent() {
        uint8_t status = 0;
        if (!copyVariableLength() || !peek(status))
            return false;
        if (status & 0x80)
            ++at_;
        else if (running_)
            status = running_;
        else
            return false; // a data byte with no status to run on
        if (status == 0xFF) {
            uint8_t type = 0;
            if (!take(type) || !put(0xFF) || !put(type) || !copySizedData())
                return false;
            ended_ = type == 0x2F;
            return true;
        }
        if (status == 0xF0 || status == 0xF7)
            return put(status) && copySizedData();
        if (status >= 0xF0)
            return false;
        running_ = status;
        const size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2; // program change, channel pressure
        return put(status) && copyBytes(dataBytes);
    }

    bool peek(uint8_t &b) const {
        if (at_ >= in_.size())
            return false;
        b = in_[at_];
        return true;
    }
    bool take(uint8_t &b) {
        if (!peek(b))
            return false;
        ++at_;
        return true;
    }
    bool put(uint8_t b) {
        out_.push_back(b);
        return true;
    }
    bool copyBytes(size_t count) {
        if (in_.size() - at_ < count)
            return false;
        for (size_t k = 0; k < count; ++k)
            if (in_[at_ + k] & 0x80)
                return false; // a status byte where data belongs: the event is broken
        out_.insert(out_.end(), in_.begin() + std::ptrdiff_t(at_), in_.begin() + std::ptrdiff_t(at_ + count));
        at_ += count;
        return true;
    }
    // A variable-length quantity of at most four bytes, copied; `value` gets its value.
    bool copyVariableLength(uint32_t *value = nullptr) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            uint8_t b = 0;
            if (!take(b))
                return false;
            out_.push_back(b);
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                if (value)
                    *value = v;
                return true;
            }
        }
        return false;
    }
    bool copySizedData() {
        uint32_t length = 0;
        if (!copyVariableLength(&length) || in_.size() - at_ < length)
            return false;
        out_.insert(out_.end(), in_.begin() + std::ptrdiff_t(at_), in_.begin() + std::ptrdiff_t(at_ + length));
        at_ += length;
        return true;
    }

    std::span<const uint8_t> in_;
    std::vector<uint8_t> &out_;
    size_t at_ = 0;
    uint8_t running_ = 0; // kept across meta and system exclusive events
    bool ended_ = false;
};

uint32_t bigEndian32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void putBigEndian32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

std::vector<uint8_t> normalisedMidiFile(std::span<const uint8_t> bytes) {
    const auto smf = standardMidiFile(bytes);
    if (!smf)
        return {};
    const size_t headerEnd = 8 + size_t(bigEndian32(smf->data() + 4));
    std::vector<uint8_t> out(smf->begin(), smf->begin() + std::ptrdiff_t(headerEnd));
    out.reserve(smf->size() * 2 + 64);
    int tracks = 0;
    size_t at = headerEnd;
    while (smf->size() - at >= 8) {
        const uint8_t *chunk = smf->data() + at;
        // A chunk claiming more bytes than remain holds what remains (a truncated last track).
        const size_t length = std::min<size_t>(bigEndian32(chunk + 4), smf->size() - at - 8);
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            const size_t lengthAt = out.size() + 4;
            out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
            TrackRewriter(smf->subspan(at + 8, length), out).run();
            putBigEndian32(out.data() + lengthAt, uint32_t(out.size() - lengthAt - 4));
            if (++tracks == 0xFFFF)
                break;
        }
        at += 8 + length;
    }
    if (tracks == 0)
        return {};
    out[10] = uint8_t(tracks >> 8); // the tracks the file really holds
    out[11] = uint8_t(tracks);
    return out;
}

} // namespace media
