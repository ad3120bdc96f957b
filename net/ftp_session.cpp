#include "net/ftp_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "net/curl_api.h"
#include "platform/files.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// A listing longer than this is refused: a hostile server cannot fill the program's memory.
constexpr size_t kMaxListingBytes = size_t(8) << 20;
constexpr size_t kMaxReplyLength = 255;
// The longest single wait for the network, so that deadlines are kept to within this.
constexpr int kPollMs = 50;

// Where the bytes a request receives go.
enum class Sink { Discard, Text, File, Steps };

long seconds(int milliseconds) {
    return std::max(1L, long((milliseconds + 999) / 1000));
}

int millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<decltype(left)>(left, 0, kPollMs));
}

} // namespace

struct FtpSession::Client {
    Client(const CurlApi &library) : api(library) {}
    ~Client() {
        if (reading)
            api.multi_remove_handle(multi, easy);
        if (easy)
            api.easy_cleanup(easy);
        // Closes the cached connection, saying goodbye to the server.
        if (multi)
            api.multi_cleanup(multi);
    }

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
    // A transfer in one call fails when no byte moves for the stall time.
    void limitStall();
    // Sends `command` in the remote folder `path` and waits for the server's yes or no.
    bool sendCommand(const std::string &path, const std::string &command, std::string &failure);
    // Moves the transfers on without waiting and notes the end of this one.
    void drive();
    // Makes the prepared request to its end; false with `failure` set.
    bool runToEnd(std::string &failure);
    std::string describe(CURLcode code);
};

namespace {

// The callbacks run inside the C library: nothing may be thrown through it, so the few that can
// allocate catch and report a failure instead.
size_t onReply(char *data, size_t size, size_t count, void *user) noexcept try {
    auto &c = *static_cast<FtpSession::Client *>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (!line.empty())
        c.lastReply.assign(line.substr(0, kMaxReplyLength));
    if (line.rfind("150", 0) == 0 || line.rfind("125", 0) == 0)
        c.announced = true;
    return size * count;
} catch (...) {
    return 0;
}

size_t onData(char *data, size_t size, size_t count, void *user) noexcept try {
    auto &c = *static_cast<FtpSession::Client *>(user);
    const size_t length = size * count;
    switch (c.sink) {
    case Sink::Discard:
        return length;
    case Sink::Text:
        if (c.text->size() + length > kMaxListingBytes) {
            c.textTooLong = true;
            return 0;
        }
        c.text->append(data, length);
        return length;
    case Sink::File:
        if (!c.file->write(std::string_view(data, length))) {
            c.fileFailed = true;
            return 0;
        }
        return length;
    case Sink::Steps:
        if (c.pending.size() >= c.stepBytes) {
            c.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        c.pending.append(data, length);
        return length;
    }
    return 0;
} catch (...) {
    return 0;
}

size_t onRead(char *buffer, size_t size, size_t count, void *user) {
    auto &c = *static_cast<FtpSession::Client *>(user);
    const size_t length = std::fread(buffer, 1, size * count, c.source);
    return length == 0 && std::ferror(c.source) ? CURL_READFUNC_ABORT : length;
}

// A remote file as requests name it: its whole path, its folder and its own name.
struct RemoteFile {
    std::string path, folder, name;
};

// The remote file `name` names from `folder`; false with `failure` when it names no file.
bool remoteFile(const std::string &folder, const std::string &name, RemoteFile &file, std::string &failure) {
    if (hasControlCharacter(name)) {
        failure = "the remote name holds a control character";
        return false;
    }
    const std::string given = lastPart(name);
    if (given.empty() || given == "." || given == "..") {
        failure = "no remote file name was given";
        return false;
    }
    file.path = resolveRemote(folder, name);
    file.folder = resolveRemote(file.path, "..");
    file.name = lastPart(file.path);
    return true;
}

} // namespace

void FtpSession::Client::prepare(const std::string &path) {
    api.easy_reset(easy);
    errorText[0] = 0;
    lastReply.clear();
    announced = false;
    sink = Sink::Discard;
    textTooLong = fileFailed = false;
    const std::string url = "ftp://" + urlAuthority(server) + "/" + path;
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "ftp");
    if (!user.empty()) {
        set(CURLOPT_USERNAME, user.c_str());
        set(CURLOPT_PASSWORD, password.c_str());
    }
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connectMs));
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds(timeouts.responseMs));
    // One CWD to the whole folder, and the data connection always to the server's own address.
    set(CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    set(CURLOPT_FTP_SKIP_PASV_IP, 1L);
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_ERRORBUFFER, errorText);
    set(CURLOPT_HEADERFUNCTION, &onReply);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &onData);
    set(CURLOPT_WRITEDATA, this);
}

