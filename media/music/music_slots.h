// The music slots (1 to 32): tracker modules, MIDI files, CD tracks and every other audio file,
// each played through the audio engine as a stream. Without an engine (sound not started) the
// commands keep their flags and play nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_stream.h"
#include "media/cd/cd_disc.h"
#include "media/music/midi_stream.h"

namespace vm {
struct Machine;
}

namespace media {

inline constexpr int kMusicSlots = 32;

enum class MusicKind { None, Module, Midi, Decoded, CdTrack };

struct MusicSlot {
    bool loaded = false, playing = false, paused = false, looping = false;
    bool pausedByDeactivation = false;
    MusicKind kind = MusicKind::None;
    std::vector<uint8_t> bytes; // a module's or MIDI file's contents
    std::string path;           // a decoded file's path
    int cdTrack = -1;
    int volume = 255;                      // 0 to 255 (modules and CD tracks)
    std::unique_ptr<AudioStream> prepared; // made by the load, used by the first play
    std::unique_ptr<StreamVoice> voice;
};

struct MusicState {
    std::array<MusicSlot, kMusicSlots + 1> slots; // 0 unused
    std::string soundFont = defaultSoundFont();
    std::string cdSource = defaultCdSource();
    std::unique_ptr<CdDisc> disc;
    // The file to open for a name the program gives (a standalone game's packed media).
    std::function<std::string(const std::string &)> resolveMedia;
};

MusicState &musicStateOf(vm::Machine &m);

// Which loader a file name selects: the engine's module player (modules and MIDI) or the decoder
// for every other audio file. Looks only at the name's last characters, as programs expect.
bool playedAsModule(const std::string &name);

// False with `why` set when the file cannot be played; the slot is then left empty.
bool loadMusicFile(MusicState &s, int n, const std::string &name, std::string *why);
bool loadCdTrack(MusicState &s, int n, int track);
void playMusic(vm::Machine &m, MusicSlot &slot, bool looping);
void stopMusic(MusicSlot &slot);
void deleteMusic(MusicSlot &slot);
void setMusicVolume(MusicSlot &slot, int volume);
void pauseMusic(MusicSlot &slot);
void resumeMusic(MusicSlot &slot);
// Once per frame: a piece that has ended is no longer playing.
void musicHousekeeping(MusicState &s);
void musicActivation(MusicState &s, bool active);

} // namespace media
