// libtiff, opened when the first TIFF file is read: linked into the executable, it and the dozen
// libraries it depends on (WebP, zstd, LZMA, LERC, JBIG, ...) would be loaded at every start,
// which costs several milliseconds of every run that never reads a TIFF file.
#pragma once

#include <tiffio.h> // libtiff: the types and signatures of the entry points below

#include <string>

namespace display::codecs {

struct TiffLibrary {
    std::string error; // empty when every entry point was found
    decltype(&TIFFSetErrorHandler) setErrorHandler = nullptr;
    decltype(&TIFFSetWarningHandler) setWarningHandler = nullptr;
    decltype(&TIFFOpenOptionsAlloc) openOptionsAlloc = nullptr;
    decltype(&TIFFOpenOptionsFree) openOptionsFree = nullptr;
    decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) setMaxSingleMemAlloc = nullptr;
    decltype(&TIFFOpenOptionsSetErrorHandlerExtR) setErrorHandlerExtR = nullptr;
    decltype(&TIFFOpenOptionsSetWarningHandlerExtR) setWarningHandlerExtR = nullptr;
    decltype(&TIFFClientOpenExt) clientOpenExt = nullptr;
    decltype(&TIFFClose) close = nullptr;
    decltype(&TIFFGetField) getField = nullptr;
    decltype(&TIFFRGBAImageOK) rgbaImageOk = nullptr;
    decltype(&TIFFRGBAImageBegin) rgbaImageBegin = nullptr;
    decltype(&TIFFRGBAImageGet) rgbaImageGet = nullptr;
    decltype(&TIFFRGBAImageEnd) rgbaImageEnd = nullptr;
};

// The library, loaded on the first call (its process-wide message handlers silenced then, so it
// never prints to the terminal); `error` says why when it cannot be used.
const TiffLibrary &tiffLibrary();

} // namespace display::codecs
