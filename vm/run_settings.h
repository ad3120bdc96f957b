// SETUP.INI's settings as a run uses them: the host reads them at start-up (host/settings.h) and
// every command family may read them.
#pragma once

#include <string>

namespace vm {

struct RunSettings {
    bool blitFlipMode = false;  // present by copying instead of flipping
    bool blitOverdraw = false;  // blit overdraw factor 2 instead of 1
    bool windowMode = false;    // a window covering the screen instead of exclusive full screen
    bool fullScreen = true;     // the opposite of windowMode
    std::string externalEditor; // full path when the named file exists, else empty
    bool debugMode = false;     // trace and error log in QX.LOG
    bool traceMode = false;     // the card search reports its progress
    bool runtimeTest = false;   // error dumps on the clipboard and in the error box
    std::string textLanguage = "English";
    std::string textLanguageCharset;
    std::string helpLanguage = "English";
    std::string helpLanguageCharset;
    int blitOverdrawFactor() const { return blitOverdraw ? 2 : 1; }
};

} // namespace vm
