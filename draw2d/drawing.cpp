/*
 * Holds one display's 2D drawing state and connects it to the device's frame. Command handlers
 * call queueItem, which records the current bitmap, that slot's stamp, the source line and a
 * replay count in a DrawItem. The DrawQueue frame step later passes each item to run(), which
 * dispatches through a static table of handlers indexed by item kind. Slots take a new stamp
 * whenever they gain or lose a surface, so targetOf can tell a live target from a stale one.
 * attachDrawing installs the frame steps, the release and re-creation listeners, and a run-start
 * hook that resets the slots and repacks the colours.
 */
#include "draw2d/drawing.h"

#include <memory>

#include "display/display_device.h"
#include "vm/machine.h"

namespace display {
namespace {

// Valid kinds are 1 to 511; registerKind and run both ignore kind 0 and anything outside that
// range.
constexpr int kMaxKind = 512;
// Under manual refresh, once more than this many items are queued the slice ends, so the next
// frame drains the queue instead of letting it keep growing.
constexpr int kManualSliceItemLimit = 32000;

// A function-local static, so families can register kinds whatever the static initialisation order
// is; unregistered entries stay null, and run skips items whose entry is null.
std::array<Drawing::KindHandler, kMaxKind> &kindTable() {
    static std::array<Drawing::KindHandler, kMaxKind> table{};
    return table;
}

} // namespace

Drawing::Drawing(vm::Machine &m, DisplayDevice &d) : machine(m), device(d), codec(&m.internalDetailCode) {
    // The display starts with a black background and white ink.
    background.rgb = 0;
    foreground.rgb = 0xFFFFFF;
    // Packs for the back buffer's layout, so each rgb holds only what that layout can represent.
    packColours(device.backBuffer(), true);
}

// Kinds outside the range are dropped without a message; registering the same kind again replaces
// the earlier handler.
void Drawing::registerKind(int kind, KindHandler handler) {
    if (kind > 0 && kind < kMaxKind)
        kindTable()[size_t(kind)] = handler;
}

// The queue is dropped before the slots are released, so no item can run against a released slot.
// Slot 0 is the back buffer and is never released; only its mirror and flip flags are cleared.
void Drawing::reset() {
    queue.drop();
    for (int i = 1; i < kBitmapCount; ++i)
        releaseSlot(i);
    slots[0].mirrored = slots[0].flipped = 0;
    currentBitmap = queueCurrentBitmap = 0;
    pendingScreenSave.clear();
}

Surface *Drawing::surfaceOf(int bitmap) {
    if (bitmap == 0)
        return device.created ? &device.backBuffer() : nullptr;
    if (bitmap < 0 || bitmap >= kBitmapCount)
        return nullptr;
    return slots[size_t(bitmap)].surface.get();
}

// Example: an item queued for bitmap 3 while its stamp was 7. If bitmap 3 is deleted (stamp 8) or
// re-created before the item runs, the stamps differ and the item gets null. Bitmap 0 skips the
// stamp check.
Surface *Drawing::targetOf(const DrawItem &item) {
    if (item.bitmap == 0)
        return surfaceOf(0);
    if (item.bitmap < 0 || item.bitmap >= kBitmapCount)
        return nullptr;
    const BitmapSlot &slot = slots[size_t(item.bitmap)];
    return slot.stamp == item.targetStamp ? slot.surface.get() : nullptr;
}

DrawItem &Drawing::queueItem(int kind, bool draws) {
    DrawItem &item = queue.queue(kind);
    // The queuing instruction's line: the word before the program counter belongs to it, whether the
    // handler has moved past its operands or not.
    item.line = machine.pc ? vm::sourceLine(machine, machine.pc - 1) : 0;
    item.bitmap = currentBitmap;
    item.targetStamp = slots[size_t(currentBitmap)].stamp;
    // Only drawing items for the screen take the device's replay count (at least 1), so they
    // repeat on every page of a flip chain. Every other item runs once.
    item.replayCount = uint8_t(draws && currentBitmap == 0 ? std::max(1, device.replayCount) : 1);
    if (!machine.autoRefresh && queue.count() > kManualSliceItemLimit)
        machine.endSlice = true;
    return item;
}

void Drawing::endSliceForDrawing(bool screenOnly) {
    if (screenOnly && currentBitmap != 0)
        return;
    if (machine.autoRefresh)
        machine.endSlice = true;
}

void Drawing::setSlot(int bitmap, std::unique_ptr<Surface> surface) {
    BitmapSlot &slot = slots[size_t(bitmap)];
    slot.surface = std::move(surface);
    // A fresh stamp on every store makes items queued against an earlier surface of this slot lose
    // their target.
    slot.stamp = nextStamp_++;
    slot.mirrored = slot.flipped = 0;
    recordSize(bitmap);
}

void Drawing::releaseSlot(int bitmap) {
    BitmapSlot &slot = slots[size_t(bitmap)];
    if (slot.surface)
        slot.stamp = nextStamp_++;
    // The size and flags are zeroed but the stamp carries over. Stamps therefore only move
    // forward, and an empty slot released again keeps the same stamp.
    slot = BitmapSlot{nullptr, 0, 0, 0, 0, 0, slot.stamp};
}

void Drawing::recordSize(int bitmap) {
    BitmapSlot &slot = slots[size_t(bitmap)];
    // If there is no surface (bitmap 0 before the device exists), the old recorded size is kept.
    if (const Surface *s = surfaceOf(bitmap)) {
        slot.width = s->width;
        slot.height = s->height;
        slot.depth = s->bitsPerPixel();
    }
}

void Drawing::packColours(const Surface &target, bool foregroundToo) {
    const PixelLayout &layout = target.layout;
    // Packing and then unpacking rounds rgb to what the layout can hold, so colour queries return
    // what the surface stores.
    auto pack = [&](InkColour &c) {
        c.packed = layout.pack(c.rgb);
        c.rgb = layout.unpack(c.packed);
    };
    if (foregroundToo)
        pack(foreground);
    const uint32_t asked = background.rgb;
    pack(background);
    // The device gets the background as the program asked for it, not the rounded value.
    device.backgroundColour = asked;
}

// Unknown or unregistered kinds do nothing. While a handler runs, deferredLine points any error it
// raises at the queuing statement.
void Drawing::run(DrawItem &item) {
    if (item.kind <= 0 || item.kind >= kMaxKind)
        return;
    if (KindHandler handler = kindTable()[size_t(item.kind)]) {
        // An error of the item is the error of the statement that queued it.
        machine.deferredLine = item.line;
        handler(*this, item);
        machine.deferredLine = 0;
    }
}

Drawing *drawingOf(const vm::Machine &m) {
    return m.families.get<Drawing>();
}

void attachDrawing(vm::Machine &m, DisplayDevice &device,
                   std::function<std::string(const std::string &)> resolveMedia) {
    // The device's steps and listeners hold the drawing state by address: the machine destroys its
    // family states newest first, so the drawing goes before the device it was attached to.
    Drawing *drawing = &m.families.put(std::unique_ptr<Drawing>(new Drawing(m, device)));
    drawing->resolveMedia = std::move(resolveMedia);
    device.addFrameStep(FrameStep::DrawQueue, [drawing] {
        // Until the device is created the step returns early, and the items stay queued for a
        // later frame.
        if (!drawing->device.created)
            return;
        drawing->queue.execute([&](DrawItem &item) { drawing->run(item); });
    });
    device.addFrameStep(FrameStep::ScreenSave, [drawing] {
        if (drawing->pendingScreenSave.empty())
            return;
        // The name is taken and cleared before writing, so a failed write is not retried on every
        // frame. The primary surface is brought up to date first, so frames that were never
        // presented are still saved.
        const std::string name = std::move(drawing->pendingScreenSave);
        drawing->pendingScreenSave.clear();
        drawing->device.bringPrimaryUpToDate();
        if (!drawing->codec.write(drawing->device.primarySurface(), name)) {
            drawing->device.recordEngineError("Could not save the screen: " + drawing->codec.lastError());
            vm::raise(drawing->machine, 1004);
        }
    });
    // Re-creating the display releases every bitmap and drops what was queued for the old surfaces.
    device.onRelease.push_back([drawing] { drawing->reset(); });
    device.onRecreated.push_back([drawing] {
        // A re-created back buffer can have a new size and layout, so bitmap 0's recorded size and
        // both packed colours are refreshed.
        drawing->recordSize(0);
        drawing->packColours(drawing->device.backBuffer(), true);
    });
    // Runs at every program start, so each run begins with empty slots and colours packed for the
    // current back buffer.
    m.runStartHooks.push_back([](vm::Machine &m) {
        if (Drawing *d = drawingOf(m)) {
            d->reset();
            d->recordSize(0);
            d->packColours(d->device.backBuffer(), true);
        }
    });
}

} // namespace display
