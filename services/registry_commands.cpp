// Clipboard text and integer values in the user's registry.
//
// The clipboard is the platform's (an in-memory one in headless runs). The registry is the file-backed
// one of platform/registry.h, in the run's configuration folder beside win.ini, so values persist from
// run to run; it is written through a temporary file, so a failed write keeps the old values.
#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/registry.h"
#include "services/services_families.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace services {
namespace {

// Key paths and value names of 255 characters or more are refused, as the registry's own limit.
constexpr size_t kMaxRegistryName = 255;

platform::Registry registryOf(const vm::Machine &m) {
    return platform::Registry(m.windowsFolder.empty() ? std::string() : m.windowsFolder + "/registry.ini");
}

// 8071 text
void writeToClipboard(vm::Machine &m) {
    const std::string text = vm::text(*m.pc[0].cell);
    m.pc += 1;
    if (m.platform)
        m.platform->setClipboardText(text);
}

// 8072 result: the empty string when the clipboard holds no text.
void clipboardText(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    const std::string text = m.platform ? m.platform->clipboardText() : std::string();
    vm::setString(result, text.data(), std::min(text.size(), static_cast<size_t>(vm::kMaxStringLength)));
}

// 8081 key path, value name, value
void writeToRegistry(vm::Machine &m) {
    const std::string keyPath = vm::text(*m.pc[0].cell);
    const std::string name = vm::text(*m.pc[1].cell);
    const int32_t value = m.pc[2].cell->i;
    m.pc += 3;
    if (keyPath.size() >= kMaxRegistryName || name.size() >= kMaxRegistryName)
        return;
    registryOf(m).setInteger(keyPath, name, value);
}

// 8082 result, key path, value name: 0 for a missing key or value; a refused name leaves the result.
void readRegistry(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const std::string keyPath = vm::text(*m.pc[1].cell);
    const std::string name = vm::text(*m.pc[2].cell);
    m.pc += 3;
    if (keyPath.size() >= kMaxRegistryName || name.size() >= kMaxRegistryName)
        return;
    int32_t value = 0;
    result.i = registryOf(m).integer(keyPath, name, value) ? value : 0;
}

constexpr vm::CommandEntry kRegistryCommands[] = {
    {8071, &writeToClipboard, "put text on the clipboard"},
    {8072, &clipboardText, "the clipboard's text"},
    {8081, &writeToRegistry, "store an integer in the registry"},
    {8082, &readRegistry, "an integer stored in the registry"},
};

} // namespace

void installClipboardAndRegistry(vm::FamilyHost &host) {
    vm::registerCommands(host.machine(), kRegistryCommands);
}

} // namespace services
