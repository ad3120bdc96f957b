/*
 * Works out which part of a source picture lands where on a target, then copies those pixels.
 * clipAndScale turns a position, picture size and scale into a destination rectangle clipped to
 * the target. It narrows the source by trunc(cut / scale) pixels for each clipped edge, taking
 * them from the opposite side when mirrored or flipped. blitSprite maps each destination row and
 * column back to a source pixel by nearest neighbour. When both surfaces share a 2- or 4-byte
 * layout it uses the templated row copier; otherwise it converts pixel by pixel. Its rectangles
 * must already lie inside their surfaces, which clipAndScale's output does.
 */
#include "sprites/sprite_blit.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace display {
namespace {

// True only for a non-empty rectangle wholly within s, so every row and column blitSprite derives
// from it stays inside the surface.
bool inside(const Surface &s, const Rect &r) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= s.width &&
           r.bottom <= s.height;
}

// trunc(a / b) for the cut computation, kept inside int range for absurd scales.
int cutPixels(int screenPixels, float scale) {
    // Worked: 7 screen pixels cut at scale 2.0 give trunc(3.5) = 3 source pixels; at scale 0.001,
    // 5 pixels give 5000, hence the cap before the int conversion.
    const float cut = std::trunc(float(screenPixels) / scale);
    return cut > 1e9f ? 1000000000 : int(cut);
}

// Pixel is uint16_t or uint32_t, matching bytesPerPixel, so a row is read and written as whole
// pixels.
template <class Pixel>
void copyRows(const Surface &from, const Rect &s, Surface &onto, const Rect &d, const int *columns, bool contiguous,
              bool flipped, bool keyed, uint32_t key) {
    const int dw = d.width(), dh = d.height(), sh = s.height();
    const Pixel k = Pixel(key);
    for (int y = 0; y < dh; ++y) {
        // Nearest row: a destination 4 rows high over a 2-row source reads offsets 0,0,1,1; the
        // 64-bit product cannot overflow.
        const int offset = int(int64_t(y) * sh / dh);
        const int sy = flipped ? s.bottom - 1 - offset : s.top + offset;
        const Pixel *src = reinterpret_cast<const Pixel *>(from.row(sy));
        // Destination rows are never reversed; flipping and mirroring only change which source
        // pixel is read.
        Pixel *dst = reinterpret_cast<Pixel *>(onto.row(d.top + y)) + d.left;
        if (contiguous) {
            src += s.left;
            if (!keyed) {
                // Without a key every destination pixel is replaced, so a straight byte copy
                // suffices.
                std::memcpy(dst, src, size_t(dw) * sizeof(Pixel));
            } else {
                // A select rather than a branch: the compiler turns it into vector blends.
                for (int x = 0; x < dw; ++x)
                    dst[x] = src[x] != k ? src[x] : dst[x];
            }
            // The column table is not filled for contiguous copies, so this path must not fall
            // through to it.
            continue;
        }
        if (!keyed) {
            for (int x = 0; x < dw; ++x)
                dst[x] = src[columns[x]];
        } else {
            for (int x = 0; x < dw; ++x) {
                const Pixel v = src[columns[x]];
                dst[x] = v != k ? v : dst[x];
            }
        }
    }
}

} // namespace

