// Loading and saving whole arrays: integer and real arrays as raw 32-bit words, string arrays as
// lines (services/array_file_format.h).
//
// The array is the one the element read before the command reached: its result, the command's
// second operand, remembers the array it came from (the ReferenceTable), whatever the number of
// subscripts. A saved file replaces the old one only once it is complete, so a full disk or a
// read-only folder leaves the old file as it was.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "services/array_file_format.h"
#include "services/file_family.h"
#include "services/services_families.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace services {
namespace {

constexpr int kArrayFileFailed = 104;
constexpr int kNoArray = 109;

enum class Form { Words, Lines };

// The array the element read before the command reached, when it exists and suits the form;
// nullptr (109 raised) otherwise.
vm::ArrayEntry *arrayOfCommand(vm::Machine &m, Form form) {
    const int cell = vm::cellIndex(m, m.pc[1].cell);
    const unsigned slot = cell >= 0 && cell < vm::kIntVarBase ? m.refs[cell].arraySlot - 1u : ~0u;
    vm::ArrayEntry *array = slot < static_cast<unsigned>(vm::kVariableCellCount) ? &m.arrays[slot] : nullptr;
    const bool suits = array && array->storage && array->total > 0 &&
                       (form == Form::Lines ? array->kind == vm::ArrayKind::String
                                            : array->kind == vm::ArrayKind::Int || array->kind == vm::ArrayKind::Real);
    if (!suits) {
        vm::raise(m, kNoArray);
        return nullptr;
    }
    return array;
}

// 5001, 5002 file, array(0): words; 5003 file, array$(0): lines. A missing file is created empty.
template <Form kForm> void loadArray(vm::Machine &m) {
    const std::string name = textOperand(m, 0);
    vm::ArrayEntry *array = arrayOfCommand(m, kForm);
    m.pc += 2;
    if (!array)
        return;
    const std::string path = readPath(m, name);
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        platform::createNewFile(path);
    std::FILE *file = std::filesystem::is_regular_file(path, error) ? std::fopen(path.c_str(), "rbe") : nullptr;
    if (!file)
        return vm::raise(m, kArrayFileFailed);
    FileSource source(file);
    const size_t count = static_cast<size_t>(array->total);
    if constexpr (kForm == Form::Words) {
        arrays::readWords(source, array->storage, count);
    } else {
        char **elements = static_cast<char **>(array->storage);
        arrays::LineReader lines(source);
        std::string line;
        for (size_t k = 0; k < count; ++k) {
            const bool read = lines.next(line);
            char *text = read ? vm::newString(line.data(), line.size()) : vm::newString("", 0);
            vm::deleteString(elements[k]);
            elements[k] = text;
        }
    }
    std::fclose(file);
}

// 5004, 5005 file, array(0); 5006 file, array$(0).
template <Form kForm> void saveArray(vm::Machine &m) {
    const std::string path = diskPath(m, textOperand(m, 0));
    vm::ArrayEntry *array = arrayOfCommand(m, kForm);
    m.pc += 2;
    if (!array)
        return;
    const size_t count = static_cast<size_t>(array->total);
    const std::string bytes = kForm == Form::Words
                                  ? arrays::wordsOf(array->storage, count)
                                  : arrays::linesOf(static_cast<const char *const *>(array->storage), count);
    if (!platform::writeFileAtomically(path, bytes))
        vm::raise(m, kArrayFileFailed);
}

constexpr vm::CommandEntry kArrayFileCommands[] = {
    {5001, &loadArray<Form::Words>, "load an integer array from a file"},
    {5002, &loadArray<Form::Words>, "load a real array from a file"},
    {5003, &loadArray<Form::Lines>, "load a string array from a file"},
    {5004, &saveArray<Form::Words>, "save an integer array to a file"},
    {5005, &saveArray<Form::Words>, "save a real array to a file"},
    {5006, &saveArray<Form::Lines>, "save a string array to a file"},
};

} // namespace

void installArrayFiles(vm::FamilyHost &host) {
    vm::registerCommands(host.machine(), kArrayFileCommands);
    attachProgramFiles(host);
}

} // namespace services
