// Creating, re-creating and releasing the display: card, mode, surfaces and the 3D device.
#include "display/display_device.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>

#include "display/card_choice.h"
#include "platform/gl_device.h"
#include "platform/platform.h"
#include "vm/machine.h"

namespace display {
namespace {

// Only ever set to true, by createDisplayObject; nothing here clears it, so it answers whether any
// display object was made in this process.
std::atomic<bool> displayObjectMade{false};

// Larger pictures than this would take gigabytes; no display offers them.
constexpr int kMaxSurfaceSide = 8192;

constexpr const char *kPrimaryDriver = "Primary Display Driver";
constexpr int kSystemErrorDisplayObject = 10003;
constexpr int kSystemErrorDisplayMode = 10004;
constexpr int kSystemErrorSurfaces = 10005;
constexpr int kWarningModeRefused = 1503;
constexpr int kWarningSurfacesFailed = 1504;

// Describes the machine's one adapter from its GL device, or a 2D-only adapter without one.
std::vector<Adapter> realAdapters(const platform::GlDeviceInfo *info) {
    // With no device info the adapter keeps its defaults: not hardware, no 3D and no texture
    // memory. createSurfaces then chooses system memory, and create3dDevice returns true without
    // making a device.
    Adapter a;
    if (info) {
        a.description = info->renderer.empty() ? kPrimaryDriver : info->renderer;
        a.hardware = !info->software;
        // Any GL device info counts as 3D, even a software one; only `hardware` reflects whether
        // the rasteriser is software.
        a.has3d = true;
        a.textureMemory = info->textureMemory;
        a.offscreenMemory = info->offscreenMemory;
        a.anisotropicFiltering = info->anisotropicFiltering;
        a.compressedTextures = info->compressedTextures;
    } else {
        a.description = kPrimaryDriver;
    }
    return {a};
}

} // namespace

bool displayObjectEverMade() {
    return displayObjectMade.load();
}

// DeviceKind::None has no case and falls to the default, giving "".
const char *deviceLabel(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::TnL:
        return "T&L";
    case DeviceKind::Hal:
        return "HAL";
    case DeviceKind::Rgb:
        return "RGB";
    case DeviceKind::Mmx:
        return "MMX";
    case DeviceKind::Other:
        return "OTHER";
    default:
        return "";
    }
}

// Built once, on the first call: 12 sizes times the depths 16, 24 and 32 make 36 modes, grouped by
// depth in the order of the size table.
const std::vector<DisplayMode> &standardModes() {
    static const std::vector<DisplayMode> modes = [] {
        std::vector<DisplayMode> list;
        const int sizes[][2] = {{320, 200}, {320, 240},  {400, 300},  {512, 384},  {640, 400},   {640, 480},
                                {800, 600}, {1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};
        for (int depth : {16, 24, 32})
            for (const auto &s : sizes)
                list.push_back({s[0], s[1], depth});
        return list;
    }();
    return modes;
}

DisplayDevice::DisplayDevice(DisplayEnvironment env)
    : env_(std::move(env)), primary_(std::make_unique<Surface>()), back_(std::make_unique<Surface>()) {
    // Precedence: adapters given by the environment, then a 2D-only adapter when 3D is not wanted,
    // then the fixed software device when headless, and only last a real GL context.
    if (!env_.adapters.empty()) {
        adapters_ = env_.adapters;
    } else if (!env_.want3d) {
        adapters_ = realAdapters(nullptr);
    } else if (env_.headless) {
        // The same software device on every machine; its context waits for the first 3D drawing.
        const platform::GlDeviceInfo software = platform::softwareGlDeviceInfo();
        adapters_ = realAdapters(&software);
    } else {
        // A window describes the real card, which only a context can tell.
        platform::GlDevice *gl = glDevice();
        // If no context can be had, the card is described as a 2D-only adapter; glDevice has
        // already recorded why.
        adapters_ = realAdapters(gl ? &gl->info() : nullptr);
    }
    setGamma(256, 256, 256);
    // Full screen is exclusive. createAtStartUp sets this again after the card choice has run.
    exclusive = !env_.windowMode;
    layout_.width = platform::kScreenWidth;
    layout_.height = platform::kScreenHeight;
}

DisplayDevice::~DisplayDevice() = default;

platform::GlDevice *DisplayDevice::glDevice() {
    // glTried_ limits acquisition to one attempt. After a failure, later calls return nullptr
    // without trying or recording the error again.
    if (!gl_ && env_.want3d && !glTried_) {
        glTried_ = true;
        std::string why;
        gl_ = platform::acquireGlDevice(env_.headless, why);
        if (!gl_)
            recordEngineError(why);
    }
    return gl_.get();
}

DisplayDevice *deviceOf(const vm::Machine &m) {
    return m.families.get<DisplayDevice>();
}

uint32_t DisplayDevice::millis() const {
    return env_.platform ? env_.platform->millis() : 0;
}

void DisplayDevice::recordEngineError(const std::string &text) {
    // The detail is cut to 255 characters, then copied to the attached machine and to the log when
    // either is present.
    engineDetail = text.substr(0, 255);
    if (machine)
        machine->engineDetail = engineDetail;
    if (env_.logEngineError)
        env_.logEngineError(engineDetail);
}

std::vector<DisplayMode> DisplayDevice::modes() const {
    // Modes given by the environment replace both the standard list and the display's real modes;
    // otherwise the real modes are added after the standard ones.
    std::vector<DisplayMode> list = env_.modes.empty() ? standardModes() : env_.modes;
    if (env_.modes.empty()) {
        for (const auto &real : platform::realDisplayModes())
            list.push_back({real.width, real.height, real.depth});
    }
    std::vector<DisplayMode> out;
    for (const auto &mode : list) {
        // Modes of 15 bits or fewer and modes with a zero or negative size are dropped.
        if (mode.depth <= 15 || mode.width <= 0 || mode.height <= 0)
            continue;
        // Duplicates, such as a real mode that also appears in the standard list, are kept only
        // once.
        if (std::find(out.begin(), out.end(), mode) == out.end())
            out.push_back(mode);
    }
    // Ordered by depth, then width, then height, so 1600x1200x16 comes before 320x200x24.
    std::stable_sort(out.begin(), out.end(), [](const DisplayMode &a, const DisplayMode &b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.width != b.width)
            return a.width < b.width;
        return a.height < b.height;
    });
    return out;
}

