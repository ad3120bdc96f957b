/*
 * Keeps the music slots on the machine and turns loads, plays and volume changes into audio
 * streams and voices. A load reads or checks the piece and prepares a non-looping stream. A play
 * hands that stream, or a freshly opened one, to the machine's StreamPlayer and keeps the voice it
 * returns. The slot's flags change whether or not a player exists, so a program without sound gets
 * the same answers to its queries. Once per frame musicHousekeeping clears pieces whose voice has
 * ended, and musicActivation pauses, and later resumes, only what deactivation itself paused.
 */
#include "media/music/music_slots.h"

#include <algorithm>
#include <cctype>

#include "media/music/decoded_audio_stream.h"
#include "media/music/midi_header.h"
#include "media/music/module_stream.h"
#include "platform/files.h"
#include "vm/machine.h"

namespace media {

namespace {

// Lower-cases the last `count` characters; callers only pass names longer than `count`, so substr
// never starts past the end.
std::string lowerTail(const std::string &name, size_t count) {
    std::string tail = name.substr(name.size() - count);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail;
}

// A fresh stream for the slot's piece.
std::unique_ptr<AudioStream> openStream(const MusicState &s, const MusicSlot &slot, bool looping) {
    // Every play other than a first non-looping one opens its stream here. None, and a CD track
    // with no disc open, give nullptr, which playMusic treats as silence with the flags still set.
    switch (slot.kind) {
    case MusicKind::Module:
        return ModuleStream::open(slot.bytes, looping, nullptr);
    case MusicKind::Midi:
        return MidiStream::open(slot.bytes, s.soundFont, looping, nullptr);
    case MusicKind::Decoded:
        return DecodedAudioStream::open(slot.path, looping, nullptr);
    case MusicKind::CdTrack:
        return s.disc ? s.disc->playTrack(slot.cdTrack, looping) : nullptr;
    case MusicKind::None:
        break;
    }
    return nullptr;
}

bool hasVolume(const MusicSlot &slot) {
    return slot.kind != MusicKind::Decoded;
}

// Modules, MIDI and CD tracks scale by volume / 255, e.g. 128 gives about 0.502; decoded files
// always play at full gain.
float gainOf(const MusicSlot &slot) {
    return hasVolume(slot) ? float(slot.volume) / 255.0f : 1.0f;
}

} // namespace

// Created on first use, so any caller may reach the state before the family has done anything
// else.
MusicState &musicStateOf(vm::Machine &m) {
    if (MusicState *s = m.families.get<MusicState>())
        return *s;
    return m.families.put(std::make_unique<MusicState>());
}

bool playedAsModule(const std::string &name) {
    // A name shorter than five characters always selects the module path, since its three-letter
    // tail is taken as "mid". For example "a.xm" (four characters) and "song.it" return true,
    // while "song.ogg" returns false.
    const std::string three = name.size() < 5 ? "mid" : lowerTail(name, 3);
    const std::string two = name.size() < 4 ? "mi" : lowerTail(name, 2);
    for (const char *e : {"mid", "rmi", "mod", "s3m", "sgt"})
        if (three == e)
            return true;
    return two == "xm" || two == "it";
}

bool loadMusicFile(MusicState &s, int n, const std::string &name, std::string *why) {
    MusicSlot &slot = s.slots[size_t(n)];
    // Emptied before anything is read, so every failure below leaves the slot empty instead of
    // holding the previous piece.
    deleteMusic(slot);
    const std::string path = s.resolveMedia ? s.resolveMedia(name) : name;
    // Built apart and moved into the slot only at the end, once its stream has opened.
    MusicSlot loaded;
    if (playedAsModule(name)) {
        std::string contents;
        if (platform::readBoundedFile(path, contents, kMaxMusicFileBytes, why) != platform::ReadOutcome::Read)
            return false;
        loaded.bytes.assign(contents.begin(), contents.end());
        // A MIDI file is recognised by its header whatever its name; the synthesiser would take
        // any bytes and play silence.
        if (standardMidiFile(loaded.bytes)) {
            loaded.kind = MusicKind::Midi;
            loaded.prepared = MidiStream::open(loaded.bytes, s.soundFont, false, why);
        } else {
            loaded.kind = MusicKind::Module;
            loaded.prepared = ModuleStream::open(loaded.bytes, false, why);
        }
    } else {
        loaded.kind = MusicKind::Decoded;
        loaded.path = path;
        loaded.prepared = DecodedAudioStream::open(path, false, why);
    }
    // A file that cannot be opened for playback fails here, with `why` set by the open.
    if (!loaded.prepared)
        return false;
    loaded.loaded = true;
    slot = std::move(loaded);
    return true;
}

bool loadCdTrack(MusicState &s, int n, int track) {
    MusicSlot &slot = s.slots[size_t(n)];
    // The disc is opened on the first CD load and then kept in the state for later loads and
    // plays.
    if (!s.disc)
        s.disc = CdDisc::open(s.cdSource);
    if (!s.disc || s.disc->trackCount() == 0) {
        s.disc.reset(); // looked for again next time: a disc may be inserted meanwhile
        slot.cdTrack = -1;
        return false;
    }
    // Only a usable disc replaces the slot's previous piece; the track number itself is not
    // checked against trackCount.
    deleteMusic(slot);
    slot.kind = MusicKind::CdTrack;
    slot.cdTrack = track;
    slot.loaded = true;
    return true;
}

void playMusic(vm::Machine &m, MusicSlot &slot, bool looping) {
    // The previous voice is released before a new one is made, so a slot holds one voice at a
    // time.
    slot.voice.reset();
    if (StreamPlayer *player = m.families.get<StreamPlayer>()) {
        // The stream the load made plays once; a loop, or any later play, needs its own.
        std::unique_ptr<AudioStream> stream =
            !looping && slot.prepared ? std::move(slot.prepared) : openStream(musicStateOf(m), slot, looping);
        // Cleared whichever branch ran, so from here on every play of this slot opens its own
        // stream.
        slot.prepared.reset();
        if (stream)
            slot.voice = player->play(std::shared_ptr<AudioStream>(std::move(stream)), gainOf(slot));
    }
    // Set even with no StreamPlayer or no stream, so the queries answer as if the piece were
    // playing.
    slot.playing = true;
    slot.paused = false;
    slot.looping = looping;
}

void stopMusic(MusicSlot &slot) {
    slot.voice.reset();
    slot.playing = false;
    slot.looping = false;
}

void deleteMusic(MusicSlot &slot) {
    slot = MusicSlot();
}

void setMusicVolume(MusicSlot &slot, int volume) {
    if (!hasVolume(slot))
        return;
    // For example 300 becomes 255 and -5 becomes 0; decoded files have already returned above and
    // keep full gain.
    slot.volume = std::clamp(volume, 0, 255);
    if (slot.voice)
        slot.voice->setGain(gainOf(slot));
}

void pauseMusic(MusicSlot &slot) {
    // A second pause does nothing.
    if (slot.paused)
        return;
    if (slot.voice)
        slot.voice->pause();
    slot.paused = true;
}

void resumeMusic(MusicSlot &slot) {
    if (slot.voice)
        slot.voice->resume();
    slot.paused = false;
}

void musicHousekeeping(MusicState &s) {
    for (MusicSlot &slot : s.slots)
        if (slot.playing && slot.voice && !slot.voice->playing()) {
            slot.voice.reset();
            slot.playing = false;
            slot.looping = false;
        }
}

void musicActivation(MusicState &s, bool active) {
    for (MusicSlot &slot : s.slots) {
        // Only pieces that were sounding are paused and marked. Ones the program paused itself
        // stay unmarked, so reactivation leaves them paused.
        if (!active && slot.loaded && slot.playing && !slot.paused) {
            pauseMusic(slot);
            slot.pausedByDeactivation = true;
        } else if (active && slot.pausedByDeactivation) {
            resumeMusic(slot);
            slot.pausedByDeactivation = false;
        }
    }
}

} // namespace media
