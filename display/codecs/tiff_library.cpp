/*
 * Loads libtiff at run time and looks up each entry point the TIFF reader needs, once per process.
 * load opens the shared library and fills every function pointer through find. Its error field
 * says either that the library is missing or which symbol was not found first. Only when all were
 * found does it reset the process-wide message handlers. tiffLibrary keeps the result in a
 * function-local static, so every call returns the same object.
 */
#include "display/codecs/tiff_library.h"

#include "platform/shared_library.h"

namespace display::codecs {
namespace {

template <typename Function> void find(void *library, const char *name, Function &function, std::string &error) {
    function = reinterpret_cast<Function>(platform::librarySymbol(library, name));
    // Only the first missing name is reported; later lookups still run and leave their own
    // pointers null.
    if (!function && error.empty())
        error = std::string("the TIFF library has no ") + name;
}

TiffLibrary load() {
    TiffLibrary lib;
    void *tiff = platform::openLibrary("libtiff.so.6", lib.error);
    if (!tiff) {
        lib.error = "the TIFF library is not installed (" + lib.error + ")";
        return lib;
    }
    find(tiff, "TIFFSetErrorHandler", lib.setErrorHandler, lib.error);
    find(tiff, "TIFFSetWarningHandler", lib.setWarningHandler, lib.error);
    find(tiff, "TIFFOpenOptionsAlloc", lib.openOptionsAlloc, lib.error);
    find(tiff, "TIFFOpenOptionsFree", lib.openOptionsFree, lib.error);
    find(tiff, "TIFFOpenOptionsSetMaxSingleMemAlloc", lib.setMaxSingleMemAlloc, lib.error);
    find(tiff, "TIFFOpenOptionsSetErrorHandlerExtR", lib.setErrorHandlerExtR, lib.error);
    find(tiff, "TIFFOpenOptionsSetWarningHandlerExtR", lib.setWarningHandlerExtR, lib.error);
    find(tiff, "TIFFClientOpenExt", lib.clientOpenExt, lib.error);
    find(tiff, "TIFFClose", lib.close, lib.error);
    find(tiff, "TIFFGetField", lib.getField, lib.error);
    find(tiff, "TIFFRGBAImageOK", lib.rgbaImageOk, lib.error);
    find(tiff, "TIFFRGBAImageBegin", lib.rgbaImageBegin, lib.error);
    find(tiff, "TIFFRGBAImageGet", lib.rgbaImageGet, lib.error);
    find(tiff, "TIFFRGBAImageEnd", lib.rgbaImageEnd, lib.error);
    if (lib.error.empty()) {
        // The few messages given before a file is open go through these process-wide handlers.
        lib.setErrorHandler(nullptr);
        lib.setWarningHandler(nullptr);
    }
    return lib;
}

} // namespace

const TiffLibrary &tiffLibrary() {
    // Built once, on the first call; C++ makes any concurrent first callers wait until it is done.
    static const TiffLibrary lib = load();
    return lib;
}

} // namespace display::codecs
