#include <utility>

#include "builder/payload.h"
#include "host/program_source.h"
#include "platform/private_folder.h"
#include "vm/machine.h"

namespace host {
namespace {

// Files the reader extracts are named "_virtual." and an ending (and, while being written, the
// writer's temporary names after that).
bool isExtractionFile(const std::string &name) {
    return name.starts_with("_virtual.");
}

// The game's files go into a folder of its own under the user's temporary folder, so copies of one
// game started side by side never read or delete each other's program or media.
class PayloadSource final : public ProgramSource {
  public:
    explicit PayloadSource(std::string executablePath) : executablePath_(std::move(executablePath)) {}

    bool open(const HostPaths &paths, std::string &why) override {
        temporaryFolder_ = paths.temporaryFolder;
        return reader_.read(executablePath_, &why) == builder::PayloadReader::Status::Ok;
    }

    LoadOutcome load(vm::Machine &m, const HostPaths &, std::string &why) override {
        if (reader_.entries().empty()) {
            why = "the game holds no program";
            return LoadOutcome::NoProgram;
        }
        if (!folder_.create(temporaryFolder_, "game-", isExtractionFile, &why)) {
            why = "cannot extract the program: " + why;
            return LoadOutcome::NoProgram;
        }
        reader_.setTemporaryFolder(folder_.path());
        std::string path;
        if (!reader_.extractProgram(&path)) {
            why = "cannot extract the program to " + folder_.path();
            return LoadOutcome::NoProgram;
        }
        return vm::loadImageFile(m, path, &why) ? LoadOutcome::Loaded : LoadOutcome::NotLoadable;
    }

    // The reader deletes the files it extracted; the folder goes once it is empty.
    void release() override {
        reader_.release();
        folder_.remove();
    }
    bool standalone() const override { return true; }
    builder::PayloadReader *payload() override { return &reader_; }

  private:
    std::string executablePath_;
    std::string temporaryFolder_;
    platform::PrivateFolder folder_;
    builder::PayloadReader reader_;
};

} // namespace

std::unique_ptr<ProgramSource> payloadSource(std::string executablePath) {
    return std::make_unique<PayloadSource>(std::move(executablePath));
}

} // namespace host
