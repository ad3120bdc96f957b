#include "host/families.h"

#include "display/display_families.h"
#include "draw2d/draw2d_family.h"
#include "engine3d/engine3d_family.h"
#include "input/input_families.h"
#include "media/media_families.h"
#include "media/sound_family.h"
#include "net/net_family.h"
#include "services/query_list.h"
#include "services/services_families.h"
#include "sprites/sprites_family.h"
#include "text/text_family.h"

namespace host {

namespace {

// The core instructions are registered by vm::createMachine(). A family that works on another's
// state comes after it: drawing after the display, text and sprites after drawing, 3D objects after
// sprites (they share the render table).
constexpr vm::Family kFamilies[] = {
    {"query list", &services::installQueryList},
    // The directory, whole-file, file slot and archive commands share their slots and the program's
    // current folder: one family.
    {"files and folders", &services::installFiles},
    {"clipboard and registry", &services::installClipboardAndRegistry},
    {"system", &services::installSystemCommands},
    {"array files", &services::installArrayFiles},
    {"input", &display::installInput},
    {"display", &display::installDisplay},
    {"2D drawing", &display::installDrawing},
    {"text", &display::installText},
    {"sprites", &display::installSprites},
    {"FTP and internet", &net::installNet},
    {"3D objects", &engine3d::installObjects3d},
    {"sounds", &media::installSounds},
    // Music and animations play through the sounds' audio engine.
    {"music", &media::installMusic},
    {"animations", &media::installAnimations},
};

} // namespace

std::span<const vm::Family> commandFamilies() {
    return kFamilies;
}

} // namespace host
