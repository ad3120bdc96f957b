/*
 * Implements FtpSession over a Client that holds libcurl easy and multi handles. Blocking requests
 * prepare the easy handle for a URL built from the resolved remote path, set their options and run
 * it through runToEnd. The download in steps instead adds the easy handle to the multi handle,
 * drives it from startReading and readStep, and ends when stopReading removes it. Calls share the
 * Client's remote folder, which every path is resolved against, its factsUnknown flag for a server
 * that refused MLSD, and its reading flag for the download in steps.
 */
#include "net/ftp_session.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "net/ftp_client.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// Time left, clamped to 0..kPollMs: a past deadline gives 0, and a far one still wakes the poll at
// least every kPollMs.
int millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<decltype(left)>(left, 0, kPollMs));
}

} // namespace

FtpSession::FtpSession(std::unique_ptr<Client> client) : client_(std::move(client)) {}

FtpSession::~FtpSession() = default;

std::unique_ptr<FtpSession> FtpSession::connect(const ServerAddress &server, const std::string &user,
                                                const std::string &password, const FtpTimeouts &timeouts,
                                                std::string &failure) {
    const CurlApi *api = curlApi(failure);
    if (!api)
        return nullptr;
    auto c = std::make_unique<Client>(*api);
    c->multi = api->multi_init();
    c->easy = api->easy_init();
    if (!c->multi || !c->easy) {
        failure = "cannot start an FTP connection";
        return nullptr;
    }
    c->server = server;
    c->user = user;
    c->password = password;
    c->timeouts = timeouts;
    // An empty path with CURLOPT_NOBODY transfers nothing, so running it only connects and logs
    // in.
    c->prepare("");
    c->set(CURLOPT_NOBODY, 1L);
    if (!c->runToEnd(failure))
        return nullptr;
    // Where the server started the session (its answer to PWD): requests then name folders from
    // the top, so that they mean the same on a new connection.
    char *entry = nullptr;
    api->easy_getinfo(c->easy, CURLINFO_FTP_ENTRY_PATH, &entry);
    // Only an absolute entry path without control characters is taken, normalised by resolveRemote
    // (e.g. "/home//u/" gives "/home/u"); otherwise the folder is left as it was.
    if (entry && entry[0] == '/' && !hasControlCharacter(entry))
        c->folder = resolveRemote("", entry);
    return std::unique_ptr<FtpSession>(new FtpSession(std::move(c)));
}

const std::string &FtpSession::folder() const {
    return client_->folder;
}

bool FtpSession::changeFolder(const std::string &name, std::string &failure) {
    Client &c = *client_;
    if (!c.idle(failure))
        return false;
    if (hasControlCharacter(name)) {
        failure = "the remote folder name holds a control character";
        return false;
    }
    // The folder is changed only after the server accepted the request, so a failed change leaves
    // the session in its old folder.
    const std::string target = resolveRemote(c.folder, name);
    c.prepare(urlPath(target, true));
    c.set(CURLOPT_NOBODY, 1L);
    if (!c.runToEnd(failure))
        return false;
    c.folder = target;
    return true;
}

bool FtpSession::list(std::vector<ListingEntry> &entries, std::string &failure) {
    Client &c = *client_;
    if (!c.idle(failure))
        return false;
    for (ListingFormat format : {ListingFormat::Facts, ListingFormat::Plain}) {
        // After a server has refused MLSD once, each later listing goes straight to the plain one.
        if (format == ListingFormat::Facts && c.factsUnknown)
            continue;
        std::string text;
        c.prepare(urlPath(c.folder, true));
        c.sink = Sink::Text;
        // `text` is local to this pass, so the Client's pointer to it is cleared right after the
        // run.
        c.text = &text;
        if (format == ListingFormat::Facts)
            c.set(CURLOPT_CUSTOMREQUEST, "MLSD");
        const bool listed = c.runToEnd(failure);
        c.text = nullptr;
        if (listed) {
            // The caller's entries are replaced only when a listing arrived; a failed request
            // leaves them as they were.
            entries.clear();
            if (!parseListing(text, format, entries)) {
                failure = "the server's listing has more than " + std::to_string(kMaxListingEntries) + " entries";
                entries.clear();
                return false;
            }
            return true;
        }
        long reply = 0;
        // An MLSD refused with 500 to 504 falls through to the plain listing in the same call; any
        // other failure ends the call.
        c.api.easy_getinfo(c.easy, CURLINFO_RESPONSE_CODE, &reply);
        // 500 to 504: the command is unknown to the server; it gets the plain listing from now on.
        if (format != ListingFormat::Facts || reply < 500 || reply > 504)
            return false;
        c.factsUnknown = true;
    }
    return false;
}

