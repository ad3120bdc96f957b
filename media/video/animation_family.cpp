// The animation commands and functions, and the animations' part in the host's run: the frame
// cycle presents them after the 2D drawing (under the sprites), a re-created display stops them,
// and every run starts with empty slots.
#include "display/display_device.h"
#include "draw2d/drawing.h"
#include "media/media_families.h"
#include "media/video/animation_slots.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace media {
namespace {

// The 2000-range numbers are the animation errors; 1001 and 1002 are bitmap errors, raised only by
// the play commands that draw into a bitmap.
constexpr int kBadNumber = 2001;
constexpr int kLoadFailed = 2002;
constexpr int kNoAnimation = 2004;
constexpr int kPlayFailed = 2007;
constexpr int kStopFailed = 2008; // also: pausing without a frame sample
constexpr int kAlreadyPaused = 2009;
constexpr int kResumeFailed = 2010;
constexpr int kBadBitmap = 1001;
constexpr int kNoBitmap = 1002;

// Reads operand k of the current instruction as an integer. `m.pc` points at the first operand, so
// every handler reads all of its operands before moving `pc`.
int32_t number(const vm::Machine &m, int k) {
    return m.pc[k].cell->i;
}

// The slot of operand k when its number is 1 to 32 and (when `mustExist`) it holds an animation.
AnimationSlot *slotOperand(vm::Machine &m, int k, bool mustExist = true) {
    // Slot 0 exists in the array but is refused here: 0 or 33 raise 2001 and give nullptr.
    const int32_t n = number(m, k);
    if (n < 1 || n > kAnimationSlots) {
        vm::raise(m, kBadNumber);
        return nullptr;
    }
    AnimationSlot &slot = animationStateOf(m).slots[size_t(n)];
    if (mustExist && !slot.loaded) {
        vm::raise(m, kNoAnimation);
        return nullptr;
    }
    return &slot;
}

// Four operands in a row from k: left, top, right, bottom.
AnimationRect rectOperands(const vm::Machine &m, int k) {
    return {number(m, k), number(m, k + 1), number(m, k + 2), number(m, k + 3)};
}

// 2001 file, n
void loadAnimationCommand(vm::Machine &m) {
    const std::string name = vm::text(*m.pc[0].cell);
    const int32_t n = number(m, 1);
    // With `mustExist` false, a load may fill an empty slot. When the number is out of range, 2001
    // has already been raised and the load is skipped.
    AnimationSlot *slot = slotOperand(m, 1, false);
    // `pc` moves past both operands whatever happens next, so the following instruction starts in
    // the right place even after a raise.
    m.pc += 2;
    std::string why;
    if (slot && !loadAnimation(animationStateOf(m), n, name, &why)) {
        m.engineDetail = why;
        vm::raise(m, kLoadFailed);
    }
}

// The play and loop commands: operands after the slot number are a bitmap (`Bitmap`) and a
// rectangle (`RectWords` 4) or a position (2).
template <bool Loop, bool Bitmap, int RectWords> void playCommand(vm::Machine &m) {
    // Example: `playCommand<false, true, 4>` (2015) takes the slot, a bitmap and four rectangle
    // words, six operands in all.
    constexpr int words = 1 + (Bitmap ? 1 : 0) + RectWords;
    AnimationSlot *slot = slotOperand(m, 0);
    const int32_t bitmap = Bitmap ? number(m, 1) : 0;
    AnimationRect requested;
    // With no rectangle words, `requested` is not stored below, so the slot plays at the rectangle
    // it kept. A position has right and bottom 0, so `destinationFor` gives the frame's natural
    // size at that corner.
    if (RectWords == 4)
        requested = rectOperands(m, Bitmap ? 2 : 1);
    else if (RectWords == 2)
        requested = {number(m, 1), number(m, 2), 0, 0};
    m.pc += words;
    if (!slot)
        return;
    uint32_t stamp = 0;
    if (Bitmap) {
        display::Drawing *drawing = display::drawingOf(m);
        if (bitmap < 0 || bitmap >= display::kBitmapCount) {
            vm::raise(m, kBadBitmap);
            return;
        }
        if (!drawing || !drawing->inUse(bitmap)) {
            vm::raise(m, kNoBitmap);
            return;
        }
        // The stamp lets the frame step notice a bitmap freed and made again under the same
        // number; such a target then gets no painting.
        stamp = drawing->slots[size_t(bitmap)].stamp;
    }
    slot->targetBitmap = bitmap;
    slot->targetStamp = stamp;
    if (RectWords)
        slot->requested = requested;
    // A loop that cannot start raises nothing; only a single play raises 2007.
    if (!startAnimation(m, *slot, Loop) && !Loop)
        vm::raise(m, kPlayFailed);
}

// 2014 n, left, top, right, bottom
void placeAnimation(vm::Machine &m) {
    AnimationSlot *slot = slotOperand(m, 0);
    const AnimationRect rect = rectOperands(m, 1);
    m.pc += 5;
    // Both rectangles are set, so the new place is shown at once, without another play; the
    // destination is not refitted to the frame size here.
    if (slot)
        slot->requested = slot->destination = rect;
}

// 2002 n
void deleteAnimationCommand(vm::Machine &m) {
    AnimationSlot *slot = slotOperand(m, 0);
    m.pc += 1;
    if (slot)
        deleteAnimation(*slot);
}

// 2004 n: fails when no stream is open (stopped already).
void stopAnimationCommand(vm::Machine &m) {
    AnimationSlot *slot = slotOperand(m, 0);
    m.pc += 1;
    if (!slot)
        return;
    // A stopped animation, or a single play that has finished, has no open stream.
    if (!slot->streamOpen) {
        vm::raise(m, kStopFailed);
        return;
    }
    stopAnimation(*slot);
}

// 2005 n: a second pause is 2009; without a frame sample there is nothing to pause (2008).
void pauseAnimationCommand(vm::Machine &m) {
    AnimationSlot *slot = slotOperand(m, 0);
    m.pc += 1;
    if (!slot)
        return;
    // The pause test comes first, so a paused slot (which has no sample) gives 2009, not 2008.
    if (slot->paused)
        vm::raise(m, kAlreadyPaused);
    else if (!slot->sample)
        vm::raise(m, kStopFailed);
    else
        pauseAnimation(*slot);
}

// 2006 n: needs an open stream that is not presenting.
void resumeAnimationCommand(vm::Machine &m) {
    AnimationSlot *slot = slotOperand(m, 0);
    m.pc += 1;
    if (!slot)
        return;
    // A playing slot (which has a sample) or a stopped one gives 2010. A loaded slot that was
    // never played has an open stream and no decoder, so resuming it starts the video from the
    // beginning.
    if (!slot->streamOpen || slot->sample || !resumeAnimation(m, *slot))
        vm::raise(m, kResumeFailed);
}

// 2051 result, n: needs only a valid number.
void animationExists(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    AnimationSlot *slot = slotOperand(m, 1, false);
    m.pc += 2;
    // An out-of-range number raises 2001 and still writes 0 to the result.
    result.i = slot && slot->loaded ? 1 : 0;
}

// `Flag` is a pointer to a member, so one template serves the playing, paused and looping queries.
// An empty slot raises 2004 and gives 0.
template <bool AnimationSlot::*Flag> void animationFlag(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    AnimationSlot *slot = slotOperand(m, 1);
    m.pc += 2;
    result.i = slot && slot->*Flag ? 1 : 0;
}

template <int Field> void animationRect(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    AnimationSlot *slot = slotOperand(m, 1);
    m.pc += 2;
    if (!slot) {
        result.i = 0;
        return;
    }
    const AnimationRect &r = slot->destination;
    // Differences wrap as the language's 32-bit integers do.
    const int values[] = {r.left, r.top, int(uint32_t(r.right) - uint32_t(r.left)),
                          int(uint32_t(r.bottom) - uint32_t(r.top))};
    result.i = values[Field];
}

// Several command numbers share one templated handler and differ only in its arguments.
constexpr vm::CommandEntry kAnimationCommands[] = {
    {2001, &loadAnimationCommand, "load an AVI or MPEG video as an animation"},
    {2002, &deleteAnimationCommand, "delete an animation"},
    {2003, &playCommand<false, false, 0>, "play an animation once at its last position on the screen"},
    {2012, &playCommand<false, false, 2>, "play an animation once at a position, natural size"},
    {2013, &playCommand<false, false, 4>, "play an animation once stretched into a rectangle"},
    {2015, &playCommand<false, true, 4>, "play an animation once into a rectangle of a bitmap"},
    {2007, &playCommand<true, false, 0>, "loop an animation at its last position on the screen"},
    {2016, &playCommand<true, true, 4>, "loop an animation into a rectangle of a bitmap"},
    {2014, &placeAnimation, "move an animation's rectangle"},
    {2004, &stopAnimationCommand, "stop an animation"},
    {2005, &pauseAnimationCommand, "pause an animation"},
    {2006, &resumeAnimationCommand, "resume a paused animation"},
    {2051, &animationExists, "1 when the animation exists"},
    {2052, &animationFlag<&AnimationSlot::playing>, "1 while the animation plays"},
    {2053, &animationFlag<&AnimationSlot::paused>, "1 while the animation is paused"},
    {2054, &animationFlag<&AnimationSlot::looping>, "1 while the animation loops"},
    {2057, &animationRect<0>, "left of the animation's rectangle"},
    {2058, &animationRect<1>, "top of the animation's rectangle"},
    {2059, &animationRect<2>, "width of the animation's rectangle"},
    {2060, &animationRect<3>, "height of the animation's rectangle"},
};

void releaseAll(vm::Machine &m) {
    // `get`, not `animationStateOf`, so a program that never used animations does not create the
    // state just to empty it.
    if (AnimationState *s = m.families.get<AnimationState>())
        for (AnimationSlot &slot : s->slots)
            deleteAnimation(slot);
}

} // namespace

