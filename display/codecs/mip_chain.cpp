/*
 * Builds texture mip levels from a DecodedImage by repeated 2 x 2 averaging and nearest-neighbour
 * halving. buildMipChain relies on the two working together: averageBlocks writes each block's
 * average into all of its pixels, and scaleNearest at half size then samples one pixel per block.
 * Each new level is therefore a box-filtered copy of the level before it.
 */
#include "display/codecs/mip_chain.h"

#include <algorithm>

namespace display::codecs {

int mipLevelCount(int width, int height) {
    int side = std::min(width, height), count = 0;
    while (side > 2) {
        side /= 2;
        ++count;
    }
    return count;
}

void averageBlocks(DecodedImage &image) {
    for (int by = 0; by < image.height; by += 2)
        for (int bx = 0; bx < image.width; bx += 2) {
            const int x1 = std::min(bx + 2, image.width), y1 = std::min(by + 2, image.height);
            // n is at least 1 because every block starts inside the picture, and each sum reaches
            // at most 4 * 255.
            uint32_t r = 0, g = 0, b = 0, n = 0;
            for (int y = by; y < y1; ++y)
                for (int x = bx; x < x1; ++x) {
                    const uint32_t c = image.at(x, y);
                    r += (c >> 16) & 0xFF, g += (c >> 8) & 0xFF, b += c & 0xFF, ++n;
                }
            const uint32_t average = argb(r / n, g / n, b / n);
            for (int y = by; y < y1; ++y)
                for (int x = bx; x < x1; ++x)
                    image.at(x, y) = average;
        }
}

DecodedImage scaleNearest(const DecodedImage &image, int width, int height) {
    DecodedImage out(width, height);
    for (int y = 0; y < height; ++y) {
        // The source row and column are y * H / h and x * W / w, computed in 64 bits. At exactly
        // half size, x maps to 2x, which is the corner of an averaged block.
        const uint32_t *src = image.row(int(int64_t(y) * image.height / height));
        uint32_t *dst = out.row(y);
        for (int x = 0; x < width; ++x)
            dst[x] = src[int64_t(x) * image.width / width];
    }
    return out;
}

std::vector<DecodedImage> buildMipChain(const DecodedImage &top, int width, int height, int count) {
    std::vector<DecodedImage> levels;
    DecodedImage work = top;
    for (int k = 0; k < count; ++k) {
        // Level k is (width >> k) by (height >> k), each side at least 1. Level 0 is not averaged,
        // only scaled to the requested size.
        const int w = std::max(1, width >> k), h = std::max(1, height >> k);
        if (w < 2)
            break;
        if (k >= 1)
            averageBlocks(work);
        levels.push_back(scaleNearest(work, w, h));
        // Each level is built from the previous level, not from the top picture.
        work = levels.back();
    }
    return levels;
}

} // namespace display::codecs
