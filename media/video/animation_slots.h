// The animation slots (1 to 32): videos decoded on worker threads and copied, every frame, into
// the back buffer or a bitmap at a rectangle, with their sound through the audio engine.
//
// Each slot follows the life of a multimedia stream: loading opens the stream (`streamOpen`), a
// play makes a frame sample (`sample`) that the frame cycle presents, pausing drops the sample but
// keeps the stream and its position, stopping closes the stream. Time runs on the host's clock
// (the virtual clock in a headless run), so the frames shown depend on the clock alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/audio_stream.h"
#include "media/video/frame_painter.h"
#include "media/video/video_playback.h"

namespace vm {
struct Machine;
}

namespace display {
struct Surface;
}

namespace media {

inline constexpr int kAnimationSlots = 32;

struct AnimationSlot {
    bool loaded = false, playing = false, paused = false, looping = false;
    std::string path;
    bool streamOpen = false;
    bool sample = false;
    std::unique_ptr<VideoPlayback> playback; // the decoder, while the stream plays or is paused
    std::unique_ptr<StreamVoice> voice;
    int targetBitmap = 0; // 0: the back buffer
    uint32_t targetStamp = 0;
    AnimationRect requested, destination;
    int frameWidth = 0, frameHeight = 0;
    FramePainter painter;
    int64_t clockMillis = 0; // the stream's position
    uint32_t lastTick = 0;   // the host clock when the position was last advanced
};

struct AnimationState {
    std::array<AnimationSlot, kAnimationSlots + 1> slots; // 0 unused
    std::function<std::string(const std::string &)> resolveMedia;
};

AnimationState &animationStateOf(vm::Machine &m);

// False with `why` set when the file has no video the libraries decode (the slot is left empty).
bool loadAnimation(AnimationState &s, int n, const std::string &name, std::string *why);
// Starts the stream from its beginning into the target; false when it cannot be opened again.
bool startAnimation(vm::Machine &m, AnimationSlot &slot, bool looping);
void stopAnimation(AnimationSlot &slot);
void pauseAnimation(AnimationSlot &slot);
bool resumeAnimation(vm::Machine &m, AnimationSlot &slot);
void deleteAnimation(AnimationSlot &slot);
// The destination for the frame size: the requested rectangle, or the frame's size at its corner
// when it gives no right or bottom.
AnimationRect destinationFor(const AnimationRect &requested, int frameWidth, int frameHeight);

// The frame cycle's step: moves every playing stream on to the host clock and presents its frame.
// `targetOf` gives the surface of a bitmap number with its stamp (nullptr when it has gone).
void updateAnimations(vm::Machine &m, AnimationState &s,
                      const std::function<display::Surface *(int bitmap, uint32_t stamp)> &targetOf);

} // namespace media
