#include "media/music/midi_stream.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "media/music/midi_header.h"
#include "media/music/module_stream.h"

namespace media {

struct MidiStream::Synth {
    fluid_settings_t *settings = nullptr;
    fluid_synth_t *synth = nullptr;
    fluid_player_t *player = nullptr;
    ~Synth() {
        if (player) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

namespace {

// FluidSynth prints warnings about the sound font and the file to stderr; failures are reported
// through the command's error instead.
void silenceFluidSynth() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

} // namespace

std::string defaultSoundFont() {
    if (const char *chosen = std::getenv("ZORVANE_SOUNDFONT"); chosen && *chosen)
        return chosen;
    std::error_code ignored;
    for (const char *candidate : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                  "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (std::filesystem::is_regular_file(candidate, ignored))
            return candidate;
    return {};
}

MidiStream::~MidiStream() = default;

std::unique_ptr<MidiStream> MidiStream::open(std::span<const uint8_t> bytes, const std::string &soundFont, bool looping,
                                             std::string *why) {
    auto fail = [why](const char *reason) -> std::unique_ptr<MidiStream> {
        if (why)
            *why = reason;
        return nullptr;
    };
    if (bytes.size() > kMaxMusicFileBytes)
        return fail("the file is too large");
    const std::vector<uint8_t> midi = normalisedMidiFile(bytes);
    if (midi.empty())
        return fail("not a Standard MIDI File");
    if (soundFont.empty())
        return fail("no General MIDI sound font is installed");
    silenceFluidSynth();
    std::unique_ptr<MidiStream> stream(new MidiStream());
    stream->synth_ = std::make_unique<Synth>();
    Synth &s = *stream->synth_;
    s.settings = new_fluid_settings();
    if (!s.settings)
        return fail("the synthesiser cannot start");
    fluid_settings_setnum(s.settings, "synth.sample-rate", kMusicSampleRate);
    // Rendering is pulled by the mixer: no audio driver, no MIDI input, no shell.
    fluid_settings_setint(s.settings, "synth.threadsafe-api", 0);
    s.synth = new_fluid_synth(s.settings);
    if (!s.synth)
        return fail("the synthesiser cannot start");
    if (fluid_synth_sfload(s.synth, soundFont.c_str(), 1) == FLUID_FAILED)
        return fail("the sound font cannot be read");
    s.player = new_fluid_player(s.synth);
    if (!s.player || fluid_player_add_mem(s.player, midi.data(), midi.size()) != FLUID_OK)
        return fail("the MIDI file cannot be read");
    fluid_player_set_loop(s.player, looping ? -1 : 1);
    if (fluid_player_play(s.player) != FLUID_OK)
        return fail("the MIDI file cannot be played");
    return stream;
}

int MidiStream::sampleRate() const {
    return kMusicSampleRate;
}

size_t MidiStream::read(float *out, size_t frames) {
    // The player advances by the samples rendered, so the status is checked per block: a piece
    // ends on a block boundary (64 frames) after its last event.
    constexpr size_t kBlock = 64;
    size_t done = 0;
    while (done < frames && fluid_player_get_status(synth_->player) == FLUID_PLAYER_PLAYING) {
        const size_t n = std::min(kBlock, frames - done);
        float *at = out + done * 2;
        if (fluid_synth_write_float(synth_->synth, int(n), at, 0, 2, at, 1, 2) != FLUID_OK)
            break;
        done += n;
    }
    return done;
}

} // namespace media
