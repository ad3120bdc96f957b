// Recognises Standard MIDI Files (and the RIFF form that wraps one) before any synthesiser sees
// the bytes: FluidSynth's player takes any file it is given and then plays silence.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace media {

struct MidiHeader {
    int format = 0; // 0, 1 or 2
    int tracks = 0;
    int division = 0; // the raw 16-bit word: ticks per quarter note, or an SMPTE form when negative
};

// The Standard MIDI File inside `bytes` (all of them, or a RIFF "RMID" file's data chunk), nullopt
// when the header is missing or inconsistent: no "MThd", a header shorter than 6 bytes or running
// past the end, a format above 2, no tracks, a division of 0.
std::optional<std::span<const uint8_t>> standardMidiFile(std::span<const uint8_t> bytes, MidiHeader *header = nullptr);

} // namespace media

namespace media {

// The Standard MIDI File rewritten so that every channel event carries its own status byte and
// every track ends with an end-of-track event: running status then survives meta and system
// exclusive events (files rely on it, some players reset it there), and a track cut short or
// holding a byte no event can start with ends where it stops making sense. Empty when `smf` is no
// Standard MIDI File.
std::vector<uint8_t> normalisedMidiFile(std::span<const uint8_t> smf);

} // namespace media
