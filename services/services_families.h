// The service command families beside the query list: files and folders, the clipboard and the
// registry, the system commands, and array files. Each installs its table and its state on the host's
// machine (host/families.cpp lists them).
#pragma once

namespace vm {
class FamilyHost;
}

namespace services {

// The directory, whole-file, file slot and archive block commands (they share the slots and the
// program's current folder: services/file_family.h).
void installFiles(vm::FamilyHost &host);
void installClipboardAndRegistry(vm::FamilyHost &host);
void installSystemCommands(vm::FamilyHost &host);
void installArrayFiles(vm::FamilyHost &host);

} // namespace services
