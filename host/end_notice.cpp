/*
 * Paints the end notice over a finished frame: a grey bar with the text centred in white is drawn
 * on a 32-bit surface, then its rows are copied over the bottom rows of the frame.
 */
#include "host/end_notice.h"

#include <cstring>

#include "display/fonts/font_face.h"
#include "display/surface.h"
#include "platform/platform.h"

namespace host {
namespace {

constexpr int kBarHeight = 24;
constexpr int kTextSize = 16;
constexpr uint32_t kBarColour = 0x303030, kTextColour = 0xFFFFFF;

} // namespace

void drawEndNotice(std::vector<uint32_t> &frame) {
    constexpr int width = platform::kScreenWidth, height = platform::kScreenHeight;
    // A frame smaller than the screen is left alone, because the copy below writes whole
    // screen-wide rows at its foot.
    if (frame.size() < size_t(width) * size_t(height))
        return;
    display::Surface bar(width, kBarHeight, 32);
    bar.fillColour(kBarColour);
    // Without the font the bar is still drawn, just with no text.
    if (auto font = display::Font::make("Arial", kTextSize, display::kStyleNormal)) {
        const display::TextExtent extent = font->measure(kEndNotice);
        // The text is centred in the bar: a text 20 pixels high starts at y = (24 - 20) / 2 = 2.
        font->draw(bar, (width - extent.width) / 2, (kBarHeight - extent.height) / 2, kEndNotice,
                   bar.layout.pack(kTextColour), std::nullopt);
    }
    // A 32-bit surface packs colours as the frame does: its rows go in as they are.
    for (int y = 0; y < kBarHeight; ++y)
        std::memcpy(&frame[size_t(height - kBarHeight + y) * size_t(width)], bar.row(y), size_t(width) * 4);
}

} // namespace host
