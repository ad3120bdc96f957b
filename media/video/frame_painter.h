// Copies video frames into a surface at a rectangle, clipped and scaled by nearest pixel. A frame is
// packed into the surface's pixel layout once, when it first shows, so a frame that stays on screen
// for several host frames (or is stretched over many pixels) costs a copy per pixel, not a packing.
#pragma once

#include <cstdint>
#include <vector>

#include "display/surface.h"
#include "media/video/video_decoder.h"

namespace media {

struct AnimationRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class FramePainter {
  public:
    // Copies `frame` so that it fills `destination` (scaled when the sizes differ), leaving out what
    // falls outside `target`; each clipped side moves the source by the same proportion.
    void paint(const VideoFrame &frame, const AnimationRect &destination, display::Surface &target);

  private:
    void pack(const VideoFrame &frame, const display::Surface &target);

    // What `packed_` holds: the frame (by address and time) in a layout of `bytes_` per pixel.
    const VideoFrame *packedFrame_ = nullptr;
    int64_t packedMillis_ = -1;
    display::PixelLayout packedLayout_;
    int bytes_ = 0;
    std::vector<uint8_t> packed_;
    std::vector<int> columns_;
};

} // namespace media
