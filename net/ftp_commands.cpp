// The FTP family's commands and functions, and its part in the host's run: the connection is
// closed at every program start and when the program's resources are released.
#include "net/net_family.h"

#include "net/ftp_state.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace net {
namespace {

// Raised as warnings: a standalone game goes on and reads the failure through the FTP functions.
constexpr int kConnectFailed = 8301;
constexpr int kFolderFailed = 8302;
constexpr int kUploadFailed = 8303;
constexpr int kDeleteFailed = 8304;
constexpr int kDownloadFailed = 8305;

// Reads the text of the operand cell k places after pc without moving pc, so each command reads
// all its operands first and only then advances pc past them.
std::string stringOperand(const vm::Machine &m, int k) {
    return vm::text(*m.pc[k].cell);
}

// 8201 server, user, password
void ftpConnect(vm::Machine &m) {
    // The three texts are copied before pc moves, because stringOperand indexes from the current
    // pc.
    const std::string server = stringOperand(m, 0), user = stringOperand(m, 1), password = stringOperand(m, 2);
    m.pc += 3;
    // A failure has already been captured into the error text by connect; the recoverable raise
    // only signals it, and the program reads the reason through 8308.
    if (!connect(ftpStateOf(m), server, user, password))
        vm::raiseRecoverable(m, kConnectFailed);
}

// 8202 folder
void ftpSetFolder(vm::Machine &m) {
    const std::string folder = stringOperand(m, 0);
    m.pc += 1;
    if (!changeFolder(ftpStateOf(m), folder))
        vm::raiseRecoverable(m, kFolderFailed);
}

// 8203
void ftpFindFirst(vm::Machine &m) {
    findFirst(ftpStateOf(m));
}

// 8204
void ftpFindNext(vm::Machine &m) {
    findNext(ftpStateOf(m));
}

// 8205 local file
void ftpPutFile(vm::Machine &m) {
    const std::string file = stringOperand(m, 0);
    m.pc += 1;
    if (!upload(ftpStateOf(m), file))
        vm::raiseRecoverable(m, kUploadFailed);
}

// 8206 remote file
void ftpDeleteFile(vm::Machine &m) {
    const std::string file = stringOperand(m, 0);
    m.pc += 1;
    if (!removeFile(ftpStateOf(m), file))
        vm::raiseRecoverable(m, kDeleteFailed);
}

// 8207 remote file, local file
void ftpGetFile(vm::Machine &m) {
    const std::string remote = stringOperand(m, 0), local = stringOperand(m, 1);
    m.pc += 2;
    if (!download(ftpStateOf(m), remote, local))
        vm::raiseRecoverable(m, kDownloadFailed);
}

// 8209 remote file, local file, expected size
void ftpGetFileInSteps(vm::Machine &m) {
    const std::string remote = stringOperand(m, 0), local = stringOperand(m, 1);
    // A size of zero or less makes the progress read through 8304 stay at 1 until the download
    // ends, since no percentage can be formed.
    const int32_t expectedSize = m.pc[2].cell->i;
    m.pc += 3;
    if (!startDownload(ftpStateOf(m), remote, local, expectedSize))
        vm::raiseRecoverable(m, kDownloadFailed);
}

// 8210
void ftpProceed(vm::Machine &m) {
    // Does nothing without a running download or a connection; each call writes at most one step
    // of received bytes and may end the download by finishing, failing or stalling.
    proceed(ftpStateOf(m));
}

// 8211
void ftpTerminate(vm::Machine &m) {
    // Abandons the temporary file beside the target, so no partial download is left, and sets
    // progress to -1.
    stopDownload(ftpStateOf(m));
}

// 8208
void ftpDisconnect(vm::Machine &m) {
    disconnect(ftpStateOf(m));
}

// 8212 hang up: there is no dial-up connection to hang up here, so both forms only disconnect.
void ftpDisconnectHangingUp(vm::Machine &m) {
    // The hang-up operand is skipped unread; ftpDisconnect takes no operand and so leaves pc
    // alone.
    m.pc += 1;
    disconnect(ftpStateOf(m));
}

// Field is a pointer to an integer member of FtpState; for example, &FtpState::progress gives -1
// with no download and 0 to 100 while one runs.
template <auto Field> void integerResult(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    result.i = ftpStateOf(m).*Field;
}

// 8301: kept for programs that read it; always empty.
void ftpFolderText(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    vm::setString(result, "", 0);
}

// 8302
void ftpEntryName(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    vm::setString(result, ftpStateOf(m).entryName);
}

// 8307
void ftpConnected(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    // Connected means only that a session object exists; a dropped link is noticed only when a
    // failing request checks the connection.
    result.i = ftpStateOf(m).session ? 1 : 0;
}

// 8308
void ftpErrorText(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    // captureFailure keeps the first failure while one is pending, so this shows the oldest unread
    // failure, not the latest.
    vm::setString(result, ftpStateOf(m).errorText);
}

// 8309: reading it clears it.
void ftpErrorPending(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    FtpState &s = ftpStateOf(m);
    result.i = s.errorPending ? 1 : 0;
    // Only the flag is cleared; the text stays readable until the next captured failure replaces
    // it or a disconnect clears it.
    s.errorPending = false;
}

constexpr vm::CommandEntry kFtpCommands[] = {
    {8201, &ftpConnect, "connect to an FTP server"},
    {8202, &ftpSetFolder, "change the remote folder"},
    {8203, &ftpFindFirst, "list the remote folder and take its first entry"},
    {8204, &ftpFindNext, "take the next entry of the remote listing"},
    {8205, &ftpPutFile, "upload a local file under the same name"},
    {8206, &ftpDeleteFile, "delete a remote file"},
    {8207, &ftpGetFile, "download a remote file in one call"},
    {8208, &ftpDisconnect, "close the FTP connection"},
    {8209, &ftpGetFileInSteps, "start a download in steps"},
    {8210, &ftpProceed, "move the download in steps on by one step"},
    {8211, &ftpTerminate, "stop the download in steps and delete its partial file"},
    {8212, &ftpDisconnectHangingUp, "close the FTP connection, with or without hanging up"},
    {8301, &ftpFolderText, "always an empty text"},
    {8302, &ftpEntryName, "name of the current remote entry"},
    {8303, &integerResult<&FtpState::entryType>, "type of the current remote entry"},
    {8304, &integerResult<&FtpState::progress>, "progress of the download in steps"},
    {8306, &integerResult<&FtpState::entrySize>, "size of the current remote entry"},
    {8307, &ftpConnected, "1 while connected"},
    {8308, &ftpErrorText, "text of the last FTP failure"},
    {8309, &ftpErrorPending, "1 when an FTP failure waits to be read"},
};

} // namespace

void installNet(vm::FamilyHost &host) {
    vm::Machine &machine = host.machine();
    vm::registerCommands(machine, kFtpCommands);
    // Creates the family state now if absent, so the commands and hooks below find it in place.
    ftpStateOf(machine);
    // At each program start the previous run's connection, listing and download in steps are
    // closed, and any pending failure is cleared.
    machine.runStartHooks.push_back([](vm::Machine &m) { disconnect(ftpStateOf(m)); });
    // Releasing the program's resources does the same, so no session or temporary file outlives
    // the program.
    host.hooks().releaseProgramResources.push_back([](vm::FamilyHost &h) { disconnect(ftpStateOf(h.machine())); });
}

} // namespace net
