/*
 * Turns the build mode's arguments into a builder::BuildRequest, fills in its defaults and checks
 * the target's folder, then hands the request to builder::buildGame with an observer that prints
 * warnings to stderr and, unless --quiet is given, each added media file. The result decides the
 * exit code: 2 for the usage errors found before building, 1 after printing why the build failed,
 * 0 after the summary line.
 */
#include "app/build_mode.h"

#include <cstdio>
#include <string>

#include "app/usage.h"
#include "builder/game_builder.h"
#include "platform/files.h"
#include "platform/folder_reader.h"

namespace app {
namespace {

// "games/pong.qxa" -> "games/pong"; a name without an ending stays as it is.
std::string withoutEnding(const std::string &path) {
    // A dot counts as an ending only with a name before it in the last path part, so "dir/.hidden"
    // and ".x" stay whole.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    const bool ending = dot != std::string::npos && (slash == std::string::npos ? dot > 0 : dot > slash + 1);
    return ending ? path.substr(0, dot) : path;
}

std::string bytesText(uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace

int buildMode(int argc, char **argv) {
    builder::BuildRequest request;
    bool quiet = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // Help returns 0 at once, before any later argument is checked.
        if (a == "--help" || a == "-h")
            return printUsage("build");
        if (a == "--quiet" || a == "-q") {
            quiet = true;
        } else if (a == "-o" || a == "--media") {
            // An absent or empty value after -o or --media is a usage error; otherwise i steps
            // past the value.
            if (i + 1 >= argc || !*argv[i + 1])
                return usageError("build", a + (a == "-o" ? " needs a file name" : " needs a folder"));
            (a == "-o" ? request.target : request.mediaFolder) = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not match here and is taken as the source name.
            return usageError("build", "unknown option '" + a + "'");
        } else if (request.source.empty()) {
            request.source = a;
        } else {
            return usageError("build", "one source file at a time");
        }
    }
    if (request.source.empty())
        return usageError("build", "which source file? (zorvane build FILE [--media DIR] [-o GAME])");
    if (request.target.empty())
        request.target = withoutEnding(request.source);
    // A source with no ending gets itself as the default target, which this refuses.
    if (request.target == request.source)
        return usageError("build", "the game would overwrite the source file");
    // A target folder that cannot be opened is a usage error, found before anything is built.
    if (!platform::Folder().open(platform::folderOf(request.target)))
        return usageError("build", "no folder for " + request.target);
    request.runtimeExecutable = platform::executablePath();
    request.installFolder = platform::installFolder();

    builder::BuildObserver observer;
    observer.warning = [](const std::string &text) {
        std::fprintf(stderr, "zorvane build: warning: %s\n", text.c_str());
    };
    if (!quiet) {
        // Flushed line by line, so that a pipe shows the progress as it happens.
        observer.added = [](const builder::AddedMedia &media) {
            std::printf("Adding %s... %s\n", media.shownName.c_str(), bytesText(media.bytes).c_str());
            std::fflush(stdout);
        };
        std::printf("Compiling %s...\n", request.source.c_str());
        std::fflush(stdout);
    }
    const builder::BuildResult result = builder::buildGame(request, observer);
    if (!result.ok) {
        // Compile reports are printed as they come, without the prefix other failures get.
        if (result.compileError)
            std::fputs(result.compileReport.c_str(), stderr);
        else
            std::fprintf(stderr, "zorvane build: %s\n", result.message.c_str());
        return 1;
    }
    if (!quiet)
        std::printf("Built %s: the program and %zu media file%s (%s of media), %s in all\n", request.target.c_str(),
                    result.mediaFiles, result.mediaFiles == 1 ? "" : "s", bytesText(result.mediaBytes).c_str(),
                    bytesText(result.gameBytes).c_str());
    return 0;
}

} // namespace app
