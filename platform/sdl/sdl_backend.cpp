/*
 * Runs the program's window, input, clipboard and message boxes on SDL through the SdlApi table.
 * createSdlBackend opens a window, a renderer and a streaming texture of the fixed screen size,
 * and the object then serves the Backend interface. Input is pulled lazily: nextEvent polls SDL
 * only while its own queue is empty, and translate turns one SDL event into zero or more system
 * events, such as a key press followed by a control character. Frames are streamed into the
 * texture and scaled to the window at a fixed logical size, which also maps mouse positions back
 * to screen pixels. Time is counted from the end of open on the steady clock.
 */
#include "platform/sdl/sdl_backend.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <thread>

#include "platform/sdl/scancodes.h"
#include "platform/sdl/sdl_api.h"
#include "platform/sdl/sdl_controllers.h"
#include "platform/western_text.h"

namespace platform::sdl {
namespace {

// UTF-8 text to the system's characters, the single-byte Western set; a character the set cannot
// hold is not typed.
void appendWestern(const char *utf8, std::deque<Event> &out) {
    const std::string_view text(utf8);
    for (size_t p = 0; p < text.size();) {
        uint32_t codePoint = static_cast<unsigned char>(text[p]);
        // ASCII is one byte; otherwise decodeUtf8 returns the sequence length and sets the code
        // point, and a length of 0 means the bytes do not decode.
        const size_t length = codePoint < 0x80 ? 1 : decodeUtf8(text, p, codePoint);
        // Only a byte above 0 becomes a Character event, so an undecodable sequence or a code
        // point without a Western byte types nothing.
        const int byte = length ? westernByteOf(codePoint) : -1;
        if (byte > 0)
            out.push_back(Event{EventType::Character, byte, 0});
        // An undecodable byte is stepped over alone, so the loop always advances: "aé" moves p
        // from 0 to 1, then by the two bytes of U+00E9 to 3.
        p += length ? length : 1;
    }
}

// Keys that produce a character message on Windows without producing SDL text input.
int controlCharacter(SDL_Keycode key) {
    // The returned values are the ASCII codes for carriage return, backspace, tab and escape; 0
    // means no character.
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

// The offscreen and dummy drivers show nothing to anybody.
bool videoDriverOnScreen(const SdlApi &sdl) {
    const char *driver = sdl.GetCurrentVideoDriver();
    // A null driver name counts as not on screen.
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool videoDriverShowsBoxes(const SdlApi &sdl) {
    if (!videoDriverOnScreen(sdl))
        return false;
    // ZORVANE_MESSAGES set to "stderr" sends messages to standard error even on a visible display.
    const char *forced = std::getenv("ZORVANE_MESSAGES");
    return !(forced && !std::strcmp(forced, "stderr"));
}

class SdlBackend final : public Backend {
  public:
    // Controllers go first, then texture, renderer and window, the reverse of the order open
    // created them.
    ~SdlBackend() override {
        if (!sdl_)
            return; // SDL could not be loaded: nothing was started
        controllers_.reset();
        if (texture_)
            sdl_->DestroyTexture(texture_);
        if (renderer_)
            sdl_->DestroyRenderer(renderer_);
        if (window_)
            sdl_->DestroyWindow(window_);
        sdl_->QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool open(const PlatformOptions &options, std::string &error) {
        std::string why;
        sdl_ = sdlApi(why);
        if (!sdl_) {
            error = "cannot start the display: " + why;
            return false;
        }
        // Stops SDL installing its own interrupt and termination handlers, which would turn those
        // signals into quit events.
        sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Cleared so that GetError below reports this failure and not an older message.
        sdl_->ClearError();
        if (sdl_->InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("cannot start the display: ") + sdl_->GetError();
            return false;
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | (options.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) |
                       (options.coverScreen ? SDL_WINDOW_MAXIMIZED : 0);
        window_ = sdl_->CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     kScreenWidth, kScreenHeight, flags);
        // Each step runs only if the previous one succeeded, so a null texture_ stands for any of
        // the three failures and one check reports the latest SDL error.
        if (window_)
            renderer_ = sdl_->CreateRenderer(window_, -1, 0);
        if (renderer_) {
            // Logical size: the frame is scaled with its aspect kept, and mouse positions arrive in
            // logical screen pixels.
            sdl_->RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
            // RGB888 uses four bytes per pixel with the top byte unused, which is why present
            // passes a pitch of kScreenWidth * 4.
            texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                           kScreenHeight);
        }
        if (!texture_) {
            error = std::string("cannot create the window: ") + sdl_->GetError();
            return false;
        }
        // Without this SDL sends no SDL_TEXTINPUT events, and appendWestern never runs.
        sdl_->StartTextInput();
        controllers_ = createSdlControllers();
        // clockMicros counts from this moment.
        start_ = std::chrono::steady_clock::now();
        return true;
    }

    std::string name() const override { return "sdl"; }
    bool headless() const override { return false; }

    uint64_t clockMicros() override {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now() - start_).count());
    }
    // Instruction counts do not affect this back-end's real-time clock.
    void addInstructions(uint64_t) override {}
    // Sleeps the difference; a deadline already past returns at once.
    void waitUntilMicros(uint64_t deadline) override {
        uint64_t now = clockMicros();
        if (deadline > now)
            std::this_thread::sleep_for(std::chrono::microseconds(deadline - now));
    }

    bool nextEvent(Event &event, uint64_t) override {
        SDL_Event e;
        // Polling stops once translate has queued anything, so the events of one SDL event are
        // handed out in order before SDL is read again; the frame count is not used here.
        while (pending_.empty() && sdl_->PollEvent(&e))
            translate(e);
        if (pending_.empty())
            return false;
        event = pending_.front();
        pending_.pop_front();
        return true;
    }

    void present(const uint32_t *pixels, uint64_t) override {
        // With null pixels the texture keeps its previous frame, which is presented again.
        if (pixels)
            sdl_->UpdateTexture(texture_, nullptr, pixels, kScreenWidth * 4);
        // Clearing to black fills the bars left around the frame when the window's aspect differs.
        sdl_->SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        sdl_->RenderClear(renderer_);
        sdl_->RenderCopy(renderer_, texture_, nullptr, nullptr);
        sdl_->RenderPresent(renderer_);
    }

    bool setClipboardText(const std::string &text) override { return sdl_->SetClipboardText(text.c_str()) == 0; }
    std::string clipboardText() override {
        char *text = sdl_->GetClipboardText();
        // SDL returns an allocated string that must go back through SDL's free; null reads as
        // empty.
        std::string out = text ? text : "";
        sdl_->free(text);
        return out;
    }

    bool messageBox(const std::string &caption, const std::string &text, MessageIcon icon) override {
        Uint32 flags = icon == MessageIcon::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        // Returns true only when a box was shown; otherwise the message goes to standard error and
        // the result is false.
        if (videoDriverShowsBoxes(*sdl_) &&
            sdl_->ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), window_) == 0)
            return true;
        messageToStderr(caption, text);
        return false;
    }

