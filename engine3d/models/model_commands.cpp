// The model file commands beyond loading: saving an object's animation, appending the animation of
// a pair of files, and converting a 3DS file into an X file.
#include <filesystem>
#include <iostream>

#include "engine3d/animation.h"
#include "engine3d/command_support.h"
#include "engine3d/models/model_loading.h"
#include "engine3d/models/x_animation.h"
#include "engine3d/scene.h"
#include "platform/files.h"
#include "platform/program_files.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace engine3d::models {
namespace {

constexpr int kFileMissing = 105;
constexpr int kFileExists = 106;
constexpr int kNotThreeDsName = 7931;
constexpr int kNotXName = 7932;
constexpr int kConversionFailed = 7102;
// The header line of an X file, which the second file of a pair leaves out.
constexpr size_t kHeaderLineBytes = 17;

std::string hostPath(vm::Machine &m, const std::string &name) {
    return platform::mapProgramPath(m.families.get<platform::ProgramFiles>(), name);
}

bool endsWithNoCase(const std::string &name, const std::string &ending) {
    if (name.size() < ending.size())
        return false;
    for (size_t k = 0; k < ending.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + k])) != ending[k])
            return false;
    return true;
}

// file, obj: the object's tracks as a text X file; nothing is written when the file cannot be.
void saveObjectAnimation(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(1)) : nullptr;
    if (!o)
        return;
    platform::writeFileAtomically(hostPath(m, op.text(0)), animationFileText(*o->tree));
}

// first file, second file, obj, start frame: the second file's objects follow the first's, and the
// last animation set of the two is appended; nothing happens when a file cannot be read.
void appendAnimationFromPair(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(2)) : nullptr;
    if (!o)
        return;
    auto media = [s](const std::string &name) { return s->resolveMedia ? s->resolveMedia(name) : name; };
    std::string first, second, why;
    if (platform::readBoundedFile(media(op.text(0)), first, kMaxModelFileBytes, &why) != platform::ReadOutcome::Read ||
        platform::readBoundedFile(media(op.text(1)), second, kMaxModelFileBytes, &why) != platform::ReadOutcome::Read)
        return;
    if (second.size() > kHeaderLineBytes)
        first.append(second, kHeaderLineBytes, std::string::npos);
    XDocument document;
    if (!parseXDocument(first, document, why))
        return;
    appendFromDocument(document, *o->tree, op.real(3), o->animation.totalFrames);
    o->animation.totalFrames = o->animation.endFrame = lastKeyTime(*o->tree);
}

// 3DS file, X file: the converted file, written only when it does not exist yet.
void convertThreeDs(vm::Machine &m) {
    Operands op(m, 2);
    const std::string from = op.text(0), to = op.text(1);
    if (!endsWithNoCase(from, "3ds"))
        return vm::raise(m, kNotThreeDsName);
    if (!endsWithNoCase(to, "x"))
        return vm::raise(m, kNotXName);
    Scene *s = sceneOf(m);
    const std::string source = s && s->resolveMedia ? s->resolveMedia(from) : hostPath(m, from);
    const std::string target = hostPath(m, to);
    std::string bytes, why;
    if (platform::readBoundedFile(source, bytes, kMaxModelFileBytes, &why) != platform::ReadOutcome::Read)
        return vm::raise(m, kFileMissing);
    std::error_code ec;
    if (std::filesystem::exists(target, ec))
        return vm::raise(m, kFileExists);
    std::string text;
    const auto trace = [](const std::string &line) { std::cout << line; };
    if (convertThreeDsToX(bytes, text, trace) != ThreeDsStatus::Converted)
        return vm::raise(m, kConversionFailed);
    platform::writeFileAtomically(target, text);
}

constexpr vm::CommandEntry kModelCommands[] = {
    {7259, &saveObjectAnimation, "save an object's animation as an X file"},
    {7260, &appendAnimationFromPair, "append the animation of a pair of X files"},
    {7941, &convertThreeDs, "convert a 3DS file into an X file"},
};

} // namespace

void registerModelCommands(vm::Machine &m) {
    vm::registerCommands(m, kModelCommands);
}

} // namespace engine3d::models