bool DisplayDevice::modeOffered(const DisplayMode &mode) const {
    // The list is rebuilt on every call, including the platform's real modes.
    const auto list = modes();
    return std::find(list.begin(), list.end(), mode) != list.end();
}

int DisplayDevice::createAtStartUp() {
    runCardChoice(*this);
    exclusive = !env_.windowMode;
    // The start mode is always 640x480 at depth3d, which is read only after the card choice has
    // run.
    requestedWidth = 640;
    requestedHeight = 480;
    requestedDepth = depth3d;
    if (!createDisplayObject(false))
        return kSystemErrorDisplayObject;
    // In a window the requested size is taken as it is, without consulting the offered modes.
    if (env_.windowMode) {
        screenWidth = requestedWidth;
        screenHeight = requestedHeight;
    } else if (!setMode(requestedWidth, requestedHeight, requestedDepth)) {
        return kSystemErrorDisplayMode;
    }
    if (!createSurfaces())
        return kSystemErrorSurfaces;
    // With a flip chain replayCount is 2, so two clear-and-present rounds reach both pages.
    for (int k = 0; k < 2; ++k) {
        clearBackBuffer();
        present();
    }
    return 0;
}

bool DisplayDevice::createDisplayObject(bool forcePrimary) {
    // The old surfaces are emptied before the adapter is chosen, so the display object never
    // starts with surfaces sized for a previous mode.
    primary_->reset(0, 0, 16);
    back_->reset(0, 0, 16);
    depth_.clear();
    depthClear_ = true;
    // When no adapter matches, the first adapter stays in use under the primary driver's name.
    adapterInUse = 0;
    cardName = kPrimaryDriver;
    if (adapters_.empty()) {
        recordEngineError("Failed to create DirectDraw Interface");
        return false;
    }
    // A card is looked for only in exclusive mode, without emulation, when not forced to the
    // primary, and when the chosen card is not the primary. An empty choice takes the first
    // adapter that has an identifier; otherwise the description must match exactly.
    if (exclusive && !emulation && !forcePrimary && chosenCard != kPrimaryDriver) {
        for (size_t k = 0; k < adapters_.size(); ++k) {
            const Adapter &a = adapters_[k];
            bool match = chosenCard.empty() ? a.hasIdentifier : a.description == chosenCard;
            // In trace mode each adapter examined costs a 100 ms wait, the matching one included.
            if (env_.traceMode && env_.platform)
                env_.platform->waitUntil(env_.platform->millis() + 100);
            if (match) {
                adapterInUse = static_cast<int>(k);
                cardName = a.description;
                break;
            }
        }
    }
    created = true;
    displayObjectMade.store(true);
    return true;
}

