// Fuzzes the archive block reader with untrusted bytes: folder and file blocks of any declared sizes,
// and the stored-name check that keeps unpacked files inside their folder. A name the check accepts
// must never hold a part that leaves the folder.
// Links: zv_services
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "services/archive_format.h"
#include "services/byte_stream.h"

namespace {

class CheckedTarget final : public services::archive::UnpackTarget {
  public:
    bool begin(const std::string &storedName, uint32_t) override {
        std::vector<std::string> parts;
        if (!services::archive::safeStoredName(storedName, parts))
            return false;
        for (const std::string &part : parts)
            if (part.empty() || part == "." || part == ".." || part.find_first_of("\\/:") != std::string::npos)
                std::abort();
        written_ = 0;
        return true;
    }
    void write(std::string_view bytes) override {
        written_ += bytes.size();
        if (bytes.empty() || bytes.size() > 65536)
            std::abort();
    }
    void end(bool) override {}

  private:
    size_t written_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    {
        services::MemorySource source(bytes);
        CheckedTarget target;
        services::archive::readFolderBlock(source, target);
    }
    {
        services::MemorySource source(bytes);
        CheckedTarget target;
        services::archive::readFileBlock(source, "file.dat", target);
    }
    std::vector<std::string> parts;
    services::archive::safeStoredName(bytes, parts);
    return 0;
}
