/*
 * Starts other programs by fork and exec in two ways. runProcess sends the child's stdout and
 * stderr to two files in the temporary folder, polls for the child's end until a deadline, then
 * reads both files into a ProcessResult and deletes them. openFile picks the program (the file
 * itself, or xdg-open for any other file) and prepares every argument before forking. It learns
 * whether exec worked through a close-on-exec pipe that the child writes its errno to only when
 * exec fails. When it does not wait, an extra fork orphans the program so nothing has to reap it.
 */
#include "platform/process.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>    // open for the output files
#include <sys/stat.h> // stat: is a file a program
#include <sys/wait.h> // waitpid
#include <thread>
#include <unistd.h> // fork, exec

#include "platform/files.h"

namespace platform {

ProcessResult runProcess(const std::vector<std::string> &arguments, const std::string &workingFolder,
                         const std::vector<std::string> &environment, int timeoutSeconds) {
    ProcessResult result;
    if (arguments.empty())
        return result;
    // The output files go to the temporary folder, or to /tmp when none is known.
    std::string folder = temporaryFolder();
    if (folder.empty())
        folder = "/tmp";
    // Unique among the processes this one starts at once from several threads.
    static std::atomic<uint64_t> started{0};
    std::string stem = folder + "/process-" + std::to_string(::getpid()) + "-" + std::to_string(started++);
    std::string outPath = stem + ".out", errPath = stem + ".err";

    // argv points into the strings of `arguments`, and execv needs the closing null entry.
    std::vector<char *> argv;
    for (const auto &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    pid_t child = ::fork();
    if (child < 0)
        return result;
    if (child == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Any failure to set up the child ends it with 127, which the parent sees as an ordinary
        // exit code 127.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
            ::_exit(127);
        // The entries change only the child's environment, because after the fork the parent's
        // environment is separate.
        for (const auto &entry : environment)
            ::putenv(const_cast<char *>(entry.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // Polls every 5 ms instead of blocking so the deadline can be checked. A child killed at the
    // deadline is reaped before its output is read, and exitCode stays -1 because it did not exit
    // normally.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // A failing waitpid gives up with exitCode -1 and no output.
        if (done < 0)
            return result;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only a normal exit sets exitCode; death by a signal leaves -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    readFile(outPath, result.out);
    readFile(errPath, result.err);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

} // namespace platform

namespace platform {
namespace {

bool isExecutableFile(const std::string &path) {
    struct stat st {};
    // Only regular files this process may execute count; a folder with the execute bit does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The executable a bare name stands for, through $PATH; empty when there is none.
std::string findInPath(const std::string &name) {
    // An unset or empty PATH falls back to the usual system folders.
    const char *path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // `start <= size` lets a trailing colon give a final empty entry, and every empty entry stands
    // for the current folder: "/bin:" tries "/bin/name" and then "./name".
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = folders.substr(start, end - start);
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + name;
        if (isExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

// Runs argv in the child of a fork. Only calls that are safe between fork and exec in a process
// with threads: everything is prepared before the fork. A failed exec writes its errno to `report`.
[[noreturn]] void execChild(char *const argv[], const char *folder, int report) {
    if (folder && ::chdir(folder) != 0) {
        const int cause = errno;
        (void)!::write(report, &cause, sizeof cause);
        ::_exit(127);
    }
    ::execv(argv[0], argv);
    // Reached only when execv fails; the parent takes this errno as proof that the program never
    // started.
    const int cause = errno;
    (void)!::write(report, &cause, sizeof cause);
    ::_exit(127);
}

} // namespace

// `started` lets a pair of quotes make an empty argument while runs of blanks make none. For
// example, a  "b c" \"d "" gives four arguments: a, b c, "d and an empty one.
std::vector<std::string> splitCommandLine(const std::string &line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false, started = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Only a backslash directly before a quote is special; any other backslash is kept as it
        // is.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            current += '"';
            started = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            started = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (started)
                arguments.push_back(std::move(current));
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments.push_back(std::move(current));
    return arguments;
}

bool openFile(const std::string &file, const std::string &parameters, const std::string &workingFolder, bool wait) {
    if (file.empty())
        return false;
    // A bare name is looked up in PATH; when it is not found, the empty result fails the
    // executable test. Any name with a slash is taken as a path.
    std::string program = file.find('/') == std::string::npos ? findInPath(file) : file;
    std::vector<std::string> arguments;
    if (isExecutableFile(program)) {
        arguments.push_back(program);
    } else {
        struct stat st {};
        const std::string opener = findInPath("xdg-open");
        // A file that is no program goes to xdg-open only when it was named by an existing path
        // and xdg-open is on PATH; a bare name that is no program fails.
        if (file.find('/') == std::string::npos || ::stat(file.c_str(), &st) != 0 || opener.empty())
            return false;
        arguments = {opener, file};
    }
    for (std::string &argument : splitCommandLine(parameters))
        arguments.push_back(std::move(argument));
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const char *folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

    int report[2];
    // O_CLOEXEC closes the write end at a successful exec, so the read below sees end of file; a
    // failed exec writes its errno into the pipe instead.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        // Without waiting, the program is started by a grandchild that nobody has to reap.
        if (!wait) {
            // The middle child exits at once, with 0, or with 127 when this fork failed. The
            // grandchild keeps the write end, so the parent's read still waits for the
            // grandchild's exec.
            const pid_t grandchild = ::fork();
            if (grandchild != 0)
                ::_exit(grandchild < 0 ? 127 : 0);
        }
        execChild(argv.data(), folder, report[1]);
    }
    ::close(report[1]);
    int cause = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &cause, sizeof cause); // nothing (end of file) once the exec succeeded
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    // Reaps the direct child: the program itself when waiting, the middle child otherwise.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Any bytes read are an errno, so the exec failed.
    if (got > 0)
        return false;
    // When waiting, the program's exit code does not matter; when not waiting, success needs the
    // middle child's fork to have worked.
    return wait || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace platform
