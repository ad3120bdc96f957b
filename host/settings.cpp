/*
 * Builds the run settings from the SETTINGS section of SETUP.INI: the install folder's copy
 * supplies every value except TRACEMODE and RUNTIMETEST, which come only from the start
 * directory's copy. Each copy is loaded once by a SettingsFile, whose flag() counts a key as on
 * only for the exact text "1". Any diagnostic mode that is turned on first deletes the log file in
 * the start directory, so the run begins a fresh one.
 */
#include "host/settings.h"

#include <cstdio>
#include <filesystem>

#include "platform/profile.h"

namespace host {
namespace {

struct SettingsFile {
    platform::ProfileFile file;
    explicit SettingsFile(const std::string &folder, std::vector<std::string> &warnings)
        : file(folder + "/" + kSettingsFile) {
        // Only the Unreadable status adds a warning; other statuses go on silently.
        if (file.load() == platform::ProfileFile::LoadStatus::Unreadable)
            warnings.push_back("cannot read " + file.path() + "; using the default settings");
    }
    std::string get(const char *key, const char *fallback) const { return file.get(kSettingsSection, key, fallback); }
    bool flag(const char *key) const { return get(key, "0") == "1"; }
};

} // namespace

Settings readSettings(const HostPaths &paths, std::vector<std::string> &warnings) {
    Settings s;
    SettingsFile installed(paths.installFolder, warnings);
    // Read twice only when the start directory is another folder: one warning per file.
    std::error_code ec;
    // When the two folders are one, the second read's warning goes to a discarded list, so an
    // unreadable file is reported once; if the check itself fails, ec is set, the result is false
    // and both warnings are kept.
    bool sameFolder = std::filesystem::equivalent(paths.installFolder, paths.startDirectory, ec);
    std::vector<std::string> ignored;
    SettingsFile started(paths.startDirectory, sameFolder ? ignored : warnings);

    auto startFresh = [&] { std::remove((paths.startDirectory + "/" + kLogFile).c_str()); };

    s.blitFlipMode = installed.flag("BLITFLIPMODE");
    s.blitOverdraw = installed.flag("BLITOVERDRAW");
    if (installed.flag("WINDOWMODE")) {
        s.windowMode = true;
        s.fullScreen = false;
    }
    std::string editor = installed.get("EXTERNALEDITOR", "");
    if (!editor.empty()) {
        std::string full = paths.installFolder + "/" + editor;
        if (std::filesystem::is_regular_file(full, ec))
            s.externalEditor = full;
    }
    if (installed.flag("DEBUGMODE")) {
        startFresh();
        s.debugMode = true;
    }
    if (started.flag("TRACEMODE")) {
        startFresh();
        s.traceMode = true;
    }
    if (started.flag("RUNTIMETEST")) {
        startFresh();
        s.runtimeTest = true;
    }
    s.textLanguage = installed.get("TEXTLANGUAGE", "English");
    s.textLanguageCharset = installed.get("TEXTLANGUAGE-CHARSET", "");
    s.helpLanguage = installed.get("HELPLANGUAGE", "English");
    s.helpLanguageCharset = installed.get("HELPLANGUAGE-CHARSET", "");
    return s;
}

} // namespace host
