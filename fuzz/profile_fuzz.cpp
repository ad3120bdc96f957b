// Profile files: SETUP.INI, the state section of win.ini and the registry file are all read by
// the profile file reader, and the interface language file has the same form. The input is read
// through each of them, looked up key by key, changed and written back to text.
// Links: zv_platform zv_compiler
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h> // mkdtemp, unlink, rmdir: the folder of the file the readers read

#include "compiler/language_file.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace {

// One file, rewritten for every input, in a folder of this process's own that goes when it ends.
class ScratchFile {
  public:
    ScratchFile() {
        const char *tmp = std::getenv("TMPDIR");
        folder_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvfuzz-XXXXXX";
        if (!::mkdtemp(folder_.data()))
            std::abort();
        path_ = folder_ + "/fuzz.ini";
    }
    ~ScratchFile() {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    const std::string &path() const { return path_; }

  private:
    std::string folder_, path_;
};

const std::string &profilePath() {
    static const ScratchFile file;
    return file.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (!platform::writeFileAtomically(profilePath(), text, nullptr, platform::Durability::Unsynced))
        std::abort();

    platform::ProfileFile file(profilePath());
    file.load();
    for (const std::string &section : file.sections()) {
        for (const auto &[key, value] : file.entries(section))
            if (value.size() > platform::kMaxProfileValue || file.get(section, key) != value)
                std::abort();
    }
    file.set("SETTINGS", "WINDOWMODE", "1\r\n[injected]");
    file.remove("ZorvaneStateData", "key");
    file.removeSection("SETTINGS");
    file.text();

    platform::Registry registry(profilePath());
    int32_t number = 0;
    std::string value;
    registry.integer("Software\\Zorvane", "value", number);
    registry.text("software/zorvane", "name", value);

    compiler::LanguageFile language;
    language.parse(text);
    language.text(compiler::LanguageFile::Compiler, 54);
    language.text(compiler::LanguageFile::Errors, 199);
    return 0;
}
