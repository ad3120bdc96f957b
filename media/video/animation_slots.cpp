/*
 * Carries each animation slot through load, play, pause, resume, stop and delete, and moves the
 * slots on for every frame. Loading opens a decoder only to prove the first frame decodes and to
 * learn the frame size, then lets it go, so a loaded slot has `streamOpen` set but no `playback`.
 * Starting opens a fresh decoder and sound voice and sets the clock to zero. `updateAnimations`,
 * run once per frame, adds the host time that has passed to `clockMillis` and paints the frame at
 * that position onto the target surface. The state lives in the machine's family store and is
 * created on first use by `animationStateOf`.
 */
#include "media/video/animation_slots.h"

#include <algorithm>
#include <climits>

#include "display/surface.h"
#include "media/music/decoded_audio_stream.h"
#include "vm/machine.h"

namespace media {

namespace {

// Sound is optional: with no StreamPlayer family or no sound track the video plays silent. The old
// voice is dropped first, so an earlier sound never runs on under a new play.
void startSound(vm::Machine &m, AnimationSlot &slot, bool looping) {
    slot.voice.reset();
    StreamPlayer *player = m.families.get<StreamPlayer>();
    if (!player || !slot.playback || !slot.playback->hasSound())
        return;
    if (auto sound = DecodedAudioStream::open(slot.path, looping, nullptr))
        slot.voice = player->play(std::shared_ptr<AudioStream>(std::move(sound)), 1.0f);
}

// Leaves the slot loaded with its stream closed.
void closeStream(AnimationSlot &slot) {
    slot.voice.reset();
    slot.playback.reset();
    slot.streamOpen = false;
    slot.sample = false;
}

} // namespace

AnimationState &animationStateOf(vm::Machine &m) {
    if (AnimationState *s = m.families.get<AnimationState>())
        return *s;
    return m.families.put(std::make_unique<AnimationState>());
}

// Example: requested {10, 20, 0, 0} with a 320 by 240 frame gives {10, 20, 330, 260}; a left of
// INT32_MAX - 5 with width 320 gives a right of INT32_MAX.
AnimationRect destinationFor(const AnimationRect &requested, int frameWidth, int frameHeight) {
    if (requested.right != 0 || requested.bottom != 0)
        return requested;
    // Corners past the 32-bit range stop at its end.
    auto corner = [](int from, int size) { return int(std::min<int64_t>(int64_t(from) + size, INT32_MAX)); };
    return {requested.left, requested.top, corner(requested.left, frameWidth), corner(requested.top, frameHeight)};
}

bool loadAnimation(AnimationState &s, int n, const std::string &name, std::string *why) {
    AnimationSlot &slot = s.slots[size_t(n)];
    // Clearing the slot first means a failed load leaves it empty, not holding the previous
    // animation.
    deleteAnimation(slot);
    const std::string path = s.resolveMedia ? s.resolveMedia(name) : name;
    // Opened once to learn that it decodes and how large its frames are, then let go until played.
    auto playback = VideoPlayback::open(path, why);
    if (!playback)
        return false;
    // Decoding frame 0 is the test that the file really plays; opening it alone is not enough.
    if (!playback->frameAt(0)) {
        if (why)
            *why = "the file holds no frame that decodes";
        return false;
    }
    slot.loaded = true;
    slot.path = path;
    // The local decoder is destroyed on return, so the slot now has an open stream but no
    // `playback`; `resumeAnimation` treats that as "start from the beginning".
    slot.streamOpen = true;
    slot.frameWidth = playback->width();
    slot.frameHeight = playback->height();
    slot.destination = destinationFor(slot.requested, slot.frameWidth, slot.frameHeight);
    return true;
}

bool startAnimation(vm::Machine &m, AnimationSlot &slot, bool looping) {
    closeStream(slot);
    slot.playback = VideoPlayback::open(slot.path, nullptr);
    if (!slot.playback)
        return false;
    slot.frameWidth = slot.playback->width();
    slot.frameHeight = slot.playback->height();
    slot.destination = destinationFor(slot.requested, slot.frameWidth, slot.frameHeight);
    slot.streamOpen = true;
    slot.sample = true;
    // The position starts at zero and is counted from the host clock at this moment.
    slot.clockMillis = 0;
    slot.lastTick = vm::nowMillis(m);
    slot.playing = true;
    slot.paused = false;
    slot.looping = looping;
    startSound(m, slot, looping);
    return true;
}

void stopAnimation(AnimationSlot &slot) {
    closeStream(slot);
    slot.playing = false;
    slot.looping = false;
    slot.paused = false;
}

void pauseAnimation(AnimationSlot &slot) {
    slot.sample = false;
    slot.paused = true;
    if (slot.voice)
        slot.voice->pause();
}

bool resumeAnimation(vm::Machine &m, AnimationSlot &slot) {
    if (!slot.playback) { // a stream no play has started yet starts at its beginning
        slot.playback = VideoPlayback::open(slot.path, nullptr);
        if (!slot.playback)
            return false;
        slot.clockMillis = 0;
        startSound(m, slot, slot.looping);
    }
    slot.sample = true;
    slot.paused = false;
    slot.lastTick = vm::nowMillis(m);
    if (slot.voice)
        slot.voice->resume();
    return true;
}

void deleteAnimation(AnimationSlot &slot) {
    slot = AnimationSlot();
}

void updateAnimations(vm::Machine &m, AnimationState &s,
                      const std::function<display::Surface *(int bitmap, uint32_t stamp)> &targetOf) {
    const uint32_t now = vm::nowMillis(m);
    for (AnimationSlot &slot : s.slots) {
        if (!slot.loaded || !slot.sample || !slot.playback)
            continue;
        // Unsigned subtraction survives the 32-bit host clock wrapping: lastTick 4294967290 and
        // now 6 give 12 ms.
        slot.clockMillis += int64_t(uint32_t(now - slot.lastTick));
        slot.lastTick = now;
        const VideoFrame *frame = slot.playback->frameAt(slot.clockMillis);
        // A looping stream is reopened rather than rewound, and its first frame replaces the one
        // just fetched.
        if (slot.playback->finishedAt(slot.clockMillis)) {
            if (!slot.looping) {
                // A finished single play keeps the slot loaded but closes the stream, so a later
                // stop raises 2008 and a resume fails.
                closeStream(slot);
                slot.playing = false;
                continue;
            }
            // From the beginning again; the sound loops by itself.
            auto again = VideoPlayback::open(slot.path, nullptr);
            if (!again) {
                stopAnimation(slot);
                continue;
            }
            slot.playback = std::move(again);
            slot.clockMillis = 0;
            frame = slot.playback->frameAt(0);
        }
        if (!frame)
            continue;
        // A vanished target skips only the painting; the clock has already moved on, so the video
        // keeps its place in time.
        if (display::Surface *target = targetOf(slot.targetBitmap, slot.targetStamp))
            slot.painter.paint(*frame, slot.destination, *target);
    }
}

} // namespace media
