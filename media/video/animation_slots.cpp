#include "media/video/animation_slots.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "display/surface.h"
#include "media/music/decoded_audio_stream.h"
#include "vm/machine.h"

namespace media {

namespace {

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

// One pixel row from the frame into the target's layout, 1:1 or through a column map.
void copyRow(const uint32_t *from, const int *columns, int count, display::Surface &target, int x, int y) {
    uint8_t *to = target.row(y) + size_t(x) * size_t(target.bytesPerPixel);
    if (target.bytesPerPixel == 4 && target.layout == display::PixelLayout::forDepth(32)) {
        auto *out = reinterpret_cast<uint32_t *>(to);
        if (!columns) {
            std::memcpy(out, from, size_t(count) * 4);
            return;
        }
        for (int k = 0; k < count; ++k)
            out[k] = from[columns[k]];
        return;
    }
    for (int k = 0; k < count; ++k) {
        const uint32_t packed = target.layout.pack(from[columns ? columns[k] : k]);
        for (int b = 0; b < target.bytesPerPixel; ++b)
            to[size_t(k) * size_t(target.bytesPerPixel) + size_t(b)] = uint8_t(packed >> (8 * b));
    }
}

} // namespace

AnimationState &animationStateOf(vm::Machine &m) {
    if (AnimationState *s = m.families.get<AnimationState>())
        return *s;
    return m.families.put(std::make_unique<AnimationState>());
}

AnimationRect destinationFor(const AnimationRect &requested, int frameWidth, int frameHeight) {
    if (requested.right != 0 || requested.bottom != 0)
        return requested;
    // Corners past the 32-bit range stop at its end.
    auto corner = [](int from, int size) { return int(std::min<int64_t>(int64_t(from) + size, INT32_MAX)); };
    return {requested.left, requested.top, corner(requested.left, frameWidth), corner(requested.top, frameHeight)};
}

bool loadAnimation(AnimationState &s, int n, const std::string &name, std::string *why) {
    AnimationSlot &slot = s.slots[size_t(n)];
    deleteAnimation(slot);
    const std::string path = s.resolveMedia ? s.resolveMedia(name) : name;
    // Opened once to learn that it decodes and how large its frames are, then let go until played.
    auto playback = VideoPlayback::open(path, why);
    if (!playback)
        return false;
    if (!playback->frameAt(0)) {
        if (why)
            *why = "the file holds no frame that decodes";
        return false;
    }
    slot.loaded = true;
    slot.path = path;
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

void presentFrame(const VideoFrame &frame, const AnimationRect &destination, display::Surface &target) {
    // In 64 bits: a program may give any 32-bit corners.
    const int64_t width = int64_t(destination.right) - destination.left;
    const int64_t height = int64_t(destination.bottom) - destination.top;
    if (width <= 0 || height <= 0 || frame.width <= 0 || frame.height <= 0 || target.empty())
        return;
    const int left = std::max(destination.left, 0), right = std::min(destination.right, target.width);
    const int top = std::max(destination.top, 0), bottom = std::min(destination.bottom, target.height);
    if (left >= right || top >= bottom)
        return;
    // Each target pixel takes the frame pixel its position maps to, so a clipped side moves the
    // source by the same proportion as the destination.
    const bool stretched = width != frame.width || height != frame.height;
    std::vector<int> columns;
    if (stretched) {
        columns.resize(size_t(right - left));
        for (int x = left; x < right; ++x)
            columns[size_t(x - left)] = int((int64_t(x) - destination.left) * frame.width / width);
    }
    for (int y = top; y < bottom; ++y) {
        const int sourceY = int((int64_t(y) - destination.top) * frame.height / height);
        const uint32_t *sourceRow = frame.pixels.data() + size_t(sourceY) * size_t(frame.width);
        if (stretched)
            copyRow(sourceRow, columns.data(), right - left, target, left, y);
        else
            copyRow(sourceRow + (left - destination.left), nullptr, right - left, target, left, y);
    }
}

void updateAnimations(vm::Machine &m, AnimationState &s,
                      const std::function<display::Surface *(int bitmap, uint32_t stamp)> &targetOf) {
    const uint32_t now = vm::nowMillis(m);
    for (AnimationSlot &slot : s.slots) {
        if (!slot.loaded || !slot.sample || !slot.playback)
            continue;
        slot.clockMillis += int64_t(uint32_t(now - slot.lastTick));
        slot.lastTick = now;
        const VideoFrame *frame = slot.playback->frameAt(slot.clockMillis);
        if (slot.playback->finishedAt(slot.clockMillis)) {
            if (!slot.looping) {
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
        if (display::Surface *target = targetOf(slot.targetBitmap, slot.targetStamp))
            presentFrame(*frame, slot.destination, *target);
    }
}

} // namespace media
