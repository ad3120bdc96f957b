// One FTP connection: a login to a server, the remote folder the program is in, and the requests
// the FTP commands make (folder changes, listings, uploads, deletions, downloads), in passive mode.
//
// Every request but the download in steps runs to its end before it returns, bounded by the time
// limits below, as the commands that make them block the program. A download in steps is driven by
// the program: readStep() moves it on by at most one step's bytes and waits for them only briefly,
// so the frame loop goes on while a slow server sends.
//
// Failures come back as text for the program's error text: the server's reply when the server
// refused (for example "550 No such file or directory."), otherwise what went wrong on the way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "net/ftp_listing.h"
#include "net/ftp_paths.h"

namespace platform {
class AtomicFile;
}

namespace net {

// How long a request may wait, in milliseconds.
struct FtpTimeouts {
    int connectMs = 10000;  // to reach the server and log in
    int responseMs = 10000; // for any reply of the server
    // Without a byte moving, a download or upload in one call fails after this long, and a download
    // in steps is stopped (the system's stall rule).
    int stallMs = 10000;
    int stepWaitMs = 40;    // most a step waits for its bytes: about one frame
    int openWaitMs = 10000; // most the start of a download in steps waits for its first bytes
};

class FtpSession {
  public:
    enum class Step {
        Bytes,    // some bytes arrived
        Waiting,  // none yet: the server is slow, or the program steps faster than it sends
        Finished, // the file is complete
        Failed,
    };

    // Logs in (no user name: anonymously); nullptr with the reason in `failure`.
    static std::unique_ptr<FtpSession> connect(const ServerAddress &server, const std::string &user,
                                               const std::string &password, const FtpTimeouts &timeouts,
                                               std::string &failure);
    ~FtpSession();
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    // The remote folder requests start from: absolute when the server told where the session
    // started, else relative to that folder.
    const std::string &folder() const;

    bool changeFolder(const std::string &name, std::string &failure);
    bool list(std::vector<ListingEntry> &entries, std::string &failure);
    bool upload(const std::string &localFile, const std::string &remoteName, std::string &failure);
    bool remove(const std::string &remoteName, std::string &failure);
    bool download(const std::string &remoteName, platform::AtomicFile &into, std::string &failure);
    // Whether the server still answers (it is asked to change to the folder it is in).
    bool check(std::string &failure);

    // Opens a remote file for a download in steps of at most `stepBytes` and waits for its first
    // bytes (or its end).
    bool startReading(const std::string &remoteName, size_t stepBytes, std::string &failure);
    // Moves the download on: up to a step's bytes are appended to `bytes`.
    Step readStep(std::string &bytes, std::string &failure);
    // Abandons the download in steps, if any.
    void stopReading();
    bool reading() const;

    struct Client; // the client library's handles and what its callbacks fill

  private:
    explicit FtpSession(std::unique_ptr<Client> client);
    std::unique_ptr<Client> client_;
};

} // namespace net
