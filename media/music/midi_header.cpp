/*
 * Finds the Standard MIDI File in a byte buffer. It first unwraps a RIFF "RMID" container when one
 * is present, then checks the "MThd" header and returns the span from that header to the end of
 * the buffer.
 */
#include "media/music/midi_header.h"

#include <cstring>

namespace media {

namespace {

uint32_t bigEndian32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t littleEndian32(const uint8_t *p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int bigEndian16(const uint8_t *p) {
    return (p[0] << 8) | p[1];
}

// A RIFF MIDI file keeps the Standard MIDI File in its "data" chunk.
std::optional<std::span<const uint8_t>> riffDataChunk(std::span<const uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "RMID", 4) != 0)
        return std::nullopt;
    size_t at = 12;
    while (bytes.size() - at >= 8) {
        const uint8_t *chunk = bytes.data() + at;
        const uint64_t length = littleEndian32(chunk + 4);
        if (length > bytes.size() - at - 8)
            return std::nullopt;
        if (std::memcmp(chunk, "data", 4) == 0)
            return bytes.subspan(at + 8, size_t(length));
        // A 5-byte chunk at 12 moves `at` to 12 + 8 + 5 + 1 = 26. An odd last chunk with no pad
        // byte pushes `at` past the end, and the check below catches that before the unsigned
        // subtraction in the loop test.
        at += 8 + size_t(length) + (length & 1); // chunks are padded to an even size
        if (at > bytes.size())
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::span<const uint8_t>> standardMidiFile(std::span<const uint8_t> bytes, MidiHeader *header) {
    // A RIFF file with no usable data chunk keeps its own bytes here and then fails the "MThd"
    // test.
    if (auto inner = riffDataChunk(bytes))
        bytes = *inner;
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0)
        return std::nullopt;
    const uint64_t length = bigEndian32(bytes.data() + 4);
    if (length < 6 || length > bytes.size() - 8)
        return std::nullopt;
    MidiHeader h;
    h.format = bigEndian16(bytes.data() + 8);
    h.tracks = bigEndian16(bytes.data() + 10);
    // The cast keeps the word's sign, so an SMPTE division stays negative.
    h.division = int16_t(bigEndian16(bytes.data() + 12));
    if (h.format > 2 || h.tracks == 0 || h.division == 0)
        return std::nullopt;
    if (header)
        *header = h;
    return bytes;
}

} // namespace media
