// Building a standalone game: the source compiled, a copy of the runtime executable, the Payload
// with the program and every media file of the project's folder tree, and the trailer. The zorvane
// command's build mode and the editor's project commands both call buildGame.
//
// The media walk, depth first, each folder's entries in the byte order of their names, so that two
// builds of the same files are the same bytes on any machine:
//  - a file whose name has a media ending (isMediaFileName) is packed as its path below the media
//    folder with backslashes ("gfx\intro.bmp"), in the letter case found on disk;
//  - symbolic links are never followed (a warning names each), hidden folders (".git") are not
//    walked, and the game being written is never packed into itself;
//  - a name no program can ask for (more than 255 characters) is passed over with a warning;
//  - a name the game would read as something else (a backslash inside it, a drive letter "C:" in
//    front of it), and a media file that cannot be read, stop the build.
// A failed build leaves no file behind and an earlier game of the same name as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace builder {

struct BuildRequest {
    std::string source;            // the program's source file
    std::string mediaFolder;       // the project's media folder; empty: a game without media
    std::string target;            // the game executable to write
    std::string runtimeExecutable; // the executable the game is a copy of (the running one, normally)
    std::string installFolder;     // the compiler's vocabulary and language files (see CompileOptions)
};

struct AddedMedia {
    std::string storedName; // "gfx\intro.bmp"
    std::string shownName;  // "gfx/intro.bmp", printable (see printableName)
    std::string fileName;   // "intro.bmp": what the editor's status line shows ("Adding %s...")
    uint64_t bytes = 0;
};

struct BuildObserver {
    std::function<bool()> cancelled;                  // asked before each media entry (Escape held)
    std::function<void(const AddedMedia &)> added;    // after each media file
    std::function<void(const std::string &)> warning; // an entry passed over, and why
};

struct BuildResult {
    bool ok = false;
    bool compileError = false; // then `file` and `line` say where (the editor puts its cursor there)
    bool cancelled = false;
    std::string message; // why it failed
    std::string file;
    int line = 0;
    std::string compileReport; // the compiler's report, as `zorvane compile` prints it
    size_t mediaFiles = 0;
    uint64_t mediaBytes = 0;
    uint64_t gameBytes = 0;
};

BuildResult buildGame(const BuildRequest &request, const BuildObserver &observer = {});

// A file name as a terminal can show it: bytes that are not UTF-8 text, and control characters,
// written as \xNN.
std::string printableName(std::string_view name);

} // namespace builder