bool DisplayDevice::setMode(int width, int height, int depth) {
    // In a window the layout follows the asked-for size even when the mode is then refused.
    if (layout_.windowMode) {
        layout_.width = width;
        layout_.height = height;
    }
    // A window takes any picture size up to the largest a surface may have; full screen only the
    // modes the display offers.
    const bool fits = width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
    // A window accepts any size from 1 to 8192 on each side, at any depth. A window asked for
    // 10000x100 fails the fit test and is refused below, because it is not exclusive.
    if (!exclusive && fits) {
        screenWidth = width;
        screenHeight = height;
        return true;
    }
    // Full screen needs a depth of 16, 24 or 32 and an offered mode, so 640x480x15 is refused.
    if (!exclusive || (depth != 16 && depth != 24 && depth != 32) || !modeOffered({width, height, depth})) {
        char text[160];
        std::snprintf(text, sizeof text, "Could not set a display mode of %dx%dx%d", width, height, depth);
        recordEngineError(text);
        return false;
    }
    screenWidth = width;
    screenHeight = height;
    layout_.width = width;
    layout_.height = height;
    return true;
}

bool DisplayDevice::createSurfaces() {
    // This needs a successful createDisplayObject, which leaves adapters_ non-empty and
    // adapterInUse a valid index.
    const Adapter &adapter = adapters_[size_t(adapterInUse)];
    // Any requested depth other than 24 or 32, 15 for example, gives 16-bit surfaces.
    const int bitsPerPixel = requestedDepth == 24 || requestedDepth == 32 ? requestedDepth : 16;
    // Three buffers of the screen size, counted in 64 bits so the product cannot wrap. At
    // 640x480x16 that is 640*480*2*3 = 1,843,200 bytes, compared with the adapter's texture
    // memory.
    const uint64_t needed =
        uint64_t(uint32_t(screenWidth)) * uint64_t(uint32_t(screenHeight)) * uint64_t(bitsPerPixel / 8) * 3;
    // A software rasteriser has no video memory: its buffers are system memory.
    systemMemory = !adapter.hardware || adapter.textureMemory < needed || emulation;
    // A flip chain needs full screen, video memory and the blit-flip option off; otherwise
    // presentation copies.
    flipChain = !env_.blitFlipMode && exclusive && !systemMemory;
    // The pixels kept back by the last releaseSurfaces are freed here, just before new surfaces
    // take their place.
    releasedPixels_ = {};
    try {
        primary_->reset(screenWidth, screenHeight, bitsPerPixel);
        back_->reset(screenWidth, screenHeight, bitsPerPixel);
        depth_.clear(); // made on first use (depthBufferToDraw)
        depthClear_ = true;
    } catch (const std::bad_alloc &) {
        releaseSurfaces();
        recordEngineError(systemMemory ? "Failed to create a BackBuffer in system memory"
                                       : "Failed to create a Primary Surface for unknown reason");
        return false;
    }
    gammaSupported = true;
    primary_->setBlackKey();
    back_->setBlackKey();
    replayCount = flipChain ? 2 : 1;
    page = 0;
    // A failed 3D device fails the whole step, and the surfaces just made are released again.
    if (!create3dDevice()) {
        releaseSurfaces();
        return false;
    }
    return true;
}