// Worked: x = -10, width 20, scaleX 2 gives w = 40 and d = [-10, 30). The cut is trunc(10 / 2) =
// 5, so s.left grows by 5 (s.right shrinks when mirrored) and d.left becomes 0.
bool clipAndScale(const ClipRequest &r, Rect &s, Rect &d) {
    s = r.source;
    // Sizes in single precision, as the system's reals are.
    const float w = std::trunc(float(r.width) * r.scaleX), h = std::trunc(float(r.height) * r.scaleY);
    // A negative, empty or absurd size draws nothing (and never reaches the divisions below).
    if (!(w > 0 && h > 0 && w < 1e8f && h < 1e8f) || !(r.scaleX > 0 && r.scaleY > 0))
        return false;
    // 64-bit sums, capped at INT32_MAX, keep a position near the int limit from wrapping negative.
    const int64_t right = int64_t(r.x) + int64_t(w), bottom = int64_t(r.y) + int64_t(h);
    d = Rect{r.x, r.y, int(std::min<int64_t>(right, INT32_MAX)), int(std::min<int64_t>(bottom, INT32_MAX))};
    // A destination wholly off the target draws nothing.
    if (d.right <= 0 || d.bottom <= 0 || d.left >= r.targetWidth || d.top >= r.targetHeight)
        return false;
    if (d.left < 0) {
        const int cut = cutPixels(-d.left, r.scaleX);
        (r.mirrored ? s.right : s.left) += r.mirrored ? -cut : cut;
        d.left = 0;
    }
    if (d.top < 0) {
        const int cut = cutPixels(-d.top, r.scaleY);
        (r.flipped ? s.bottom : s.top) += r.flipped ? -cut : cut;
        d.top = 0;
    }
    if (d.right > r.targetWidth) {
        const int cut = cutPixels(d.right - r.targetWidth, r.scaleX);
        (r.mirrored ? s.left : s.right) += r.mirrored ? cut : -cut;
        d.right = r.targetWidth;
    }
    if (d.bottom > r.targetHeight) {
        const int cut = cutPixels(d.bottom - r.targetHeight, r.scaleY);
        (r.flipped ? s.top : s.bottom) += r.flipped ? cut : -cut;
        d.bottom = r.targetHeight;
    }
    // Large cuts at small scales can empty or invert the source rectangle; this rejects that as
    // well as an empty destination.
    return d.left < d.right && d.top < d.bottom && s.left < s.right && s.top < s.bottom;
}

bool blitSprite(const Surface &from, const Rect &s, Surface &onto, const Rect &d, bool mirrored, bool flipped,
                bool keyed) {
    // A copy from a surface onto itself is refused.
    if (!inside(from, s) || !inside(onto, d) || &from == &onto)
        return false;
    // Keying needs both the request and a key on the source surface.
    const bool useKey = keyed && from.colourKey.has_value();
    const uint32_t key = useKey ? *from.colourKey : 0;
    const int dw = d.width(), sw = s.width();
    // Equal widths without mirroring make source column s.left + x, so no column table is built;
    // rows may still be scaled.
    const bool contiguous = !mirrored && dw == sw;
    // Reused between calls on the same thread; when contiguous it is passed along but never read.
    thread_local std::vector<int> columns;
    if (!contiguous) {
        columns.resize(size_t(dw));
        for (int x = 0; x < dw; ++x) {
            // Worked: dw = 6 over sw = 3 reads offsets 0,0,1,1,2,2; mirrored, they count back from
            // s.right - 1.
            const int offset = int(int64_t(x) * sw / dw);
            columns[size_t(x)] = mirrored ? s.right - 1 - offset : s.left + offset;
        }
    }
    // Raw values can be copied only when both the pixel size and the channel layout match.
    const bool sameLayout = from.bytesPerPixel == onto.bytesPerPixel && from.layout == onto.layout;
    if (sameLayout && from.bytesPerPixel == 2) {
        copyRows<uint16_t>(from, s, onto, d, columns.data(), contiguous, flipped, useKey, key);
        return true;
    }
    if (sameLayout && from.bytesPerPixel == 4) {
        copyRows<uint32_t>(from, s, onto, d, columns.data(), contiguous, flipped, useKey, key);
        return true;
    }
    // Any other pair of layouts: pixel by pixel, converted through 0xRRGGBB.
    const int dh = d.height(), sh = s.height();
    for (int y = 0; y < dh; ++y) {
        const int offset = int(int64_t(y) * sh / dh);
        const int sy = flipped ? s.bottom - 1 - offset : s.top + offset;
        for (int x = 0; x < dw; ++x) {
            const int sx = contiguous ? s.left + x : columns[size_t(x)];
            const uint32_t v = from.pixel(sx, sy);
            // The key is compared with the raw source value, before any conversion.
            if (useKey && v == key)
                continue;
            // With equal layouts but an unusual pixel size the value is written unchanged;
            // otherwise it is unpacked from the source layout and packed into the target's.
            onto.setPixel(d.left + x, d.top + y, sameLayout ? v : onto.layout.pack(from.layout.unpack(v)));
        }
    }
    return true;
}

} // namespace display
