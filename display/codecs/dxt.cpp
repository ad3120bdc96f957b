/*
 * Decodes the three block-compressed formats texel by texel and encodes the opaque DXT1 block.
 * Each 8-byte colour half holds two RGB565 end points and sixteen 2-bit indices. DXT3 and DXT5
 * blocks put 8 bytes of alpha first, decode their colour half the same way with three-colour mode
 * off, and then overwrite each texel's alpha byte. The encoder uses the same 565 expansion and
 * two-thirds mixing as the decoder, so it measures against the same palette a decoder rebuilds.
 */
#include "display/codecs/dxt.h"

#include <algorithm>

namespace display::codecs {
namespace {

// Copies each channel's top bits into its empty low bits so the full range maps to 0..255. Red 31
// gives (31 << 3) | (31 >> 2) = 248 | 7 = 255, green 63 gives 252 | 3 = 255, and 0 stays 0. The
// result carries no alpha.
uint32_t expand565(uint16_t c) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// Takes a weighted, truncated average of the blue, green and red bytes only (shifts 0, 8 and 16).
// The alpha byte comes back zero, so callers OR in their own. With weights 2 and 1 over 3,
// channels 255 and 0 give 510 / 3 = 170.
uint32_t mix(uint32_t a, uint32_t b, int wa, int wb, int div) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * wa + cb * wb) / div) << shift;
    }
    return out;
}

// The colour half of a block. DXT3 and DXT5 always use four colours, whatever the order of the
// two end points; DXT1 switches to three colours and transparent black when c0 <= c1.
void decodeColours(const uint8_t *block, uint32_t texels[16], bool allowThreeColour) {
    const uint16_t c0 = uint16_t(block[0] | (block[1] << 8)), c1 = uint16_t(block[2] | (block[3] << 8));
    uint32_t colour[4];
    colour[0] = expand565(c0) | 0xFF000000u;
    colour[1] = expand565(c1) | 0xFF000000u;
    if (c0 > c1 || !allowThreeColour) {
        colour[2] = mix(colour[0], colour[1], 2, 1, 3) | 0xFF000000u;
        colour[3] = mix(colour[0], colour[1], 1, 2, 3) | 0xFF000000u;
    } else {
        colour[2] = mix(colour[0], colour[1], 1, 1, 2) | 0xFF000000u;
        colour[3] = 0;
    }
    // The index bytes are block[4] to block[7], one per row of four texels, with the leftmost
    // texel of a row in the lowest two bits.
    for (int i = 0; i < 16; ++i)
        texels[i] = colour[(block[4 + i / 4] >> (2 * (i % 4))) & 3];
}

void setAlpha(uint32_t &texel, uint32_t alpha) {
    texel = (texel & 0x00FFFFFFu) | (alpha << 24);
}

} // namespace

void decodeDxt1Block(const uint8_t *block, uint32_t texels[16]) {
    decodeColours(block, texels, true);
}

void decodeDxt3Block(const uint8_t *block, uint32_t texels[16]) {
    decodeColours(block + 8, texels, false);
    for (int i = 0; i < 16; ++i) {
        // Eight bytes carry sixteen 4-bit alphas, with the even texel in the low nibble.
        // Multiplying by 17 stretches 15 to 255.
        const uint32_t nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
        setAlpha(texels[i], nibble * 17);
    }
}

void decodeDxt5Block(const uint8_t *block, uint32_t texels[16]) {
    decodeColours(block + 8, texels, false);
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alpha[8] = {a0, a1};
    // In eight-level mode, alpha[2] to alpha[7] step from a0 toward a1 in sevenths. Otherwise
    // there are four levels in fifths plus a fixed 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i)
            alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // Bytes 2 to 7 form one 48-bit little-endian field with three bits per texel.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        setAlpha(texels[i], alpha[(bits >> (3 * i)) & 7]);
}

// End points are the darkest and brightest texels of the block; every texel takes the nearest of
// the four colours between them. c0 > c1 keeps the block in four-colour (opaque) mode.
void encodeDxt1Block(const uint32_t texels[16], uint8_t block[8]) {
    auto luma = [](uint32_t c) { return 2 * ((c >> 16) & 0xFF) + 4 * ((c >> 8) & 0xFF) + (c & 0xFF); };
    auto pack565 = [](uint32_t c) {
        return uint16_t((((c >> 16) & 0xFF) * 31 / 255) << 11 | (((c >> 8) & 0xFF) * 63 / 255) << 5 |
                        ((c & 0xFF) * 31 / 255));
    };
    // Brightness is weighted 2, 4 and 1 for red, green and blue. On ties the earlier texel is
    // kept.
    uint32_t lo = texels[0], hi = texels[0];
    for (int i = 1; i < 16; ++i) {
        if (luma(texels[i]) < luma(lo))
            lo = texels[i];
        if (luma(texels[i]) > luma(hi))
            hi = texels[i];
    }
    // Packing truncates: 255 * 31 / 255 = 31, but 254 gives 30.
    uint16_t c0 = pack565(hi), c1 = pack565(lo);
    if (c0 < c1)
        std::swap(c0, c1);
    uint32_t indices = 0;
    // Equal end points leave every index at 0. Index 0 selects c0 in both decoder modes, so the
    // block still decodes as one opaque colour.
    if (c0 != c1) {
        uint32_t colour[4] = {expand565(c0), expand565(c1), 0, 0};
        colour[2] = mix(colour[0], colour[1], 2, 1, 3);
        colour[3] = mix(colour[0], colour[1], 1, 2, 3);
        for (int i = 0; i < 16; ++i) {
            // The squared RGB distance is at most 3 * 255 * 255, far below the starting bound.
            // Alpha is not compared.
            int best = 0, bestDistance = 1 << 30;
            for (int k = 0; k < 4; ++k) {
                int distance = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int d = int((texels[i] >> shift) & 0xFF) - int((colour[k] >> shift) & 0xFF);
                    distance += d * d;
                }
                if (distance < bestDistance)
                    bestDistance = distance, best = k;
            }
            indices |= uint32_t(best) << (2 * i);
        }
    }
    // End points and indices are stored little-endian, in the same byte order the decoder reads
    // them.
    block[0] = uint8_t(c0);
    block[1] = uint8_t(c0 >> 8);
    block[2] = uint8_t(c1);
    block[3] = uint8_t(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        block[4 + i] = uint8_t(indices >> (8 * i));
}

} // namespace display::codecs