bool DisplayDevice::create3dDevice() {
    // Reset first, so a 2D-only adapter, which returns just below, ends with kind None and default
    // caps.
    kind = DeviceKind::None;
    hardwareDevice = false;
    caps_ = DeviceCaps{};
    const Adapter &adapter = adapters_[size_t(adapterInUse)];
    // Without a 3D context the display runs 2D only: the 3D device is absent, which is no failure.
    if (!adapter.has3d)
        return true;
    // Status per attempt: two reserved places, then T&L, HAL, RGB, MMX.
    char status[7] = "......";
    const bool hardwareReady = adapter.hardware && !systemMemory;
    // An attempt does nothing once a kind has been chosen, so the first kind that works wins. A
    // hardware adapter in video memory gives "..1..." (T&L); a software adapter without emulation
    // gives "..001." (RGB); emulation gives "..2.1.".
    auto attempt = [&](int place, bool occurs, bool skip, bool works, DeviceKind k) {
        if (kind != DeviceKind::None || !occurs)
            return;
        if (skip) {
            if (place >= 0)
                status[place] = '2';
            return;
        }
        if (place >= 0)
            status[place] = works ? '1' : '0';
        if (works)
            kind = k;
    };
    attempt(2, true, emulation || !tnlAllowed, hardwareReady, DeviceKind::TnL);
    attempt(3, !emulation, false, hardwareReady, DeviceKind::Hal);
    attempt(4, true, false, true, DeviceKind::Rgb);
    attempt(5, emulation, false, true, DeviceKind::Mmx);
    attempt(-1, true, false, hardwareReady, DeviceKind::Other);
    if (kind == DeviceKind::None) {
        char text[256];
        std::snprintf(text, sizeof text, "[%s & %s] Failed to create a D3D Device from BackBuffer Surface", status,
                      adapter.description.c_str());
        recordEngineError(text);
        return false;
    }
    // Only the RGB and MMX kinds count as software; they keep textures and vertices in system
    // memory below.
    hardwareDevice = kind == DeviceKind::TnL || kind == DeviceKind::Hal || kind == DeviceKind::Other;
    // The fixed-function pipeline offers every blend factor, linear filtering, fog, mipmaps and all
    // texture address modes; a software device keeps its textures in system memory.
    const uint32_t allBlends =
        kBlendZero | kBlendOne | kBlendSrcColour | kBlendInvSrcColour | kBlendDestColour | kBlendInvDestColour;
    const GhostBlend ghost = ghostBlendFor(allBlends, allBlends);
    caps_.ghostBlendMode = ghost.mode;
    caps_.ghostBlendPair = ghost.pair;
    // 2 when the adapter filters anisotropically, otherwise 1.
    caps_.textureFilterMode = adapter.anisotropicFiltering ? 2 : 1;
    caps_.fogAvailable = true;
    caps_.vertexFog = true;
    caps_.mipmapping = true;
    caps_.addressWrap = caps_.addressMirror = caps_.addressClamp = true;
    caps_.compressedTextures = adapter.compressedTextures;
    caps_.texturesInVideoMemory = hardwareDevice;
    caps_.transformedVerticesInSystemMemory = !hardwareDevice;
    caps_.textureFormats = {"R5G6B5", "X1R5G5B5", "A1R5G5B5", "A4R4G4B4", "R8G8B8", "X8R8G8B8", "A8R8G8B8"};
    if (caps_.compressedTextures) {
        for (const char *f : {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5"})
            caps_.textureFormats.push_back(f);
    }
    return true;
}

void DisplayDevice::releaseSurfaces() {
    kind = DeviceKind::None;
    hardwareDevice = false;
    // Moving the pixels defers freeing them until the next createSurfaces or the device's
    // destruction.
    releasedPixels_[0] = std::move(primary_->pixels);
    releasedPixels_[1] = std::move(back_->pixels);
    // Both surfaces keep the back buffer's bit depth while empty.
    primary_->reset(0, 0, back_->bitsPerPixel());
    back_->reset(0, 0, back_->bitsPerPixel());
    depth_.clear();
    depthClear_ = true;
    gammaSupported = false;
}

void DisplayDevice::release() {
    // Listeners drop whatever refers to the surfaces before the surfaces go.
    for (auto &drop : onRelease)
        drop();
    releaseSurfaces();
    created = false;
}

bool DisplayDevice::recreate(vm::Machine &m, int width, int height, int depth) {
    const int oldWidth = requestedWidth, oldHeight = requestedHeight, oldDepth = requestedDepth;
    const bool oldEmulation = emulation;
    bool ok = true;
    release();
    // When emulating, the primary adapter is forced, skipping the chosen card.
    if (!createDisplayObject(emulation)) {
        m.engineDetail = engineDetail;
        vm::raise(m, kSystemErrorDisplayObject);
        return false;
    }
    auto fallBack = [&] {
        requestedWidth = oldWidth;
        requestedHeight = oldHeight;
        requestedDepth = oldDepth;
        emulation = oldEmulation;
        setMode(oldWidth, oldHeight, oldDepth);
    };
    // Set before setMode and createSurfaces, because createSurfaces takes its bit depth from
    // requestedDepth.
    requestedDepth = depth; // the surfaces take their depth from the requested mode
    if (!setMode(width, height, depth)) {
        // Saved because the fallback's setMode and createSurfaces can record their own failures
        // over it.
        const std::string detail = engineDetail;
        fallBack();
        // The previous mode comes back whole, surfaces included, so the program can go on.
        createSurfaces();
        engineDetail = m.engineDetail = detail;
        vm::raise(m, kWarningModeRefused);
        ok = false;
    } else if (!createSurfaces()) {
        // A second try in emulation puts the buffers in system memory and makes a software 3D
        // device.
        emulation = true;
        if (!createSurfaces()) {
            const std::string detail = engineDetail;
            fallBack();
            createSurfaces();
            engineDetail = m.engineDetail = detail;
            vm::raise(m, kWarningSurfacesFailed);
            ok = false;
        }
    }
    // On failure the requested mode stays the one fallBack restored.
    if (ok) {
        requestedWidth = width;
        requestedHeight = height;
        requestedDepth = depth;
    }
    for (int k = 0; k < 2; ++k) {
        clearBackBuffer();
        present();
    }
    // Listeners run after failures too, because the fallback has made surfaces again.
    for (auto &made : onRecreated)
        made();
    screenInvalid = true;
    return ok;
}

} // namespace display
