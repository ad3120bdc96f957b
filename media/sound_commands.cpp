// Loading, playing, looping, stopping, the volume, speed and pan of sounds; cloning, saving, and
// the reserved sound commands.
#include <cmath>
#include <filesystem>

#include "media/engine/wav_writer.h"
#include "media/sound_state.h"
#include "media/wav_reader.h"
#include "platform/files.h"
#include "platform/program_files.h"
#include "vm/machine.h"

namespace media {
namespace {

std::string textOperand(const vm::Machine &m, int k) {
    return vm::text(*m.pc[k].cell);
}

// Sound numbers run from kFirstSound to kLastSound inclusive. Commands check this before looking
// for an engine, so a bad number raises an error even without sound.
bool inRange(int n) {
    return n >= kFirstSound && n <= kLastSound;
}

// 3001 file, n / 3026 file, n, flag / 3011 file, n
void loadInto(vm::Machine &m, const std::string &name, int n, bool is3d, bool priority) {
    // The number error comes first; with no engine the load then does nothing and raises no error.
    if (!inRange(n)) {
        vm::raise(m, kSoundNumberInvalid);
        return;
    }
    engine::AudioEngine *engine = soundEngineOf(m);
    if (!engine)
        return;
    SoundState &state = soundStateOf(m);
    const std::string path = state.mediaPath ? state.mediaPath(name) : name;
    SoundSlot &slot = state.slots[n];
    // The slot is emptied first, so a failed load leaves no sound behind rather than the old one.
    deleteSound(m, slot);
    engine::SampleData data;
    std::string why;
    engine::SampleRef sample;
    std::error_code ec;
    // A 3D load checks that the file exists first and reports that plainly. Otherwise a failed
    // read leaves `why` from readSoundFile and an empty sample, and only a file that was read
    // reaches createSample.
    if (is3d && !std::filesystem::exists(path, ec))
        why = "the file does not exist";
    else if (readSoundFile(path, data, why) && !(sample = engine->createSample(std::move(data))))
        why = "the sound engine refused it";
    if (!sample) {
        // The detail names the file as the program gave it, not the resolved path, followed by the
        // reason.
        m.engineDetail = name + ": " + why;
        vm::raise(m, kSoundLoadFailed);
        return;
    }
    takeNewSample(slot, std::move(sample), true);
    slot.is3d = is3d;
    slot.priority = priority;
}

void loadSound(vm::Machine &m) {
    const std::string name = textOperand(m, 0);
    const int n = m.pc[1].cell->i;
    m.pc += 2;
    loadInto(m, name, n, false, false);
}

void loadPrioritySound(vm::Machine &m) {
    const std::string name = textOperand(m, 0);
    const int n = m.pc[1].cell->i;
    m.pc += 3; // the flag operand is not read
    loadInto(m, name, n, false, true);
}

void load3dSound(vm::Machine &m) {
    const std::string name = textOperand(m, 0);
    const int n = m.pc[1].cell->i;
    m.pc += 2;
    loadInto(m, name, n, true, false);
}

// 3002 n
void deleteSoundCommand(vm::Machine &m) {
    const int n = m.pc[0].cell->i;
    m.pc += 1;
    if (SoundSlot *slot = soundForCommand(m, n))
        deleteSound(m, *slot);
}

// Needs an engine: each caller got its slot through soundForCommand, which returns nullptr without
// one. The slot's previous channel is stopped before the new channel replaces it. Pan is not part
// of the request, and the loop range is cleared here for loopSound to fill in again.
void start(vm::Machine &m, SoundSlot &slot, bool looping) {
    engine::AudioEngine &engine = *soundEngineOf(m);
    engine.stop(slot.channel);
    engine::PlayRequest request;
    request.frequency = slot.frequency;
    request.volume = slot.engineVolume;
    request.looping = looping;
    request.positioned = slot.is3d;
    request.position = slot.position;
    request.priority = slot.priority ? 1 : 0;
    slot.channel = engine.play(slot.sample, request);
    slot.playing = true;
    slot.paused = false;
    slot.looping = looping;
    slot.loopStart = slot.loopEnd = 0;
}

// 3003 n / 3022 n, start (the start position is not used)
template <int Operands> void playSound(vm::Machine &m) {
    const int n = m.pc[0].cell->i;
    m.pc += Operands;
    if (SoundSlot *slot = soundForCommand(m, n))
        start(m, *slot, false);
}

// 3007 n / 3023 n, start / 3024 n, start, end / 3025 n, start, end, initial
template <int Operands> void loopSound(vm::Machine &m) {
    const int n = m.pc[0].cell->i;
    // Operands beyond those read are skipped by the pc step; the initial operand of 3025 is never
    // read.
    const int loopStart = Operands > 1 ? m.pc[1].cell->i : 0;
    const int loopEnd = Operands > 2 ? m.pc[2].cell->i : 0;
    m.pc += Operands;
    if (SoundSlot *slot = soundForCommand(m, n)) {
        // start clears loopStart and loopEnd, so they must be written after it. These values are
        // only kept for the slot; this code does not hand them to the engine.
        start(m, *slot, true);
        slot->loopStart = loopStart;
        slot->loopEnd = loopEnd;
    }
}

// 3004 n
void stopSound(vm::Machine &m) {
    const int n = m.pc[0].cell->i;
    m.pc += 1;
    if (SoundSlot *slot = soundForCommand(m, n)) {
        soundEngineOf(m)->stop(slot->channel);
        // The slot forgets its channel once the engine has stopped it, and the loop range is
        // cleared as a new start would clear it.
        slot->channel = -1;
        slot->playing = slot->looping = false;
        slot->loopStart = slot->loopEnd = 0;
    }
}

// 3005 n / 3006 n
template <bool Paused> void pauseSound(vm::Machine &m) {
    const int n = m.pc[0].cell->i;
    m.pc += 1;
    if (SoundSlot *slot = soundForCommand(m, n)) {
        // Both pause and resume go straight to the engine and to the paused flag, whether or not
        // the sound is playing.
        soundEngineOf(m)->setPaused(slot->channel, Paused);
        slot->paused = Paused;
    }
}

// Commands that set one value of a sound within a range: the number is checked, then the slot,
// then the value.
SoundSlot *soundForSetting(vm::Machine &m, int n, int value, int lowest, int highest, int error) {
    // The order decides which error a program sees. A bad number raises the number error, no
    // engine returns nullptr silently, a missing sound raises its own error, and only then is the
    // value checked. For example, volume 150 on an existing sound raises kSoundVolumeInvalid and
    // changes nothing.
    SoundSlot *slot = soundForCommand(m, n);
    if (slot && (value < lowest || value > highest)) {
        vm::raise(m, error);
        return nullptr;
    }
    return slot;
}

// 3008 n, volume 0..100
void setSoundVolume(vm::Machine &m) {
    const int n = m.pc[0].cell->i, volume = m.pc[1].cell->i;
    m.pc += 2;
    if (SoundSlot *slot = soundForSetting(m, n, volume, 0, 100, kSoundVolumeInvalid)) {
        // Both the 0..100 value for queries and the engine's 0..255 value are kept; e.g. 50
        // becomes 127, and the next start uses it too.
        slot->volume = volume;
        slot->engineVolume = engineVolumeOf(volume);
        soundEngineOf(m)->setVolume(slot->channel, slot->engineVolume);
    }
}

// 3009 n, speed 100..100000 (Hz)
void setSoundSpeed(vm::Machine &m) {
    const int n = m.pc[0].cell->i, speed = m.pc[1].cell->i;
    m.pc += 2;
    if (SoundSlot *slot = soundForSetting(m, n, speed, 100, 100000, kSoundSpeedInvalid)) {
        // The rate is stored for every later start as well as applied to the current channel.
        slot->frequency = speed;
        soundEngineOf(m)->setFrequency(slot->channel, speed);
    }
}

// 3010 n, pan -10000..10000; only the playing channel hears it, a later play starts centred.
void setSoundPan(vm::Machine &m) {
    const int n = m.pc[0].cell->i, pan = m.pc[1].cell->i;
    m.pc += 2;
    if (SoundSlot *slot = soundForSetting(m, n, pan, -10000, 10000, kSoundPanInvalid)) {
        slot->pan = pan;
        // For example, pan 2000 reaches the engine as 178.
        soundEngineOf(m)->setPan(slot->channel, enginePanOf(pan));
    }
}

// 3021 destination, source
void cloneSound(vm::Machine &m) {
    const int to = m.pc[0].cell->i, from = m.pc[1].cell->i;
    m.pc += 2;
    // Both numbers are checked before the engine. After that come the same-number check, the
    // source's existence, and, once the destination is emptied, the source's sample.
    if (!inRange(to) || !inRange(from)) {
        vm::raise(m, kSoundNumberInvalid);
        return;
    }
    if (!soundEngineOf(m))
        return;
    if (to == from) {
        vm::raise(m, kSoundCloneSameNumber);
        return;
    }
    SoundState &state = soundStateOf(m);
    SoundSlot &source = state.slots[from];
    if (!source.exists) {
        vm::raise(m, kSoundCloneSourceMissing);
        return;
    }
    SoundSlot &destination = state.slots[to];
    // Emptied before the source's sample is checked, so a clone that fails there still leaves the
    // destination empty.
    deleteSound(m, destination);
    if (!source.sample) {
        vm::raise(m, kSoundCloneFailed);
        return;
    }
    // Beyond the sample handed to takeNewSample, only is3d and position are copied from the source
    // here.
    takeNewSample(destination, source.sample, false);
    destination.is3d = source.is3d;
    destination.position = source.position;
}

// 3029 file, n: a 16-bit mono wave file at the sound's own rate, put in place whole.
void saveSound(vm::Machine &m) {
    const std::string name = textOperand(m, 0);
    const int n = m.pc[1].cell->i;
    m.pc += 2;
    if (!inRange(n)) {
        vm::raise(m, kSoundNumberInvalid);
        return;
    }
    if (!soundEngineOf(m))
        return;
    const SoundSlot &slot = soundStateOf(m).slots[n];
    if (!slot.sample) {
        vm::raise(m, kSoundSaveFailed);
        return;
    }
    const engine::SampleData &data = slot.sample->data();
    // The name goes through the program-file mapping; an empty result is reported as having no
    // file name.
    const std::string path = platform::mapProgramPath(m.families.get<platform::ProgramFiles>(), name);
    std::string why;
    if (path.empty() || !platform::writeFileAtomically(path, engine::pcm16WavFile(data.pcm, 1, data.rate), &why)) {
        m.engineDetail = name + ": " + (path.empty() ? "no file name" : why);
        vm::raise(m, kSoundSaveFailed);
    }
}

// 3041 file / 3043 file, value / 3046: these sound sources are not available.
template <int Operands> void notAvailable(vm::Machine &m) {
    // The operands are skipped unread, and the error is raised even without an engine.
    m.pc += Operands;
    vm::raise(m, kSoundNotAvailable);
}

// 3042 file, n
void notAvailableIntoSlot(vm::Machine &m) {
    const int n = m.pc[1].cell->i;
    m.pc += 2;
    // Checked in this order, so a bad number or an occupied slot is reported before
    // unavailability; the engine is not consulted.
    if (!inRange(n))
        vm::raise(m, kSoundNumberInvalid);
    else if (soundStateOf(m).slots[n].exists)
        vm::raise(m, kSoundSlotInUse);
    else
        vm::raise(m, kSoundNotAvailable);
}

constexpr vm::CommandEntry kSoundCommands[] = {
    {3001, &loadSound, "load a sound from a wave file"},
    {3026, &loadPrioritySound, "load a sound that keeps its channel before others"},
    {3011, &load3dSound, "load a sound positioned in 3D"},
    {3002, &deleteSoundCommand, "delete a sound"},
    {3003, &playSound<1>, "play a sound once"},
    {3022, &playSound<2>, "play a sound once (the start position is not used)"},
    {3007, &loopSound<1>, "play a sound over and over"},
    {3023, &loopSound<2>, "loop a sound, noting its loop start"},
    {3024, &loopSound<3>, "loop a sound, noting its loop start and end"},
    {3025, &loopSound<4>, "loop a sound, noting its loop start and end"},
    {3004, &stopSound, "stop a sound"},
    {3005, &pauseSound<true>, "pause a sound"},
    {3006, &pauseSound<false>, "resume a paused sound"},
    {3008, &setSoundVolume, "set a sound's volume, 0 to 100"},
    {3009, &setSoundSpeed, "set a sound's playback rate in Hz"},
    {3010, &setSoundPan, "set a playing sound's pan, -10000 left to 10000 right"},
    {3021, &cloneSound, "make a sound that shares another's data"},
    {3029, &saveSound, "save a sound as a wave file"},
    {3041, &notAvailable<1>, "not available"},
    {3042, &notAvailableIntoSlot, "not available"},
    {3043, &notAvailable<2>, "not available"},
    {3046, &notAvailable<0>, "not available"},
};

} // namespace

// Truncates volume × 2.55, e.g. 50 gives 127 and 0 gives 0.
int engineVolumeOf(int volume) {
    return static_cast<int>(static_cast<float>(volume) * 2.55f);
}

int enginePanOf(int pan) {
    // Integer division truncates toward zero, and the result is then shifted onto 0..255 around
    // 128. For example, 0 gives 128, 2000 gives 50 and then 178, -5000 gives -125 and then 3, and
    // 10000 gives 250 and then 378, clamped to 255. Anything at or below -5120 gives 0.
    const int p = pan / 40;
    return p < -128 ? 0 : std::min(p + 128, 255);
}

// The shared gate for slot commands. It raises the number error first, then quietly returns
// nullptr without an engine, then raises kSoundMissing for an empty slot. A non-null result
// therefore also means soundEngineOf(m) is non-null, which callers rely on when they dereference
// it.
SoundSlot *soundForCommand(vm::Machine &m, int n) {
    if (!inRange(n)) {
        vm::raise(m, kSoundNumberInvalid);
        return nullptr;
    }
    if (!soundEngineOf(m))
        return nullptr;
    SoundSlot &slot = soundStateOf(m).slots[n];
    if (!slot.exists) {
        vm::raise(m, kSoundMissing);
        return nullptr;
    }
    return &slot;
}

void registerSoundCommands(vm::Machine &m) {
    vm::registerCommands(m, kSoundCommands);
}

} // namespace media
