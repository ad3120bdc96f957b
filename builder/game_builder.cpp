/*
 * Builds a standalone game in a fixed order: the target path is checked, the media folder opened
 * and the source compiled before anything is written, so mistakes are reported without touching
 * disk. A GameWriter then takes the runtime, the compiled program as the first entry and, through
 * MediaWalk, every media file found depth first. MediaWalk shares buildGame's BuildResult and
 * observer: stop() records the message and returns false, which unwinds the whole recursion, while
 * warn() only reports and lets the walk go on. passOver must be called before walk, and finish()
 * runs only after the walk succeeds.
 */
#include "builder/game_builder.h"

#include <map>
#include <vector>

#include "builder/payload.h"
#include "compiler/compiler.h"
#include "platform/files.h"
#include "platform/folder_reader.h"

namespace builder {
namespace {

// A program's strings hold at most 255 characters, so a longer stored name can never be asked for.
constexpr size_t kMaxStoredName = 255;

// Only ASCII letters change; UTF-8 bytes stay as they are, so names that differ only in non-ASCII
// case get different keys.
std::string lowerCase(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// What in a stored name would make the game read it as another name, or "" when nothing does.
std::string misreadName(const std::string &component, const std::string &storedName) {
    // The stored path uses backslashes as separators, so a component "a\b" would read as folder
    // "a" holding "b".
    if (component.find('\\') != std::string::npos)
        return "a backslash in a name would read as a folder in the game";
    // This checks the whole stored path, so it can only match at the top level, where no folder
    // prefix comes first, e.g. a file named "C:x.bmp" directly in the media folder.
    if (storedName.size() >= 2 && storedName[1] == ':' &&
        ((storedName[0] >= 'A' && storedName[0] <= 'Z') || (storedName[0] >= 'a' && storedName[0] <= 'z')))
        return "a name beginning with a drive letter would read as a drive in the game";
    return {};
}

// Holds references to the writer, observer and result owned by buildGame, so it must not outlive
// that call.
class MediaWalk {
  public:
    MediaWalk(GameWriter &game, const BuildObserver &observer, BuildResult &result)
        : game_(game), observer_(observer), result_(result) {}

    // Files never packed: the game being written and an earlier game it replaces.
    void passOver(const platform::FileIdentity &identity) { passedOver_.push_back(identity); }

    // Returns false to end the whole build, with the reason already in result_.message; true means
    // this folder and everything under it was handled.
    bool walk(const platform::Folder &folder, const std::string &storedPrefix, const std::string &shownPrefix) {
        std::vector<platform::FolderEntry> entries;
        std::string reason;
        if (!folder.list(entries, &reason))
            return stop("cannot read the folder " + (shownPrefix.empty() ? "." : shownPrefix) + ": " + reason);
        for (const platform::FolderEntry &entry : entries) {
            // Cancellation is only checked when a callback is set, and only between entries, so a
            // file being packed is finished first.
            if (observer_.cancelled && observer_.cancelled()) {
                result_.cancelled = true;
                return stop("the build was cancelled");
            }
            const std::string stored = storedPrefix + entry.name;
            const std::string shown = shownPrefix + printableName(entry.name);
            bool going = true;
            // A warned link leaves going true, so the walk continues; files without a media ending
            // are skipped with no warning at all.
            if (entry.kind == platform::EntryKind::Link)
                warn(shown + " is a symbolic link: passed over (links are not followed)");
            else if (entry.kind == platform::EntryKind::Folder)
                going = walkFolder(folder, entry, stored, shown);
            else if (isMediaFileName(entry.name) && !isPassedOver(entry.identity))
                going = pack(folder, entry, stored, shown);
            if (!going)
                return false;
        }
        return true;
    }

  private:
    bool walkFolder(const platform::Folder &parent, const platform::FolderEntry &entry, const std::string &stored,
                    const std::string &shown) {
        // Tools keep their own files in hidden folders (".git", ".cache"); they are never game media.
        if (entry.name[0] == '.')
            return true;
        if (std::string why = misreadName(entry.name, stored); !why.empty())
            return stop(shown + ": " + why);
        // Its files' names would be at least the folder's, a backslash and one character.
        if (stored.size() + 2 > kMaxStoredName) {
            warn(shown + " is passed over: the names of the files in it would be longer than 255 characters, "
                         "more than a program can ask for");
            return true;
        }
        platform::Folder folder;
        std::string reason;
        if (!folder.openInside(parent, entry.name, &reason))
            return stop("cannot read the folder " + shown + ": " + reason);
        // Children get a backslash in the stored name and a slash in the shown name; the recursion
        // depth follows the folder depth.
        return walk(folder, stored + "\\", shown + "/");
    }

    bool pack(const platform::Folder &folder, const platform::FolderEntry &entry, const std::string &stored,
              const std::string &shown) {
        if (std::string why = misreadName(entry.name, stored); !why.empty())
            return stop(shown + ": " + why);
        // Exactly 255 characters is still allowed; only longer names are passed over.
        if (stored.size() > kMaxStoredName) {
            warn(shown + " is passed over: its name is longer than 255 characters, more than a program can ask for");
            return true;
        }
        platform::InputFile file;
        // If the kind is not File, openInside is never called and this preset reason is the one
        // reported.
        std::string reason = "not a regular file";
        if (entry.kind != platform::EntryKind::File || !file.openInside(folder, entry.name, &reason))
            return stop("cannot read " + shown + ": " + reason);
        if (!game_.add(stored, file, &reason))
            return stop("cannot pack " + shown + ": " + reason);

        // The first file with a given lower-cased name is remembered; a later one is still packed
        // but warned about, e.g. "GFX\A.bmp" then "gfx\a.bmp" both key to "gfx\a.bmp".
        const auto [first, added] = firstOfName_.emplace(lowerCase(stored), shown);
        if (!added)
            warn(shown + " has the name of " + first->second +
                 " but for letter case: a program asking for either gets " + first->second);
        ++result_.mediaFiles;
        result_.mediaBytes += file.size();
        if (observer_.added)
            observer_.added({stored, shown, entry.name, file.size()});
        return true;
    }

    // buildGame passes over at most two identities, so a linear scan is enough.
    bool isPassedOver(const platform::FileIdentity &identity) const {
        for (const platform::FileIdentity &other : passedOver_)
            if (other == identity)
                return true;
        return false;
    }

    // Returns false so callers can write return stop(...) and pass the failure up.
    bool stop(const std::string &message) {
        result_.message = message;
        return false;
    }
    void warn(const std::string &message) {
        if (observer_.warning)
            observer_.warning(message);
    }

    GameWriter &game_;
    const BuildObserver &observer_;
    BuildResult &result_;
    std::vector<platform::FileIdentity> passedOver_;
    std::map<std::string, std::string> firstOfName_; // lower-cased stored name -> the first file shown
};

// Empty paths are never the same file, and a path that does not exist yet has no identity, so a
// new target always compares unequal.
bool sameFile(const std::string &a, const std::string &b) {
    platform::FileIdentity first, second;
    return !a.empty() && !b.empty() && platform::identityOf(a, first) && platform::identityOf(b, second) &&
           first == second;
}

// What can be told before compiling: a mistyped output path is reported at once.
std::string targetProblem(const BuildRequest &request) {
    const std::string &target = request.target;
    if (target.empty())
        return "no game file was named";
    // The target's folder must already exist; the target itself may be new, but must not be a
    // folder.
    std::string folder = platform::folderOf(target);
    platform::Folder existing;
    if (!existing.open(folder))
        return "no folder for " + target;
    if (platform::Folder asFolder; asFolder.open(target))
        return target + " is a folder";
    if (sameFile(target, request.source))
        return "the game would replace its source file " + request.source;
    if (sameFile(target, request.runtimeExecutable))
        return "the game would replace the runtime executable " + request.runtimeExecutable;
    return {};
}

} // namespace

// Copies whole UTF-8 sequences and escapes every other byte, e.g. "a", 0x01, 0xC3 0xA9 gives
// "a\x01é". Bytes 0x80 to 0xC1 and 0xF5 to 0xFF never start a sequence, and neither do 0x7F or
// control bytes.
std::string printableName(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t k = 0; k < name.size();) {
        const auto byte = static_cast<unsigned char>(name[k]);
        // The length of a well-formed UTF-8 sequence starting here, or 0.
        size_t length = byte >= 0x20 && byte < 0x7f    ? 1
                        : byte >= 0xc2 && byte <= 0xdf ? 2
                        : byte >= 0xe0 && byte <= 0xef ? 3
                        : byte >= 0xf0 && byte <= 0xf4 ? 4
                                                       : 0;
        // A sequence cut off by the end of the name, or one with a byte outside 0x80 to 0xBF after
        // its lead, drops to length 0.
        for (size_t i = 1; i < length; ++i)
            if (k + i >= name.size() || (static_cast<unsigned char>(name[k + i]) & 0xc0) != 0x80)
                length = 0;
        if (length > 0) {
            out.append(name.substr(k, length));
            k += length;
        } else {
            // Only the lead byte is escaped; the scan restarts at the next byte, so the stray
            // continuation bytes after it are then escaped one by one.
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
            ++k;
        }
    }
    return out;
}

BuildResult buildGame(const BuildRequest &request, const BuildObserver &observer) {
    BuildResult result;
    // Runs before compiling so a bad output path fails fast, before a possibly long compile.
    if (std::string problem = targetProblem(request); !problem.empty()) {
        result.message = problem;
        return result;
    }
    platform::Folder media;
    std::string reason;
    if (!request.mediaFolder.empty() && !media.open(request.mediaFolder, &reason)) {
        result.message = "cannot open the media folder " + request.mediaFolder + ": " + reason;
        return result;
    }

    compiler::CompileOptions options;
    options.installFolder = request.installFolder;
    compiler::CompileResult compiled = compiler::compileFile(request.source, options);
    if (!compiled.ok) {
        result.compileError = true;
        // Falls back to the source path when the compiler names no file, and copies it back so the
        // formatted report names the same file.
        result.file = compiled.file.empty() ? request.source : compiled.file;
        result.line = compiled.line;
        result.message = compiled.message;
        compiled.file = result.file;
        result.compileReport = compiler::formatReport(compiled);
        return result;
    }

    GameWriter game;
    platform::FileIdentity earlierGame;
    // Taken before begin creates the temporary file; replacing is false when no game exists at the
    // target yet.
    const bool replacing = platform::identityOf(request.target, earlierGame);
    // The program goes in before any media, because readers take the first entry to be the
    // program.
    if (!game.begin(request.target, request.runtimeExecutable, &result.message) ||
        !game.add(kProgramEntryName, {reinterpret_cast<const char *>(compiled.image.data()), compiled.image.size()},
                  &result.message))
        return result;
    if (!request.mediaFolder.empty()) {
        MediaWalk walk(game, observer, result);
        // Keeps the walk from packing the game into itself when the target lies inside the media
        // folder.
        walk.passOver(game.identity());
        if (replacing)
            walk.passOver(earlierGame);
        if (!walk.walk(media, "", ""))
            return result; // the writer goes away unfinished: nothing is left
    }
    // Only a successful finish puts the game in place; any earlier return leaves the writer
    // unfinished.
    if (!game.finish(&result.message))
        return result;
    result.gameBytes = game.size();
    result.ok = true;
    return result;
}

} // namespace builder
