// The connection and the commands that work on the remote folder: connect, disconnect, change
// folder, list, upload, delete; and the failure and connection-check rules they share.
#include <memory>

#include "net/ftp_paths.h"
#include "net/ftp_state.h"
#include "platform/files.h"
#include "vm/machine.h"

namespace net {
namespace {

void clearEntry(FtpState &s) {
    s.entryType = -1;
    s.entryName.clear();
    s.entrySize = 0;
}

void closeListing(FtpState &s) {
    s.listing.clear();
    s.listing.shrink_to_fit();
    s.nextEntry = 0;
    s.listingOpen = false;
}

// Makes the next listed entry the current one; false (and no entry) at the end.
bool takeEntry(FtpState &s) {
    if (s.nextEntry >= s.listing.size()) {
        clearEntry(s);
        return false;
    }
    const ListingEntry &entry = s.listing[s.nextEntry++];
    s.entryType = entry.directory ? 1 : 0;
    s.entryName.assign(entry.name, 0, vm::kMaxStringLength);
    s.entrySize = programSize(entry);
    return true;
}

enum class CheckAfterFailure { No, Yes };

// Makes a request of the connection; a failure is captured, and after some requests the connection
// is checked (rule 2).
template <typename Request> bool request(FtpState &s, CheckAfterFailure check, Request &&make) {
    FtpSession *session = sessionOf(s);
    std::string failure;
    if (!session)
        return false;
    if (make(*session, failure))
        return true;
    captureFailure(s, failure);
    if (check == CheckAfterFailure::Yes)
        checkConnection(s);
    return false;
}

} // namespace

SteppedDownload::SteppedDownload() = default;
SteppedDownload::~SteppedDownload() = default;
FtpState::FtpState() = default;
FtpState::~FtpState() = default;

FtpState &ftpStateOf(vm::Machine &m) {
    if (FtpState *s = m.families.get<FtpState>())
        return *s;
    return m.families.put(std::make_unique<FtpState>());
}

FtpSession *sessionOf(FtpState &s) {
    if (!s.session)
        captureFailure(s, "there is no FTP connection");
    return s.session.get();
}

void captureFailure(FtpState &s, const std::string &text) {
    if (s.errorPending)
        return;
    s.errorText.assign(text, 0, vm::kMaxStringLength);
    s.errorPending = true;
}

void checkConnection(FtpState &s) {
    if (!s.session)
        return;
    std::string failure;
    if (s.session->check(failure))
        return;
    captureFailure(s, failure);
    closeConnection(s);
}

void closeConnection(FtpState &s) {
    stopDownload(s);
    s.session.reset();
    closeListing(s);
    clearEntry(s);
}

void disconnect(FtpState &s) {
    closeConnection(s);
    s.errorPending = false;
    s.errorText.clear();
}

bool connect(FtpState &s, const std::string &server, const std::string &user, const std::string &password) {
    // The connection there is stays, and nothing else changes.
    if (s.session)
        return false;
    ServerAddress address;
    std::string failure;
    if (!parseServer(server, address, failure)) {
        captureFailure(s, failure);
        return false;
    }
    s.session = FtpSession::connect(address, user, password, s.timeouts, failure);
    if (!s.session)
        captureFailure(s, failure);
    return s.session != nullptr;
}

bool changeFolder(FtpState &s, const std::string &name) {
    return request(s, CheckAfterFailure::Yes,
                   [&](FtpSession &session, std::string &failure) { return session.changeFolder(name, failure); });
}

void findFirst(FtpState &s) {
    closeListing(s);
    clearEntry(s);
    if (!request(s, CheckAfterFailure::Yes,
                 [&](FtpSession &session, std::string &failure) { return session.list(s.listing, failure); }))
        return;
    // An empty folder gives no first entry; that is no failure.
    s.listingOpen = takeEntry(s);
    if (!s.listingOpen)
        closeListing(s);
}

void findNext(FtpState &s) {
    if (!s.listingOpen)
        return;
    if (takeEntry(s))
        return;
    closeListing(s);
    checkConnection(s);
}

bool upload(FtpState &s, const std::string &localName) {
    return request(s, CheckAfterFailure::No, [&](FtpSession &session, std::string &failure) {
        return session.upload(localPath(localName), lastPart(localName), failure);
    });
}

bool removeFile(FtpState &s, const std::string &remoteName) {
    return request(s, CheckAfterFailure::No,
                   [&](FtpSession &session, std::string &failure) { return session.remove(remoteName, failure); });
}

} // namespace net
