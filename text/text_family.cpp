/*
 * Registers the text commands at once, and adds a display setup hook that attaches text only when
 * the machine already has a drawing state.
 */
#include "text/text_family.h"

#include "draw2d/drawing.h"
#include "text/text_engine.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace display {

void installText(vm::FamilyHost &host) {
    registerTextCommands(host.machine());
    host.hooks().setUpDisplay.push_back([](vm::FamilyHost &h) {
        if (Drawing *drawing = drawingOf(h.machine()))
            attachText(h.machine(), *drawing);
        return 0;
    });
}

} // namespace display
