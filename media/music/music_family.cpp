// The music commands and functions, and the music's part in the host's run: a finished piece stops
// counting as playing, deactivating the window pauses what plays, and every run starts with empty
// slots.
#include "media/media_families.h"
#include "media/music/music_slots.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace media {
namespace {

constexpr int kBadNumber = 3501;
constexpr int kLoadFailed = 3502; // also: volume of a slot with nothing loaded
constexpr int kNoMusic = 3504;
constexpr int kNotPlaying = 3507;

// The slot of operand k when its number is 1 to 32 and (when `mustExist`) it holds music; raises
// the error and returns nullptr otherwise.
MusicSlot *slotOperand(vm::Machine &m, int k, int missingError = kNoMusic) {
    const int32_t n = m.pc[k].cell->i;
    if (n < 1 || n > kMusicSlots) {
        vm::raise(m, kBadNumber);
        return nullptr;
    }
    MusicSlot &slot = musicStateOf(m).slots[size_t(n)];
    if (missingError && !slot.loaded) {
        vm::raise(m, missingError);
        return nullptr;
    }
    return &slot;
}

// 3501 file, n
void loadMusic(vm::Machine &m) {
    const std::string name = vm::text(*m.pc[0].cell);
    const int32_t n = m.pc[1].cell->i;
    if (!slotOperand(m, 1, 0)) {
        m.pc += 2;
        return;
    }
    m.pc += 2;
    std::string why;
    if (!loadMusicFile(musicStateOf(m), n, name, &why)) {
        m.engineDetail = why;
        vm::raise(m, kLoadFailed);
    }
}

// 3601 track, n
void loadCdMusic(vm::Machine &m) {
    const int32_t track = m.pc[0].cell->i, n = m.pc[1].cell->i;
    const bool valid = slotOperand(m, 1, 0) != nullptr;
    m.pc += 2;
    if (valid && !loadCdTrack(musicStateOf(m), n, track)) {
        m.engineDetail = "no audio CD is available";
        vm::raise(m, kLoadFailed);
    }
}

// Commands of one slot operand that act on loaded music.
template <void (*Act)(vm::Machine &, MusicSlot &)> void onMusic(vm::Machine &m) {
    MusicSlot *slot = slotOperand(m, 0);
    m.pc += 1;
    if (slot)
        Act(m, *slot);
}

void deleteAct(vm::Machine &, MusicSlot &slot) {
    deleteMusic(slot);
}
void playAct(vm::Machine &m, MusicSlot &slot) {
    playMusic(m, slot, false);
}
void loopAct(vm::Machine &m, MusicSlot &slot) {
    playMusic(m, slot, true);
}
void stopAct(vm::Machine &, MusicSlot &slot) {
    stopMusic(slot);
}
void pauseAct(vm::Machine &m, MusicSlot &slot) {
    if (!slot.playing) {
        vm::raise(m, kNotPlaying);
        return;
    }
    pauseMusic(slot);
}
void resumeAct(vm::Machine &, MusicSlot &slot) {
    resumeMusic(slot);
}

// 3508 n, percent (trunc(percent x 2.55)); 3509 n, engine volume as given.
template <bool Percent> void setVolume(vm::Machine &m) {
    MusicSlot *slot = slotOperand(m, 0, kLoadFailed);
    const int32_t value = m.pc[1].cell->i;
    m.pc += 2;
    if (slot)
        setMusicVolume(*slot, Percent ? int(double(value) * 2.55) : value);
}

// 3551 result, n: needs only a valid number.
void musicExists(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    MusicSlot *slot = slotOperand(m, 1, 0);
    m.pc += 2;
    result.i = slot && slot->loaded ? 1 : 0;
}

template <bool MusicSlot::*Flag> void musicFlag(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    MusicSlot *slot = slotOperand(m, 1);
    m.pc += 2;
    result.i = slot && slot->*Flag ? 1 : 0;
}

constexpr vm::CommandEntry kMusicCommands[] = {
    {3501, &loadMusic, "load a module, MIDI or audio file as music"},
    {3601, &loadCdMusic, "load a CD track as music"},
    {3502, &onMusic<&deleteAct>, "delete a music"},
    {3503, &onMusic<&playAct>, "play a music once"},
    {3507, &onMusic<&loopAct>, "play a music over and over"},
    {3504, &onMusic<&stopAct>, "stop a music"},
    {3505, &onMusic<&pauseAct>, "pause a playing music"},
    {3506, &onMusic<&resumeAct>, "resume a paused music"},
    {3508, &setVolume<true>, "set a module's or CD track's volume in percent"},
    {3509, &setVolume<false>, "set a module's or CD track's volume from 0 to 255"},
    {3551, &musicExists, "1 when the music exists"},
    {3552, &musicFlag<&MusicSlot::playing>, "1 while the music plays"},
    {3553, &musicFlag<&MusicSlot::paused>, "1 while the music is paused"},
    {3554, &musicFlag<&MusicSlot::looping>, "1 while the music loops"},
};

void releaseAll(vm::Machine &m) {
    if (MusicState *s = m.families.get<MusicState>())
        for (MusicSlot &slot : s->slots)
            deleteMusic(slot);
}

} // namespace

void installMusic(vm::FamilyHost &host) {
    vm::Machine &machine = host.machine();
    vm::registerCommands(machine, kMusicCommands);
    musicStateOf(machine).resolveMedia = [&host](const std::string &name) { return host.mediaPath(name); };
    machine.runStartHooks.push_back([](vm::Machine &m) { releaseAll(m); });
    host.hooks().frameEnd.push_back([](vm::FamilyHost &h) { musicHousekeeping(musicStateOf(h.machine())); });
    host.hooks().activation.push_back(
        [](vm::FamilyHost &h, bool active) { musicActivation(musicStateOf(h.machine()), active); });
    host.hooks().releaseProgramResources.push_back([](vm::FamilyHost &h) { releaseAll(h.machine()); });
}

} // namespace media