bool FtpSession::upload(const std::string &localFile, const std::string &remoteName, std::string &failure) {
    Client &c = *client_;
    std::error_code error;
    // The size is read before the open. is_regular_file refuses folders and missing files, so
    // `source` stays null for them.
    const auto size = std::filesystem::file_size(localFile, error);
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> source(
        std::filesystem::is_regular_file(localFile, error) ? std::fopen(localFile.c_str(), "rb") : nullptr,
        &std::fclose);
    if (!source) {
        failure = "cannot read the local file " + localFile;
        return false;
    }
    if (!c.prepareFile(remoteName, failure))
        return false;
    c.uploadFrom(source.get(), size);
    c.limitStall();
    const bool sent = c.runToEnd(failure);
    // The FILE closes when `source` goes out of scope, so the Client must not keep a pointer to
    // it.
    c.source = nullptr;
    return sent;
}

bool FtpSession::remove(const std::string &remoteName, std::string &failure) {
    return client_->sendFileCommand("DELE", remoteName, failure);
}

bool FtpSession::download(const std::string &remoteName, platform::AtomicFile &into, std::string &failure) {
    Client &c = *client_;
    if (!c.prepareFile(remoteName, failure))
        return false;
    c.sink = Sink::File;
    // The file belongs to the caller, so the pointer is cleared once the transfer has ended.
    c.file = &into;
    c.limitStall();
    const bool received = c.runToEnd(failure);
    c.file = nullptr;
    return received;
}

bool FtpSession::check(std::string &failure) {
    Client &c = *client_;
    // A download in steps holds the connection; its own progress tells whether the server answers.
    return c.reading || c.sendCommand(c.folder, "CWD .", failure);
}

bool FtpSession::startReading(const std::string &remoteName, size_t stepBytes, std::string &failure) {
    Client &c = *client_;
    if (!c.prepareFile(remoteName, failure))
        return false;
    c.sink = Sink::Steps;
    // A step of at least one byte lets readStep always take something from `pending`.
    c.stepBytes = std::max<size_t>(stepBytes, 1);
    c.pending.clear();
    // Clears the buffer, flags and result left by any earlier download in steps.
    c.paused = c.done = false;
    c.result = CURLE_OK;
    if (c.api.multi_add_handle(c.multi, c.easy) != CURLM_OK) {
        failure = "cannot start the FTP request";
        return false;
    }
    c.reading = true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(c.timeouts.openWaitMs);
    // Waits up to openWaitMs for the first bytes or the end. An empty file ends with done and no
    // bytes, and readStep then gives Finished.
    for (c.drive(); c.pending.empty() && !c.done && Clock::now() < deadline; c.drive())
        c.api.multi_poll(c.multi, nullptr, 0, millisecondsUntil(deadline), nullptr);
    if (c.done && c.result != CURLE_OK) {
        failure = c.describe(c.result);
        stopReading();
        return false;
    }
    // With nothing received and no end, the start counts as failed unless `announced` is set.
    if (!c.done && c.pending.empty() && !c.announced) {
        failure = "the server did not start sending " + remoteName;
        stopReading();
        return false;
    }
    return true;
}

FtpSession::Step FtpSession::readStep(std::string &bytes, std::string &failure) {
    Client &c = *client_;
    if (!c.reading) {
        failure = "no download in steps is running";
        return Step::Failed;
    }
    // A transfer paused with a step or more buffered is continued once less than a step is
    // waiting.
    if (c.paused && c.pending.size() < c.stepBytes) {
        c.paused = false;
        c.api.easy_pause(c.easy, CURLPAUSE_CONT);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(c.timeouts.stepWaitMs);
    while (c.pending.size() < c.stepBytes && !c.done) {
        c.drive();
        if (c.pending.size() >= c.stepBytes || c.done || Clock::now() >= deadline)
            break;
        c.api.multi_poll(c.multi, nullptr, 0, millisecondsUntil(deadline), nullptr);
    }
    // Buffered bytes go out before the end is reported. With 3072-byte steps and 5000 pending,
    // 3072 are appended and 1928 stay.
    const size_t taken = std::min(c.stepBytes, c.pending.size());
    if (taken > 0) {
        bytes.append(c.pending, 0, taken);
        c.pending.erase(0, taken);
        return Step::Bytes;
    }
    if (!c.done)
        return Step::Waiting;
    if (c.result == CURLE_OK)
        return Step::Finished;
    failure = c.describe(c.result);
    return Step::Failed;
}

void FtpSession::stopReading() {
    Client &c = *client_;
    // Calling it with no download in steps does nothing, so it may be called more than once.
    if (!c.reading)
        return;
    // A transfer that has not ended takes its connection with it; the next request logs in afresh.
    c.api.multi_remove_handle(c.multi, c.easy);
    c.reading = false;
    c.pending.clear();
    c.paused = c.done = false;
}

bool FtpSession::reading() const {
    return client_->reading;
}

} // namespace net
