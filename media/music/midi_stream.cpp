/*
 * Renders MIDI through FluidSynth, which is loaded at run time. A table of function pointers is
 * built once per process. Each stream builds its own synthesiser and player from a normalised copy
 * of the file and a sound font. A read loop then pulls interleaved stereo floats from the
 * synthesiser while the player reports that it is playing. Only a successful open builds a stream,
 * so read can rely on the table, synthesiser and player it sets up.
 */
#include "media/music/midi_stream.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <filesystem>

#include "media/lazy_library.h"
#include "media/music/midi_header.h"
#include "media/music/module_stream.h"

namespace media {

namespace {

// FluidSynth's functions, reached through a table filled when a program first plays MIDI: the
// library and the sixty-odd it needs are not loaded by programs that never do.
#define ZV_FLUIDSYNTH_FUNCTIONS(X)                                                                                     \
    X(new_fluid_settings)                                                                                              \
    X(delete_fluid_settings)                                                                                           \
    X(fluid_settings_setnum)                                                                                           \
    X(fluid_settings_setint)                                                                                           \
    X(new_fluid_synth)                                                                                                 \
    X(delete_fluid_synth)                                                                                              \
    X(fluid_synth_sfload)                                                                                              \
    X(fluid_synth_write_float)                                                                                         \
    X(new_fluid_player)                                                                                                \
    X(delete_fluid_player)                                                                                             \
    X(fluid_player_add_mem)                                                                                            \
    X(fluid_player_set_loop)                                                                                           \
    X(fluid_player_play)                                                                                               \
    X(fluid_player_stop)                                                                                               \
    X(fluid_player_get_status)                                                                                         \
    X(fluid_set_log_function)

struct FluidApi {
// decltype(&::name) gives each member the exact pointer type of the function declared in
// fluidsynth.h, so calls through the table are type-checked.
#define ZV_FLUID_MEMBER(name) decltype(&::name) name = nullptr;
    ZV_FLUIDSYNTH_FUNCTIONS(ZV_FLUID_MEMBER)
#undef ZV_FLUID_MEMBER
};

struct LoadedFluid {
    FluidApi api;
    std::string error;
    bool loaded = false;
};

LoadedFluid loadFluid() {
    LoadedFluid out;
    // LazyLibrary has no destructor, so the opened library outlives `library` and the pointers
    // found in it stay usable.
    LazyLibrary library("libfluidsynth.so.3", "FluidSynth");
    bool ok = true;
// The && stops looking once a symbol is missing, so `error` holds the first failure and `loaded`
// stays false.
#define ZV_FLUID_FIND(name) ok = ok && library.find(#name, out.api.name, out.error);
    ZV_FLUIDSYNTH_FUNCTIONS(ZV_FLUID_FIND)
#undef ZV_FLUID_FIND
    if (!ok)
        return out;
    // FluidSynth prints warnings about the sound font and the file to stderr; failures are
    // reported through the command's error instead.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        out.api.fluid_set_log_function(level, nullptr, nullptr);
    out.loaded = true;
    return out;
}

// The process's table, loaded at the first call; nullptr with the reason in `error`.
const FluidApi *fluidApi(std::string &error) {
    // A function-local static is initialised once, even with several threads calling. A failed
    // load is kept too, so later calls get the same error without trying again.
    static const LoadedFluid table = loadFluid();
    if (!table.loaded) {
        error = table.error;
        return nullptr;
    }
    return &table.api;
}

} // namespace

struct MidiStream::Synth {
    const FluidApi *fl = nullptr;
    fluid_settings_t *settings = nullptr;
    fluid_synth_t *synth = nullptr;
    fluid_player_t *player = nullptr;
    // Frees in the reverse order of creation: player, synthesiser, settings. Null members are
    // skipped, so a Synth left half built by a failing open is torn down by this alone.
    ~Synth() {
        if (player) {
            fl->fluid_player_stop(player);
            fl->delete_fluid_player(player);
        }
        if (synth)
            fl->delete_fluid_synth(synth);
        if (settings)
            fl->delete_fluid_settings(settings);
    }
};

std::string defaultSoundFont() {
    // A variable that is set but empty falls through to the fixed paths.
    if (const char *chosen = std::getenv("ZORVANE_SOUNDFONT"); chosen && *chosen)
        return chosen;
    // Filesystem errors land in `ignored`, so an unreadable path counts as absent instead of
    // throwing.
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
    // The file checks come before the library is loaded, so a bad file is refused without loading
    // FluidSynth.
    if (bytes.size() > kMaxMusicFileBytes)
        return fail("the file is too large");
    const std::vector<uint8_t> midi = normalisedMidiFile(bytes);
    if (midi.empty())
        return fail("not a Standard MIDI File");
    if (soundFont.empty())
        return fail("no General MIDI sound font is installed");
    std::string error;
    const FluidApi *fl = fluidApi(error);
    if (!fl) {
        if (why)
            *why = error;
        return nullptr;
    }
    // From here on each failure returns through `fail`, and dropping `stream` runs the Synth
    // destructor on whatever was created.
    std::unique_ptr<MidiStream> stream(new MidiStream());
    stream->synth_ = std::make_unique<Synth>();
    Synth &s = *stream->synth_;
    s.fl = fl;
    s.settings = fl->new_fluid_settings();
    if (!s.settings)
        return fail("the synthesiser cannot start");
    fl->fluid_settings_setnum(s.settings, "synth.sample-rate", kMusicSampleRate);
    // Rendering is pulled by the mixer: no audio driver, no MIDI input, no shell.
    fl->fluid_settings_setint(s.settings, "synth.threadsafe-api", 0);
    s.synth = fl->new_fluid_synth(s.settings);
    if (!s.synth)
        return fail("the synthesiser cannot start");
    if (fl->fluid_synth_sfload(s.synth, soundFont.c_str(), 1) == FLUID_FAILED)
        return fail("the sound font cannot be read");
    s.player = fl->new_fluid_player(s.synth);
    if (!s.player || fl->fluid_player_add_mem(s.player, midi.data(), midi.size()) != FLUID_OK)
        return fail("the MIDI file cannot be read");
    // A loop count of -1 repeats the piece without end; 1 plays it once.
    fl->fluid_player_set_loop(s.player, looping ? -1 : 1);
    if (fl->fluid_player_play(s.player) != FLUID_OK)
        return fail("the MIDI file cannot be played");
    return stream;
}

int MidiStream::sampleRate() const {
    return kMusicSampleRate;
}

size_t MidiStream::read(float *out, size_t frames) {
    const FluidApi *fl = synth_->fl;
    // The player advances by the samples rendered, so the status is checked per block: a piece
    // ends on a block boundary (64 frames) after its last event.
    constexpr size_t kBlock = 64;
    size_t done = 0;
    // A return below `frames` tells the caller that the piece has ended or the synthesiser failed.
    while (done < frames && fl->fluid_player_get_status(synth_->player) == FLUID_PLAYER_PLAYING) {
        const size_t n = std::min(kBlock, frames - done);
        float *at = out + done * 2;
        // Left samples go to offset 0 and right samples to offset 1, each with a stride of 2, so
        // they land interleaved in `out`. With done = 64, frame 64's left sample lands at out[128]
        // and its right at out[129].
        if (fl->fluid_synth_write_float(synth_->synth, int(n), at, 0, 2, at, 1, 2) != FLUID_OK)
            break;
        done += n;
    }
    return done;
}

} // namespace media