    bool showsMessageBoxes() const override { return videoDriverShowsBoxes(*sdl_); }
    bool onScreen() const override { return videoDriverOnScreen(*sdl_); }
    void setTitle(const std::string &title) override { sdl_->SetWindowTitle(window_, title.c_str()); }

    void warpMouse(int x, int y) override {
        int windowX = x, windowY = y;
        // Converts logical screen pixels to window pixels, allowing for the scaling and bars; for
        // example, the centre of the screen lands at the centre of any window.
        sdl_->RenderLogicalToWindow(renderer_, static_cast<float>(x), static_cast<float>(y), &windowX, &windowY);
        sdl_->WarpMouseInWindow(window_, windowX, windowY);
    }
    void showCursor(bool shown) override {
        sdl_->ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
        // A hidden pointer stays inside the window, as the program draws its own.
        sdl_->SetWindowGrab(window_, shown ? SDL_FALSE : SDL_TRUE);
    }
    // A keyboard grab lets system shortcuts reach this window instead of the desktop.
    void holdSystemKeys(bool held) override { sdl_->SetWindowKeyboardGrab(window_, held ? SDL_TRUE : SDL_FALSE); }
    void minimiseWindow(bool minimised) override {
        if (minimised)
            sdl_->MinimizeWindow(window_);
        else
            sdl_->RestoreWindow(window_);
    }
    Controllers *controllers() override { return controllers_.get(); }

  private:
    void translate(const SDL_Event &e) {
        switch (e.type) {
        case SDL_QUIT:
            pending_.push_back({EventType::Quit});
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A key without a system scan code (0) yields no key event but can still yield its
            // control character.
            int code = systemScanCode(e.key.keysym.scancode);
            bool down = e.type == SDL_KEYDOWN;
            if (code)
                pending_.push_back({down ? EventType::KeyDown : EventType::KeyUp, code});
            // Only presses type, so Enter gives KeyDown followed by Character 13.
            if (down && controlCharacter(e.key.keysym.sym))
                pending_.push_back({EventType::Character, controlCharacter(e.key.keysym.sym)});
            break;
        }
        case SDL_TEXTINPUT:
            appendWestern(e.text.text, pending_);
            break;
        case SDL_MOUSEMOTION:
            // Positions are already in logical screen pixels because of RenderSetLogicalSize.
            pending_.push_back({EventType::MouseMove, e.motion.x, e.motion.y});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Left is 1 and right is 2; every other button, middle or extra, is reported as 3.
            int button = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2 : 3;
            pending_.push_back({e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp, button});
            break;
        }
        case SDL_MOUSEWHEEL:
            // A flipped wheel is negated, so the sign means the same physical direction on every
            // system.
            pending_.push_back(
                {EventType::MouseWheel, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y});
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                pending_.push_back({EventType::FocusGained});
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                pending_.push_back({EventType::FocusLost});
                break;
            case SDL_WINDOWEVENT_MOVED:
                pending_.push_back({EventType::Moved, e.window.data1, e.window.data2});
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                pending_.push_back({EventType::Resized, e.window.data1, e.window.data2});
                break;
            // Closing the window is reported the same as a quit request.
            case SDL_WINDOWEVENT_CLOSE:
                pending_.push_back({EventType::Quit});
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }

    const SdlApi *sdl_ = nullptr;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    std::deque<Event> pending_;
    std::unique_ptr<Controllers> controllers_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace

// A failed open destroys the backend here; the destructor returns early when SDL was never loaded
// and otherwise releases what open created.
std::unique_ptr<Backend> createSdlBackend(const PlatformOptions &options, std::string &error) {
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->open(options, error))
        return nullptr;
    return backend;
}

} // namespace platform::sdl
