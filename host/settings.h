// SETUP.INI: read once at start-up. Every flag is on only when its value is exactly "1".
#pragma once

#include <string>
#include <vector>

#include "host/host_paths.h"
#include "vm/run_settings.h"

namespace host {

constexpr const char *kSettingsFile = "SETUP.INI";
constexpr const char *kSettingsSection = "SETTINGS";
constexpr const char *kLogFile = "QX.LOG";

using Settings = vm::RunSettings;

// Reads SETUP.INI of the executable folder (TRACEMODE and RUNTIMETEST from the start directory's),
// in the order BLITFLIPMODE, BLITOVERDRAW, WINDOWMODE, EXTERNALEDITOR, DEBUGMODE, TRACEMODE,
// RUNTIMETEST. Turning on a diagnostic mode deletes QX.LOG in the start directory. A file that
// cannot be read gives the defaults and a line in `warnings`.
Settings readSettings(const HostPaths &paths, std::vector<std::string> &warnings);

} // namespace host
