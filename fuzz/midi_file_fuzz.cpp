// Feeds arbitrary bytes to the MIDI file check and the rewriting that gives every event its
// status byte (media/music/midi_header.h): a rewritten file must pass the check again, and
// rewriting it once more must change nothing.
// Links: zv_media
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/music/midi_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    media::MidiHeader header;
    const bool recognised = media::standardMidiFile(bytes, &header).has_value();
    const std::vector<uint8_t> once = media::normalisedMidiFile(bytes);
    if (once.empty())
        return 0;
    if (!recognised || !media::standardMidiFile(once))
        __builtin_trap();
    if (media::normalisedMidiFile(once) != once)
        __builtin_trap();
    return 0;
}
