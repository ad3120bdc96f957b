// The client library's side of an FTP session, shared by the files of the session: its handles,
// the state its callbacks fill, and the request steps the session's commands are made of.
// Only the files of this folder include this header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "net/curl_api.h"
#include "net/ftp_paths.h"
#include "net/ftp_session.h"

namespace platform {
class AtomicFile;
}

namespace net {

// The longest single wait for the network, so that deadlines are kept to within this.
constexpr int kPollMs = 50;

// Where the bytes a request receives go.
enum class Sink { Discard, Text, File, Steps };

// One session's handles, where it is on the server, and what the callbacks of its current request
// fill.
struct FtpSession::Client {
    explicit Client(const CurlApi &library) : api(library) {}
    ~Client();

    const CurlApi &api;
    CURLM *multi = nullptr; // holds the connection between requests
    CURL *easy = nullptr;   // the request being made
    ServerAddress server;
    std::string user, password;
    FtpTimeouts timeouts;
    std::string folder;
    bool factsUnknown = false; // the server has no machine-readable listing

    // what the callbacks of the request fill
    char errorText[CURL_ERROR_SIZE] = {};
    std::string lastReply;
    bool announced = false; // the server said a transfer starts
    Sink sink = Sink::Discard;
    std::string *text = nullptr;
    bool textTooLong = false;
    platform::AtomicFile *file = nullptr;
    bool fileFailed = false;
    std::FILE *source = nullptr;

    // the download in steps: received bytes wait in `pending` until a step takes them; when a step's
    // worth waits, the transfer is paused, so the server is held back rather than the memory grown
    bool reading = false;
    size_t stepBytes = 0;
    std::string pending;
    bool paused = false;
    bool done = false;
    CURLcode result = CURLE_OK;

    template <typename Value> void set(CURLoption option, Value value) { api.easy_setopt(easy, option, value); }

    // False, with `failure` set, while a download in steps holds the connection.
    bool idle(std::string &failure) const {
        if (reading)
            failure = "a download in steps is running on this connection";
        return !reading;
    }

    // Sets up the handle for a request on `path` (a URL path made by urlPath).
    void prepare(const std::string &path);
    // Sets up a request on the remote file `name` names; false, with `failure`, while the
    // connection is busy or when the name names no file.
    bool prepareFile(const std::string &name, std::string &failure);
    // The prepared request sends `size` bytes read from `source`.
    void uploadFrom(std::FILE *source, uint64_t size);
    // A transfer in one call fails when no byte moves for the stall time.
    void limitStall();
    // Sends `command` in the remote folder `path` and waits for the server's yes or no.
    bool sendCommand(const std::string &path, const std::string &command, std::string &failure);
    // Sends `verb` and the name of the remote file `name` names, in that file's folder.
    bool sendFileCommand(const char *verb, const std::string &name, std::string &failure);
    // Moves the transfers on without waiting and notes the end of this one.
    void drive();
    // Makes the prepared request to its end; false with `failure` set.
    bool runToEnd(std::string &failure);
    std::string describe(CURLcode code);
};

} // namespace net
