#include "engine3d/picture_mirror.h"

#include <algorithm>
#include <cstring>

namespace engine3d {

void PictureMirror::buildTables(const display::PixelLayout &layout, int bytesPerPixel) {
    for (uint32_t c = 0; c < 256; ++c) {
        packRed_[c] = layout.pack(c << 16);
        packGreen_[c] = layout.pack(c << 8);
        packBlue_[c] = layout.pack(c);
    }
    unpack16_.clear();
    if (bytesPerPixel == 2) {
        unpack16_.resize(65536);
        for (uint32_t p = 0; p < 65536; ++p)
            unpack16_[p] = layout.unpack(p);
    }
}

uint32_t PictureMirror::unpack(uint32_t pixel) const {
    return bytesPerPixel_ == 2 ? unpack16_[pixel & 0xFFFF] : layout_.unpack(pixel);
}

PictureMirror::Band PictureMirror::prepare(const display::Surface &back) {
    const bool sameShape = valid_ && back.width == width_ && back.height == height_ && back.pitch == pitch_ &&
                           back.bytesPerPixel == bytesPerPixel_ && back.layout == layout_ &&
                           snapshot_.size() == back.pixels.size();
    if (!sameShape) {
        if (back.layout != layout_ || back.bytesPerPixel != bytesPerPixel_ || unpack16_.empty())
            buildTables(back.layout, back.bytesPerPixel);
        width_ = back.width;
        height_ = back.height;
        pitch_ = back.pitch;
        bytesPerPixel_ = back.bytesPerPixel;
        layout_ = back.layout;
        reference_.assign(size_t(width_) * size_t(height_), 0);
        snapshot_.clear();
        snapshot_.resize(back.pixels.size());
    }
    if (back.blank) {
        // A cleared screen (the common case under a 3D scene) needs no conversion row by row.
        std::fill(reference_.begin(), reference_.end(), 0u);
        std::fill(snapshot_.begin(), snapshot_.end(), uint8_t(0));
        valid_ = true;
        return {0, height_, true};
    }
    Band band{height_, 0};
    const size_t rowBytes = size_t(width_) * size_t(bytesPerPixel_);
    for (int y = 0; y < height_; ++y) {
        const uint8_t *now = back.pixels.data() + size_t(y) * size_t(pitch_);
        if (sameShape && std::memcmp(now, snapshot_.data() + size_t(y) * size_t(pitch_), rowBytes) == 0)
            continue;
        if (y < band.first)
            band.first = y;
        band.last = y + 1;
        std::memcpy(snapshot_.data() + size_t(y) * size_t(pitch_), now, size_t(pitch_));
        uint32_t *out = reference_.data() + size_t(y) * size_t(width_);
        for (int x = 0; x < width_; ++x) {
            const uint8_t *p = now + size_t(x) * size_t(bytesPerPixel_);
            uint32_t pixel = p[0] | (uint32_t(p[1]) << 8);
            if (bytesPerPixel_ >= 3)
                pixel |= uint32_t(p[2]) << 16;
            if (bytesPerPixel_ == 4)
                pixel |= uint32_t(p[3]) << 24;
            out[x] = unpack(pixel);
        }
    }
    if (band.first >= band.last)
        band = {0, 0};
    valid_ = true;
    return band;
}

void PictureMirror::finish(display::Surface &back, std::vector<uint32_t> &rendered) {
    if (!valid_ || back.width != width_ || back.height != height_ ||
        rendered.size() != size_t(width_) * size_t(height_))
        return;
    for (int y = 0; y < height_; ++y) {
        const uint32_t *from = rendered.data() + size_t(y) * size_t(width_);
        const uint32_t *was = reference_.data() + size_t(y) * size_t(width_);
        uint8_t *row = nullptr;
        for (int x = 0; x < width_; ++x) {
            // Untouched pixels read back exactly as they went up, so whole pairs are skipped at once.
            if ((x & 1) == 0 && x + 1 < width_ && std::memcmp(from + x, was + x, 8) == 0) {
                ++x;
                continue;
            }
            const uint32_t colour = from[x] & 0xFFFFFF;
            if (colour == (was[x] & 0xFFFFFF))
                continue;
            if (!row)
                row = back.row(y);
            const uint32_t packed =
                packRed_[(colour >> 16) & 0xFF] | packGreen_[(colour >> 8) & 0xFF] | packBlue_[colour & 0xFF];
            uint8_t *p = row + size_t(x) * size_t(bytesPerPixel_);
            p[0] = uint8_t(packed);
            p[1] = uint8_t(packed >> 8);
            if (bytesPerPixel_ >= 3)
                p[2] = uint8_t(packed >> 16);
            if (bytesPerPixel_ == 4)
                p[3] = uint8_t(packed >> 24);
        }
        if (row)
            std::memcpy(snapshot_.data() + size_t(y) * size_t(pitch_), row, size_t(pitch_));
    }
    reference_.swap(rendered);
}

} // namespace engine3d
