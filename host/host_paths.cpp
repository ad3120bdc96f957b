/*
 * Builds the run's folders and work-file paths: hostPathsFor derives them from folders it is
 * given, and fixHostPaths asks the platform for this process's folders, feeds them through
 * hostPathsFor and then replaces the install folder.
 */
#include "host/host_paths.h"

#include "platform/files.h"

namespace host {

HostPaths hostPathsFor(const std::string &startDirectory, const std::string &executablePath,
                       const std::string &temporaryFolder, const std::string &configFolder) {
    HostPaths p;
    p.startDirectory = startDirectory;
    p.executablePath = executablePath;
    p.executableFolder = platform::folderOf(executablePath);
    // This defaults to the executable's folder; fixHostPaths then overrides it with the platform's
    // install folder.
    p.installFolder = p.executableFolder;
    p.temporaryFolder = temporaryFolder;
    p.workFile1 = temporaryFolder + "/workfile.tmp";
    p.workFile2 = temporaryFolder + "/workfil2.tmp";
    p.waveWorkFile = temporaryFolder + "/workfile.wav";
    p.configFolder = configFolder;
    // Starts out as the start directory.
    p.runDirectory = startDirectory;
    return p;
}

HostPaths fixHostPaths() {
    std::string temporary = platform::temporaryFolder();
    // Without a private temporary folder the work files fall back to the start directory's.
    if (temporary.empty())
        temporary = platform::currentDirectory();
    HostPaths paths =
        hostPathsFor(platform::currentDirectory(), platform::executablePath(), temporary, platform::configFolder());
    paths.installFolder = platform::installFolder();
    return paths;
}

} // namespace host
