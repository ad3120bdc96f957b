/*
 * Paints a decoded frame into a surface. pack converts the frame's 0x00RRGGBB pixels into the
 * surface's layout and byte width, and caches the result by frame address, time and layout. paint
 * clips the destination to the surface, maps each target column and row to a source one by integer
 * proportion, and copies the packed bytes. paint calls pack before it copies any row, because the
 * row copies read packed_ directly. columns_ is reused from call to call, so its memory is kept.
 */
#include "media/video/frame_painter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace media {

namespace {

// The packing of one channel for every 8-bit value: a table instead of three divisions a pixel.
std::array<uint32_t, 256> channelTable(const display::PixelLayout &layout, int channelShift) {
    // Entry v is the layout's packing of v moved into its channel's place: with shift 8, green
    // 0x80 becomes pack(0x8000).
    std::array<uint32_t, 256> table{};
    for (uint32_t v = 0; v < 256; ++v)
        table[v] = layout.pack(v << channelShift);
    return table;
}

} // namespace

void FramePainter::pack(const VideoFrame &frame, const display::Surface &target) {
    // Nothing to redo when the same frame, time, layout and byte width are packed already. A frame
    // object refilled with a new picture keeps its address, so its time is what tells the two
    // apart.
    if (packedFrame_ == &frame && packedMillis_ == frame.millis && packedLayout_ == target.layout &&
        bytes_ == target.bytesPerPixel && packed_.size() == frame.pixels.size() * size_t(bytes_))
        return;
    packedFrame_ = &frame;
    packedMillis_ = frame.millis;
    packedLayout_ = target.layout;
    bytes_ = target.bytesPerPixel;
    packed_.resize(frame.pixels.size() * size_t(bytes_));
    const auto red = channelTable(target.layout, 16), green = channelTable(target.layout, 8),
               blue = channelTable(target.layout, 0);
    uint8_t *out = packed_.data();
    for (uint32_t rgb : frame.pixels) {
        // One lookup per channel, combined with OR.
        const uint32_t value = red[(rgb >> 16) & 0xFF] | green[(rgb >> 8) & 0xFF] | blue[rgb & 0xFF];
        // Written low byte first, bytes_ bytes of each value.
        for (int b = 0; b < bytes_; ++b)
            *out++ = uint8_t(value >> (8 * b));
    }
}

void FramePainter::paint(const VideoFrame &frame, const AnimationRect &destination, display::Surface &target) {
    // In 64 bits: a program may give any 32-bit corners.
    const int64_t width = int64_t(destination.right) - destination.left;
    const int64_t height = int64_t(destination.bottom) - destination.top;
    if (width <= 0 || height <= 0 || frame.width <= 0 || frame.height <= 0 || target.empty() ||
        frame.pixels.size() != size_t(frame.width) * size_t(frame.height))
        return;
    // Clipped to the surface; the source mapping below still uses the unclipped destination, so a
    // clipped side drops the matching share of the frame.
    const int left = std::max(destination.left, 0), right = std::min(destination.right, target.width);
    const int top = std::max(destination.top, 0), bottom = std::min(destination.bottom, target.height);
    if (left >= right || top >= bottom)
        return;
    pack(frame, target);
    const size_t bytes = size_t(bytes_), count = size_t(right - left);
    const size_t sourcePitch = size_t(frame.width) * bytes;
    // Each target pixel takes the frame pixel its position maps to.
    columns_.resize(count);
    // With equal widths the column map is a plain offset, so a row is one contiguous copy:
    // destination.left -10 at width 100 starts at source column 10.
    const bool columnsInOrder = width == frame.width;
    for (int x = left; x < right; ++x)
        columns_[size_t(x - left)] = int((int64_t(x) - destination.left) * frame.width / width);
    int previousSourceY = -1;
    const uint8_t *previousRow = nullptr;
    for (int y = top; y < bottom; ++y) {
        // When the frame is stretched taller, consecutive target rows map to the same source row.
        const int sourceY = int((int64_t(y) - destination.top) * frame.height / height);
        uint8_t *to = target.row(y) + size_t(left) * bytes;
        // The row just written already holds this source row's pixels, so it is copied rather than
        // mapped column by column again.
        if (sourceY == previousSourceY) { // a stretched row again
            std::memcpy(to, previousRow, count * bytes);
            continue;
        }
        const uint8_t *from = packed_.data() + size_t(sourceY) * sourcePitch;
        if (columnsInOrder) {
            std::memcpy(to, from + size_t(columns_[0]) * bytes, count * bytes);
        } else if (bytes == 2) {
            for (size_t k = 0; k < count; ++k)
                std::memcpy(to + k * 2, from + size_t(columns_[k]) * 2, 2);
        } else if (bytes == 4) {
            for (size_t k = 0; k < count; ++k)
                std::memcpy(to + k * 4, from + size_t(columns_[k]) * 4, 4);
        } else {
            for (size_t k = 0; k < count; ++k)
                std::memcpy(to + k * bytes, from + size_t(columns_[k]) * bytes, bytes);
        }
        previousSourceY = sourceY;
        previousRow = to;
    }
}

} // namespace media
