/*
 * Keeps the command's help texts as raw string constants and prints them: printUsage picks the
 * text by mode name, and usageError writes a short complaint plus a pointer to the mode's --help.
 * Each returns the exit code its caller hands straight back, 0 for help and 2 for a usage error,
 * matching the codes the overview text lists.
 */
#include "app/usage.h"

namespace app {

// Printed by --version after the word zorvane.
const char *const kVersion = "0.1.0";

namespace {

constexpr const char *kOverview = R"(Usage: zorvane MODE [arguments]

Modes:
  run FILE.qxa [options]      compile a program in memory and run it
  compile FILE.qxa [-o IMG]   write the compiled program (errors as file:line:column: error: ...)
  exec FILE.img [options]     run a compiled program
  build FILE.qxa [--media DIR] [-o GAME]   make a standalone game executable
  edit [FILE.qxa]             the full-screen editor (not available yet)
  help [COMMAND]              the help pages (not available yet)

  zorvane MODE --help         the options of a mode
  zorvane --version           the version

Exit codes: 0 the program ended normally, 1 a compile or runtime error or a command this version
does not have yet, 2 a usage error or a source file that cannot be read.
)";

// Starts with a blank line so it follows the one-line usage and description of run or exec, the
// two modes that share these options.
constexpr const char *kRunOptions = R"(
Options:
  --headless          no window: input from a script, frames to files, messages to stderr
                      (the default when there is no display)
  --frames N          end the run after N frames
  --dump-frames DIR   save every frame as DIR/frame-NNNNNN.png (headless)
  --input FILE        keyboard and mouse input script (headless; see docs/input-scripts.md)
  --console FILE      write everything the program prints to FILE instead of stdout
  --audio-out FILE    write the run's whole mixed sound to FILE as a WAV (16-bit stereo 44100 Hz)
                      instead of playing it; a headless run gives the same bytes every time
  --realtime          a headless run follows the wall clock instead of its own exact clock
  --record FILE       record input and clock readings, for --replay
  --replay FILE       replay a recorded run exactly
  --fullscreen        full screen instead of a window
  -- ARGS...          the rest is the program's command line
)";

// Printed whole for build, usage line and description included, unlike run and exec, which combine
// two pieces.
constexpr const char *kBuildHelp = R"(Usage: zorvane build FILE.qxa [--media DIR] [-o GAME] [--quiet]
Compiles the program and writes a standalone game: one executable file holding a copy of zorvane,
the compiled program and the game's media files. It runs on any Linux machine of this kind that
has the runtime libraries installed (see the README), with no other file beside it.

  --media DIR   pack every media file under DIR (pictures, sounds, music, video, models, text and
                data files: see the README); a program asks for one by its path below DIR, e.g.
                "gfx\intro.bmp" for DIR/gfx/intro.bmp, and the game finds it inside itself
  -o GAME       the game file to write (default: the source name without .qxa)
  --quiet       print nothing but warnings and errors

Each media file is listed as it is added, with its size. Symbolic links are not followed and hidden
folders are not walked. Two builds of the same files give the same bytes. A failed build writes
nothing and leaves an earlier game of the same name as it was; the exit code is then 1.
)";

} // namespace

int printUsage(const std::string &mode, std::FILE *out) {
    // An empty mode prints the overview; main sends it to stderr when no mode is given and to
    // stdout for a bare --help.
    if (mode.empty()) {
        std::fputs(kOverview, out);
    } else if (mode == "run") {
        // Run and exec differ only in their first two lines; both then print kRunOptions.
        std::fputs("Usage: zorvane run FILE.qxa [options] [-- ARGS...]\nCompiles the program in memory and runs it.\n",
                   out);
        std::fputs(kRunOptions, out);
    } else if (mode == "exec") {
        std::fputs("Usage: zorvane exec FILE.img [options] [-- ARGS...]\nRuns a compiled program.\n", out);
        std::fputs(kRunOptions, out);
    } else if (mode == "compile") {
        // The compile help is one literal joined from adjacent strings, including its own exit
        // codes.
        std::fputs("Usage: zorvane compile FILE.qxa [-o FILE.img] [--list]\n"
                   "Compiles a program and writes its image (default: the source name with .img).\n"
                   "Errors are printed as file:line:column: error: message, with the line and a caret\n"
                   "under the place; the exit code is then 1 (2 when the source cannot be read).\n"
                   "Warns about commands this version does not have yet.\n"
                   "  --list   also print the compiled code, one instruction per line\n",
                   out);
    } else if (mode == "build") {
        std::fputs(kBuildHelp, out);
    } else if (mode == "edit") {
        std::fputs("Usage: zorvane edit [FILE.qxa]\nThe full-screen editor. Not available in this version yet.\n", out);
    } else if (mode == "help") {
        std::fputs("Usage: zorvane help [COMMAND]\nThe help pages. Not available in this version yet.\n", out);
    }
    // A mode with no text here prints nothing and still returns 0.
    return 0;
}

int usageError(const std::string &mode, const std::string &message) {
    // With mode "build" this prints "zorvane build: message" and "Try 'zorvane build --help'.";
    // with an empty mode both the space and the mode drop out, giving "zorvane: message" and "Try
    // 'zorvane --help'.". The temporary string from mode + " " lives until the whole call ends, so
    // its pointer stays valid inside fprintf.
    std::fprintf(stderr, "zorvane%s%s: %s\nTry 'zorvane %s--help'.\n", mode.empty() ? "" : " ", mode.c_str(),
                 message.c_str(), mode.empty() ? "" : (mode + " ").c_str());
    // 2 is the usage exit code, the same value as main's kExitUsage.
    return 2;
}

} // namespace app