bool FtpSession::Client::prepareFile(const std::string &name, std::string &failure) {
    RemoteFile file;
    if (!idle(failure) || !remoteFile(folder, name, file, failure))
        return false;
    prepare(urlPath(file.path, false));
    return true;
}

void FtpSession::Client::limitStall() {
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, seconds(timeouts.stallMs));
}

bool FtpSession::Client::sendCommand(const std::string &path, const std::string &command, std::string &failure) {
    curl_slist *commands = api.slist_append(nullptr, command.c_str());
    if (!commands) {
        failure = "cannot make the FTP command";
        return false;
    }
    prepare(urlPath(path, true));
    set(CURLOPT_NOBODY, 1L);
    set(CURLOPT_POSTQUOTE, commands);
    const bool answered = runToEnd(failure);
    api.slist_free_all(commands);
    return answered;
}

void FtpSession::Client::drive() {
    int running = 0;
    api.multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg *message = api.multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            done = true;
            result = message->data.result;
        }
    }
}

bool FtpSession::Client::runToEnd(std::string &failure) {
    done = false;
    result = CURLE_OK;
    if (CURLMcode added = api.multi_add_handle(multi, easy); added != CURLM_OK) {
        failure = "cannot start the FTP request";
        return false;
    }
    for (drive(); !done; drive())
        api.multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    api.multi_remove_handle(multi, easy);
    if (result != CURLE_OK) {
        failure = describe(result);
        return false;
    }
    return true;
}

std::string FtpSession::Client::describe(CURLcode code) {
    long reply = 0;
    api.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply);
    if (reply >= 400 && !lastReply.empty())
        return lastReply;
    if (textTooLong)
        return "the server's listing is longer than " + std::to_string(kMaxListingBytes >> 20) + " MB";
    if (fileFailed)
        return "cannot write the downloaded file";
    return errorText[0] ? std::string(errorText) : std::string(api.easy_strerror(code));
}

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
    c->prepare("");
    c->set(CURLOPT_NOBODY, 1L);
    if (!c->runToEnd(failure))
        return nullptr;
    // Where the server started the session (its answer to PWD): requests then name folders from
    // the top, so that they mean the same on a new connection.
    char *entry = nullptr;
    api->easy_getinfo(c->easy, CURLINFO_FTP_ENTRY_PATH, &entry);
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
        if (format == ListingFormat::Facts && c.factsUnknown)
            continue;
        std::string text;
        c.prepare(urlPath(c.folder, true));
        c.sink = Sink::Text;
        c.text = &text;
        if (format == ListingFormat::Facts)
            c.set(CURLOPT_CUSTOMREQUEST, "MLSD");
        const bool listed = c.runToEnd(failure);
        c.text = nullptr;
        if (listed) {
            entries.clear();
            if (!parseListing(text, format, entries)) {
                failure = "the server's listing has more than " + std::to_string(kMaxListingEntries) + " entries";
                entries.clear();
                return false;
            }
            return true;
        }
        long reply = 0;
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
    c.set(CURLOPT_UPLOAD, 1L);
    c.set(CURLOPT_READFUNCTION, &onRead);
    c.set(CURLOPT_READDATA, &c);
    c.set(CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    c.limitStall();
    c.source = source.get();
    const bool sent = c.runToEnd(failure);
    c.source = nullptr;
    return sent;
}

bool FtpSession::remove(const std::string &remoteName, std::string &failure) {
    Client &c = *client_;
    RemoteFile file;
    if (!c.idle(failure) || !remoteFile(c.folder, remoteName, file, failure))
        return false;
    return c.sendCommand(file.folder, "DELE " + file.name, failure);
}

bool FtpSession::download(const std::string &remoteName, platform::AtomicFile &into, std::string &failure) {
    Client &c = *client_;
    if (!c.prepareFile(remoteName, failure))
        return false;
    c.sink = Sink::File;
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
    c.stepBytes = std::max<size_t>(stepBytes, 1);
    c.pending.clear();
    c.paused = c.done = false;
    c.result = CURLE_OK;
    if (c.api.multi_add_handle(c.multi, c.easy) != CURLM_OK) {
        failure = "cannot start the FTP request";
        return false;
    }
    c.reading = true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(c.timeouts.openWaitMs);
    for (c.drive(); c.pending.empty() && !c.done && Clock::now() < deadline; c.drive())
        c.api.multi_poll(c.multi, nullptr, 0, millisecondsUntil(deadline), nullptr);
    if (c.done && c.result != CURLE_OK) {
        failure = c.describe(c.result);
        stopReading();
        return false;
    }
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
