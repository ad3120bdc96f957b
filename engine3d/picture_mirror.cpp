/*
 * Keeps a 0x00RRGGBB copy of the back buffer for the 3D device and writes back only the pixels a
 * render changed. prepare() compares the back buffer with a byte snapshot row by row and converts
 * only the rows that differ into the reference, reporting them as a band; alternatively, it
 * reports the whole picture black. finish() packs each rendered pixel that differs from the
 * reference into the back buffer, refreshes the snapshot and adopts the rendering as the new
 * reference. Each frame needs prepare before finish, because finish depends on the shape, valid_
 * and blankStart_ that prepare recorded.
 */
#include "engine3d/picture_mirror.h"

#include <algorithm>
#include <cstring>

namespace engine3d {

void PictureMirror::buildTables(const display::PixelLayout &layout, int bytesPerPixel) {
    // Each table holds the packed bits of one channel at intensity c with the other channels zero.
    // finish packs a colour as the OR of three lookups.
    for (uint32_t c = 0; c < 256; ++c) {
        packRed_[c] = layout.pack(c << 16);
        packGreen_[c] = layout.pack(c << 8);
        packBlue_[c] = layout.pack(c);
    }
    unpack16_.clear();
    // Only 2-byte pixels get the full 65536-entry unpack table. Every other depth calls
    // layout.unpack per pixel.
    if (bytesPerPixel == 2) {
        unpack16_.resize(65536);
        for (uint32_t p = 0; p < 65536; ++p)
            unpack16_[p] = layout.unpack(p);
    }
}

uint32_t PictureMirror::unpack(uint32_t pixel) const {
    // Masking with 0xFFFF keeps the index inside the 65536-entry table.
    return bytesPerPixel_ == 2 ? unpack16_[pixel & 0xFFFF] : layout_.unpack(pixel);
}

PictureMirror::Band PictureMirror::prepare(const display::Surface &back) {
    // Rows can be compared with the snapshot only when a previous prepare succeeded and the size,
    // pitch, depth, layout and snapshot length all still match.
    const bool sameShape = valid_ && back.width == width_ && back.height == height_ && back.pitch == pitch_ &&
                           back.bytesPerPixel == bytesPerPixel_ && back.layout == layout_ &&
                           snapshot_.size() == back.pixels.size();
    if (!sameShape) {
        // unpack16_ is also empty for depths other than 2 bytes, so those depths rebuild the
        // channel tables on every shape change.
        if (back.layout != layout_ || back.bytesPerPixel != bytesPerPixel_ || unpack16_.empty())
            buildTables(back.layout, back.bytesPerPixel);
        width_ = back.width;
        height_ = back.height;
        pitch_ = back.pitch;
        bytesPerPixel_ = back.bytesPerPixel;
        layout_ = back.layout;
        // The reference is zeroed and the snapshot refilled with zeros. Because sameShape is
        // false, the loop below converts every row regardless of content.
        reference_.assign(size_t(width_) * size_t(height_), 0);
        snapshot_.clear();
        snapshot_.resize(back.pixels.size());
    }
    // A cleared screen (the common case under a 3D scene) needs no conversion row by row: the
    // device clears its picture, and finish() compares with black instead of the reference. A
    // screen cleared by drawing is black as well without being marked so: the scan stops at the
    // first row that is not.
    bool black = back.blank;
    if (!black) {
        // The scan covers width × bytes-per-pixel bytes per row, so padding between the row end
        // and the pitch is never tested.
        const size_t rowBytes = size_t(back.width) * size_t(back.bytesPerPixel);
        if (zeroBytes_.size() < rowBytes)
            zeroBytes_.assign(rowBytes, 0);
        black = true;
        for (int y = 0; y < back.height && black; ++y)
            black = std::memcmp(back.pixels.data() + size_t(y) * size_t(back.pitch), zeroBytes_.data(), rowBytes) == 0;
    }
    // Neither the snapshot nor the reference is touched here. finish compares against an all-zero
    // row instead.
    if (black) {
        valid_ = true;
        blankStart_ = true;
        return {0, height_, true};
    }
    blankStart_ = false;
    // The band starts inverted (first = height, last = 0), so the first changed row sets both ends
    // and an unchanged picture stays empty.
    Band band{height_, 0};
    const size_t rowBytes = size_t(width_) * size_t(bytesPerPixel_);
    for (int y = 0; y < height_; ++y) {
        const uint8_t *now = back.pixels.data() + size_t(y) * size_t(pitch_);
        if (sameShape && std::memcmp(now, snapshot_.data() + size_t(y) * size_t(pitch_), rowBytes) == 0)
            continue;
        if (y < band.first)
            band.first = y;
        band.last = y + 1;
        // The whole pitch is copied, padding included, so the snapshot matches the back buffer
        // byte for byte.
        std::memcpy(snapshot_.data() + size_t(y) * size_t(pitch_), now, size_t(pitch_));
        uint32_t *out = reference_.data() + size_t(y) * size_t(width_);
        for (int x = 0; x < width_; ++x) {
            const uint8_t *p = now + size_t(x) * size_t(bytesPerPixel_);
            // Pixels are assembled little-endian byte by byte, with no alignment needed. For
            // example, 2-byte pixel bytes 0x1F 0xF8 give 0xF81F.
            uint32_t pixel = p[0] | (uint32_t(p[1]) << 8);
            if (bytesPerPixel_ >= 3)
                pixel |= uint32_t(p[2]) << 16;
            if (bytesPerPixel_ == 4)
                pixel |= uint32_t(p[3]) << 24;
            out[x] = unpack(pixel);
        }
    }
    // When no row changed, the inverted band becomes {0, 0}, so first == last as Band promises.
    if (band.first >= band.last)
        band = {0, 0};
    valid_ = true;
    return band;
}

namespace {

// trunc(channel * max / 255) by a multiply and a shift, exact for every channel and max up to 255,
// so that a row packs in one pass the compiler can vectorise.
constexpr uint32_t scaleChannel(uint32_t channel, uint32_t max) {
    // Multiplying by 0x8081 and shifting right by 23 divides by 255 with truncation. For 255 at
    // max 31: 255·31·0x8081 = 260050785, and 260050785 >> 23 gives 31. The largest product,
    // 255·255·0x8081 ≈ 2.14e9, fits in 32 bits.
    return (channel * max * 0x8081u) >> 23;
}

constexpr uint32_t pack565(uint32_t colour) {
    // Red goes to bits 11–15, green to 5–10, blue to 0–4. For 0x101010: red 16·31/255 → 1, green
    // 16·63/255 → 3, blue 1, giving 0x0861.
    return (scaleChannel((colour >> 16) & 0xFF, 31) << 11) | (scaleChannel((colour >> 8) & 0xFF, 63) << 5) |
           scaleChannel(colour & 0xFF, 31);
}
static_assert(pack565(0xFFFFFF) == 0xFFFF && pack565(0x101010) == 0x0861 && pack565(0x080808) == 0x0020);

} // namespace

void PictureMirror::finish(display::Surface &back, std::vector<uint32_t> &rendered) {
    const size_t width = size_t(width_);
    // Nothing happens unless prepare made the mirror valid and the rendering matches the recorded
    // size. In that case rendered is not adopted.
    if (!valid_ || back.width != width_ || back.height != height_ || rendered.size() != width * size_t(height_))
        return;
    // The direct 16- and 32-bit paths apply only when the layout equals the standard one for that
    // depth. Any other format goes through the channel tables.
    const bool rgb565 = bytesPerPixel_ == 2 && layout_ == display::PixelLayout::forDepth(16);
    const bool rgb888 = bytesPerPixel_ == 4 && layout_ == display::PixelLayout::forDepth(32);
    if (blankStart_)
        zeroRow_.assign(width, 0);
    for (int y = 0; y < height_; ++y) {
        const uint32_t *from = rendered.data() + size_t(y) * width;
        const uint32_t *was = blankStart_ ? zeroRow_.data() : reference_.data() + size_t(y) * width;
        uint8_t *snapshotRow = snapshot_.data() + size_t(y) * size_t(pitch_);
        // Untouched pixels read back exactly as they went up: a row the scene missed is skipped whole.
        if (std::memcmp(from, was, width * 4) == 0) {
            if (blankStart_)
                std::memset(snapshotRow, 0, size_t(pitch_));
            continue;
        }
        uint8_t *row = back.row(y);
        if (rgb565) {
            row16_.resize(width);
            // The row is copied to a scratch vector so the loop works on uint16_t values and the
            // keep-or-pack choice stays branch-free.
            std::memcpy(row16_.data(), row, width * 2);
            for (size_t x = 0; x < width; ++x) {
                const bool keep = ((from[x] ^ was[x]) & 0xFFFFFF) == 0;
                const uint16_t packed = uint16_t(pack565(from[x]));
                row16_[x] = keep ? row16_[x] : packed;
            }
            std::memcpy(row, row16_.data(), width * 2);
        } else if (rgb888) {
            row32_.resize(width);
            std::memcpy(row32_.data(), row, width * 4);
            for (size_t x = 0; x < width; ++x) {
                const bool keep = ((from[x] ^ was[x]) & 0xFFFFFF) == 0;
                // Written pixels get a top byte of 0; kept pixels retain whatever top byte they
                // had.
                row32_[x] = keep ? row32_[x] : from[x] & 0xFFFFFF;
            }
            std::memcpy(row, row32_.data(), width * 4);
        } else {
            for (size_t x = 0; x < width; ++x) {
                const uint32_t colour = from[x] & 0xFFFFFF;
                if (colour == (was[x] & 0xFFFFFF))
                    continue;
                const uint32_t packed =
                    packRed_[(colour >> 16) & 0xFF] | packGreen_[(colour >> 8) & 0xFF] | packBlue_[colour & 0xFF];
                uint8_t *p = row + x * size_t(bytesPerPixel_);
                // Bytes are stored low first, the same order prepare reads them in.
                for (int k = 0; k < bytesPerPixel_; ++k)
                    p[k] = uint8_t(packed >> (8 * k));
            }
        }
        // The snapshot takes the row as written, so the next prepare sees it as unchanged and
        // skips converting it.
        std::memcpy(snapshotRow, row, size_t(pitch_));
    }
    // After the swap the caller's vector holds the old reference, no longer the rendering.
    reference_.swap(rendered);
    blankStart_ = false;
}

} // namespace engine3d
