/*
 * Draws printed and positioned text through the drawing queue and keeps the text state per
 * machine. Print and erase requests become queued items at the print cursor, which moves at once.
 * Font values are queued too, and they change TextState only when the queue runs them, which then
 * remakes the text font. attachText makes the state, both fonts and a ScreenConsole wrapping the
 * previous console, and resets the cursor whenever the screen is cleared.
 */
#include "text/text_engine.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "display/display_device.h"
#include "draw2d/drawing.h"
#include "text/text_console.h"
#include "vm/machine.h"

namespace display {
namespace {

constexpr size_t kMaxText = 255;

struct TextHome {
    TextState state;
    std::unique_ptr<ScreenConsole> console;
};

// The cursor keeps moving down past the bottom (nothing scrolls); it stops short of overflowing.
int advanced(int position, int by) {
    // Sums in 64 bits and clamps to half the int range, so a cursor at INT_MAX / 2 stays there
    // instead of wrapping negative.
    return int(std::clamp<int64_t>(int64_t(position) + by, INT_MIN / 2, INT_MAX / 2));
}

void drawWith(Drawing &d, const DrawItem &item, const Font *font, int x, bool opaque, bool erase) {
    Surface *target = d.targetOf(item);
    if (!target || !font)
        return;
    const uint32_t paper = target->layout.pack(d.background.rgb);
    // Erasing uses the paper colour as ink and is always opaque, so the old glyphs are covered
    // with background.
    const uint32_t ink = erase ? paper : target->layout.pack(d.foreground.rgb);
    font->draw(*target, x, item.y, item.text, ink, opaque ? std::optional<uint32_t>(paper) : std::nullopt);
}

void runPrint(Drawing &d, DrawItem &item) {
    if (TextState *t = textOf(d.machine))
        drawWith(d, item, t->printFont.get(), item.x, item.opaque != 0, false);
}

void runErase(Drawing &d, DrawItem &item) {
    if (TextState *t = textOf(d.machine))
        drawWith(d, item, t->printFont.get(), item.x, true, true);
}

void runText(Drawing &d, DrawItem &item) {
    TextState *t = textOf(d.machine);
    if (!t || !t->textFont)
        return;
    int x = item.x;
    // Centred text starts half its measured width to the left, rounded toward zero: a width of 55
    // moves x back by 27.
    if (item.kind == kCentredTextKind)
        x -= t->textFont->measure(item.text).width / 2;
    drawWith(d, item, t->textFont.get(), x, t->opaque, false);
}

void runFontValue(Drawing &d, DrawItem &item) {
    TextState *t = textOf(d.machine);
    if (!t)
        return;
    switch (item.kind) {
    case kSetFontNameKind:
        t->fontName = item.text;
        break;
    case kSetFontSizeKind:
        t->size = item.x;
        break;
    case kOpaqueKind:
        t->opaque = true;
        // Background changes return before remakeTextFont; the font does not depend on them.
        return;
    case kTransparentKind:
        t->opaque = false;
        return;
    default:
        // The four style kinds are consecutive, so style becomes 0 to 3 for normal, italic, bold
        // and bold italic.
        t->style = item.kind - kStyleNormalKind;
        break;
    }
    t->remakeTextFont();
}

} // namespace

void TextState::remakeTextFont() {
    // When no font can be made the previous one stays: text keeps drawing in something readable.
    if (auto made = Font::make(fontName, size, style))
        textFont = std::move(made);
}

TextState *textOf(const vm::Machine &m) {
    TextHome *home = m.families.get<TextHome>();
    return home ? &home->state : nullptr;
}

void attachText(vm::Machine &m, Drawing &drawing) {
    TextHome *home = &m.families.put(std::make_unique<TextHome>());
    TextState &t = home->state;
    t.printFont = Font::make(kSystemFontName, kSystemFontSize, kStyleNormal);
    t.remakeTextFont();
    // The screen console wraps whatever console was in place, and that console keeps receiving
    // everything as the transcript.
    home->console = std::make_unique<ScreenConsole>(m, t, m.console);
    m.console = home->console.get();
    drawing.onScreenCleared.push_back([&m] { resetPrintCursor(m); });
}

void printOnScreen(vm::Machine &m, const std::string &text, bool stayOnLine, bool opaque, bool wrap) {
    Drawing *d = drawingOf(m);
    TextState *t = textOf(m);
    if (!d || !t)
        return;
    // Text is cut to 255 characters; the queued item and the cursor advance both use the cut text.
    const std::string shown = text.substr(0, kMaxText);
    DrawItem &item = d->queueItem(kPrintKind);
    item.x = t->cursorX;
    item.y = t->cursorY;
    item.opaque = opaque ? 1 : 0;
    item.text = shown;
    // Without a print font nothing widens the line, and a new line moves down by
    // kDefaultCellHeight.
    const TextExtent extent = t->printFont ? t->printFont->measure(shown) : TextExtent{0, kDefaultCellHeight};
    if (stayOnLine) {
        t->cursorX = advanced(t->cursorX, extent.width);
    } else {
        t->cursorX = 0;
        t->cursorY = advanced(t->cursorY, extent.height);
    }
    // Wrapping is checked after the move: printc at x 600 of text 50 wide ends at 650, past a
    // 640-wide screen, so the cursor goes to the next line. A completed line already has x 0 and
    // does not wrap again.
    if (wrap && t->cursorX >= d->device.screenWidth) {
        t->cursorX = 0;
        t->cursorY = advanced(t->cursorY, extent.height);
    }
}

void eraseOnScreen(vm::Machine &m, const std::string &text, int x, int y) {
    Drawing *d = drawingOf(m);
    if (!d || !textOf(m))
        return;
    DrawItem &item = d->queueItem(kEraseKind);
    item.x = x;
    item.y = y;
    item.opaque = 1;
    item.text = text.substr(0, kMaxText);
}

void resetPrintCursor(vm::Machine &m) {
    if (TextState *t = textOf(m))
        t->cursorX = t->cursorY = 0;
}

void registerTextKinds() {
    Drawing::registerKind(kPrintKind, &runPrint);
    Drawing::registerKind(kEraseKind, &runErase);
    Drawing::registerKind(kTextKind, &runText);
    Drawing::registerKind(kCentredTextKind, &runText);
    for (int kind : {kSetFontNameKind, kSetFontSizeKind, kOpaqueKind, kTransparentKind})
        Drawing::registerKind(kind, &runFontValue);
    for (int kind = kStyleNormalKind; kind <= kStyleNormalKind + 3; ++kind)
        Drawing::registerKind(kind, &runFontValue);
}

} // namespace display
