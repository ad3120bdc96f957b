// The FTP and internet family: one FTP connection at a time, through libcurl (opened when a
// program first connects).
#pragma once

namespace vm {
class FamilyHost;
}

namespace net {

// Registers the FTP commands, keeps their state on the machine and closes the connection at every
// program start and when the program's resources are released.
void installNet(vm::FamilyHost &host);

} // namespace net