void installAnimations(vm::FamilyHost &host) {
    vm::Machine &machine = host.machine();
    vm::registerCommands(machine, kAnimationCommands);
    // The resolver keeps a reference to `host`, so `host` must outlive the machine's animation
    // state.
    animationStateOf(machine).resolveMedia = [&host](const std::string &name) { return host.mediaPath(name); };
    // Every run starts with empty slots, whatever the previous run left behind.
    machine.runStartHooks.push_back([](vm::Machine &m) { releaseAll(m); });
    host.hooks().releaseProgramResources.push_back([](vm::FamilyHost &h) { releaseAll(h.machine()); });
    host.hooks().setUpDisplay.push_back([](vm::FamilyHost &h) {
        vm::Machine &m = h.machine();
        display::DisplayDevice *device = display::deviceOf(m);
        if (!device)
            return 0;
        device->addFrameStep(display::FrameStep::Animations, [&m] {
            display::Drawing *drawing = display::drawingOf(m);
            if (!drawing)
                return;
            updateAnimations(m, animationStateOf(m), [drawing](int bitmap, uint32_t stamp) -> display::Surface * {
                // Bitmap 0, the back buffer, always passes. Any other bitmap must still be in use
                // with the stamp recorded at play time.
                if (bitmap != 0 && (!drawing->inUse(bitmap) || drawing->slots[size_t(bitmap)].stamp != stamp))
                    return nullptr;
                return drawing->surfaceOf(bitmap);
            });
        });
        // A re-created display has new surfaces: animations stop and must be played again.
        device->onRelease.push_back([&m] {
            // Stopping rather than deleting keeps the slots loaded, so the program can play them
            // again on the new display.
            for (AnimationSlot &slot : animationStateOf(m).slots)
                if (slot.loaded)
                    stopAnimation(slot);
        });
        return 0;
    });
}

} // namespace media
