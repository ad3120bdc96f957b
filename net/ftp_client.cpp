/*
 * Drives libcurl FTP requests for a FtpSession::Client. prepare resets the easy handle and sets
 * the URL, credentials, timeouts and callbacks, and the request-specific calls then add their own
 * options. runToEnd adds the handle to the multi handle, polls until it reports done, then removes
 * it. The callbacks keep the last server reply and note a 150 or 125 transfer start. They route
 * received data by `sink` into nothing, a bounded text buffer, a file or a pausing step buffer.
 * describe turns a failed result into a message from what they noted.
 */
#include "net/ftp_client.h"

#include <algorithm>

#include "platform/files.h"

namespace net {
namespace {

// A listing longer than this is refused: a hostile server cannot fill the program's memory.
constexpr size_t kMaxListingBytes = size_t(8) << 20;
constexpr size_t kMaxReplyLength = 255;

long seconds(int milliseconds) {
    // Rounds up to whole seconds, at least one: 1500 ms gives 2, 0 ms gives 1.
    return std::max(1L, long((milliseconds + 999) / 1000));
}

// The callbacks run inside the C library: nothing may be thrown through it, so the few that can
// allocate catch and report a failure instead.
size_t onReply(char *data, size_t size, size_t count, void *user) noexcept try {
    auto &c = *static_cast<FtpSession::Client *>(user);
    std::string_view line(data, size * count);
    // Line endings are stripped before the reply is kept.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (!line.empty())
        c.lastReply.assign(line.substr(0, kMaxReplyLength));
    // 150 and 125 are the replies with which a server opens a data transfer.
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
        // Returning less than was given makes libcurl fail the transfer; the flag lets describe
        // say why.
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
        // Pauses once `pending` holds a step; libcurl keeps the refused data and delivers it again
        // when resumed. The check precedes the append, so `pending` can pass stepBytes by one
        // chunk.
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
    // Zero bytes with no stream error is the end of the file; a read error aborts the upload.
    return length == 0 && std::ferror(c.source) ? CURL_READFUNC_ABORT : length;
}

// A remote file as requests name it: its whole path, its folder and its own name.
struct RemoteFile {
    std::string path, folder, name;
};

// The remote file `name` names from `folder`; false with `failure` when it names no file.
bool remoteFile(const std::string &folder, const std::string &name, RemoteFile &file, std::string &failure) {
    // Names go into URLs and into command lines sent to the server, so a control character is
    // refused first.
    if (hasControlCharacter(name)) {
        failure = "the remote name holds a control character";
        return false;
    }
    const std::string given = lastPart(name);
    // A name whose last part is empty, '.' or '..' names a folder, not a file.
    if (given.empty() || given == "." || given == "..") {
        failure = "no remote file name was given";
        return false;
    }
    file.path = resolveRemote(folder, name);
    // The folder comes from the resolved path, so a command can be sent from there with the bare
    // file name.
    file.folder = resolveRemote(file.path, "..");
    file.name = lastPart(file.path);
    return true;
}

} // namespace

FtpSession::Client::~Client() {
    // A handle still attached to the multi handle is detached before it is freed.
    if (reading)
        api.multi_remove_handle(multi, easy);
    if (easy)
        api.easy_cleanup(easy);
    // Closes the cached connection, saying goodbye to the server.
    if (multi)
        api.multi_cleanup(multi);
}

void FtpSession::Client::prepare(const std::string &path) {
    // Clears every option of the previous request on the same handle.
    api.easy_reset(easy);
    // Emptied so describe sees only this request's messages.
    errorText[0] = 0;
    lastReply.clear();
    announced = false;
    sink = Sink::Discard;
    textTooLong = fileFailed = false;
    const std::string url = "ftp://" + urlAuthority(server) + "/" + path;
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "ftp");
    // With no user set, no credentials are given to libcurl.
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

void FtpSession::Client::uploadFrom(std::FILE *file, uint64_t size) {
    source = file;
    set(CURLOPT_UPLOAD, 1L);
    set(CURLOPT_READFUNCTION, &onRead);
    set(CURLOPT_READDATA, this);
    set(CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
}

void FtpSession::Client::limitStall() {
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, seconds(timeouts.stallMs));
}

bool FtpSession::Client::sendCommand(const std::string &path, const std::string &command, std::string &failure) {
    // libcurl gives null when it cannot allocate the list.
    curl_slist *commands = api.slist_append(nullptr, command.c_str());
    if (!commands) {
        failure = "cannot make the FTP command";
        return false;
    }
    // NOBODY makes the request transfer nothing, so the command runs after libcurl reaches the
    // folder.
    prepare(urlPath(path, true));
    set(CURLOPT_NOBODY, 1L);
    set(CURLOPT_POSTQUOTE, commands);
    // The list is freed after the run, whatever its result.
    const bool answered = runToEnd(failure);
    api.slist_free_all(commands);
    return answered;
}

bool FtpSession::Client::sendFileCommand(const char *verb, const std::string &name, std::string &failure) {
    RemoteFile file;
    if (!idle(failure) || !remoteFile(folder, name, file, failure))
        return false;
    return sendCommand(file.folder, std::string(verb) + " " + file.name, failure);
}

void FtpSession::Client::drive() {
    int running = 0;
    // One step of work, then every finished-transfer message is read; only this client's handle
    // counts.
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
    // Drives once before waiting, then waits up to kPollMs for activity between steps until the
    // handle is done.
    for (drive(); !done; drive())
        api.multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    // Detached on success and failure alike, so the next request can reset and add it again.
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
    // A 4xx or 5xx reply is the server's own reason and is preferred over the library's text.
    if (reply >= 400 && !lastReply.empty())
        return lastReply;
    if (textTooLong)
        return "the server's listing is longer than " + std::to_string(kMaxListingBytes >> 20) + " MB";
    if (fileFailed)
        return "cannot write the downloaded file";
    // errorText is filled by libcurl through CURLOPT_ERRORBUFFER; without it, the code's generic
    // text.
    return errorText[0] ? std::string(errorText) : std::string(api.easy_strerror(code));
}

} // namespace net
