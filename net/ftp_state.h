// The FTP family's state on a machine and the operations of its commands: one connection at a
// time, the listing the program walks entry by entry, the download the program drives in steps,
// and the last failure, kept until the program reads it.
//
// Rules of this state:
//  1. A failure is captured once: while one is waiting to be read, later failures leave it alone.
//  2. After a failed folder change, listing or step the connection is checked; a server that no
//     longer answers closes it, and the failure that showed it stays readable.
//  3. A download writes a temporary file beside its target and renames it only when the file is
//     complete: a stopped or failed download leaves the target as it was.
//  4. Downloads write only inside the current folder (net/ftp_paths.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/ftp_listing.h"
#include "net/ftp_session.h"

namespace platform {
class AtomicFile;
}
namespace vm {
struct Machine;
}

namespace net {

// Most bytes one step of a download in steps moves: three blocks of 1024.
constexpr size_t kStepBytes = 3072;

struct SteppedDownload {
    SteppedDownload();
    ~SteppedDownload();

    std::unique_ptr<platform::AtomicFile> file;
    int32_t expectedSize = 0;
    int64_t bytesRead = 0;
    int64_t bytesWritten = 0;
    // For the stall rule: the bytes written when they last changed, and when that was.
    int64_t lastWritten = 0;
    std::chrono::steady_clock::time_point lastChange;
};

struct FtpState {
    FtpState();
    ~FtpState();

    FtpTimeouts timeouts; // kept across runs (tests shorten them)
    std::unique_ptr<FtpSession> session;
    std::vector<ListingEntry> listing;
    size_t nextEntry = 0;
    bool listingOpen = false;
    int32_t entryType = -1; // -1 no entry, 0 file, 1 folder
    std::string entryName;
    int32_t entrySize = 0;
    std::unique_ptr<SteppedDownload> download;
    int32_t progress = -1; // -1 no download in steps, else 0 to 100
    bool errorPending = false;
    std::string errorText;
};

// The machine's FTP state, made on first use.
FtpState &ftpStateOf(vm::Machine &m);

// The connection, or nullptr after capturing that there is none.
FtpSession *sessionOf(FtpState &s);
// Keeps `text` as the failure the program reads, unless one is already waiting (rule 1).
void captureFailure(FtpState &s, const std::string &text);
// Rule 2: asks the server whether it still answers and closes the connection when it does not.
void checkConnection(FtpState &s);
// Closes the connection and forgets the listing and any download in steps (its partial file
// removed); a waiting failure stays.
void closeConnection(FtpState &s);
// Closes the connection and returns to the state of a program's start: nothing waits.
void disconnect(FtpState &s);

// The commands' operations, with the names the program gave. Those that can fail return false
// after capturing the failure; the command then raises its warning.
bool connect(FtpState &s, const std::string &server, const std::string &user, const std::string &password);
bool changeFolder(FtpState &s, const std::string &name);
void findFirst(FtpState &s);
void findNext(FtpState &s);
bool upload(FtpState &s, const std::string &localName);
bool removeFile(FtpState &s, const std::string &remoteName);
bool download(FtpState &s, const std::string &remoteName, const std::string &localName);
bool startDownload(FtpState &s, const std::string &remoteName, const std::string &localName, int32_t expectedSize);
void proceed(FtpState &s);
// Stops the download in steps, removing its partial file.
void stopDownload(FtpState &s);

} // namespace net
