// Downloads: in one call, and in steps the program drives while it goes on drawing frames, with
// progress and the stall rule. Both write a temporary file beside the target and rename it only
// when the file is complete.
#include <algorithm>

#include "net/ftp_paths.h"
#include "net/ftp_state.h"
#include "platform/files.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// The host path a download of `localName` writes, or "" after capturing why no download can start:
// there is no connection, or the name is refused.
std::string targetOf(FtpState &s, const std::string &localName) {
    std::string path, why;
    if (!sessionOf(s))
        return {};
    if (downloadTarget(localName, platform::currentDirectory(), path, why))
        return path;
    captureFailure(s, why);
    return {};
}

// Percent of the expected size read so far; 1 while the size is not known.
int32_t progressOf(const SteppedDownload &d) {
    if (d.expectedSize <= 0)
        return 1;
    const double percent = 100.0 / d.expectedSize * double(d.bytesRead);
    return int32_t(std::clamp(percent, 0.0, 100.0));
}

std::string durationText(int milliseconds) {
    return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " seconds"
                                    : std::to_string(milliseconds) + " ms";
}

void finishDownload(FtpState &s) {
    std::string why;
    s.session->stopReading();
    if (!s.download->file->commit(platform::Durability::Synced, &why))
        captureFailure(s, why);
    s.download.reset();
    s.progress = -1;
}

} // namespace

bool download(FtpState &s, const std::string &remoteName, const std::string &localName) {
    const std::string target = targetOf(s, localName);
    if (target.empty())
        return false;
    platform::AtomicFile file;
    std::string failure;
    if (!file.open(target, &failure) || !s.session->download(remoteName, file, failure) ||
        !file.commit(platform::Durability::Synced, &failure)) {
        captureFailure(s, failure);
        return false;
    }
    return true;
}

bool startDownload(FtpState &s, const std::string &remoteName, const std::string &localName, int32_t expectedSize) {
    const std::string target = targetOf(s, localName);
    if (target.empty())
        return false;
    std::string failure;
    if (!s.session->startReading(remoteName, kStepBytes, failure)) {
        captureFailure(s, failure);
        checkConnection(s);
        return false;
    }
    auto d = std::make_unique<SteppedDownload>();
    d->file = std::make_unique<platform::AtomicFile>();
    if (!d->file->open(target, &failure)) {
        s.session->stopReading();
        captureFailure(s, failure);
        return false;
    }
    d->expectedSize = expectedSize;
    d->lastChange = Clock::now();
    s.download = std::move(d);
    s.progress = 0;
    return true;
}

void proceed(FtpState &s) {
    if (!s.download || !s.session)
        return;
    SteppedDownload &d = *s.download;
    std::string bytes, failure;
    switch (s.session->readStep(bytes, failure)) {
    case FtpSession::Step::Bytes:
        if (!d.file->write(bytes)) {
            captureFailure(s, "cannot write the downloaded file");
            stopDownload(s);
            return;
        }
        d.bytesWritten += int64_t(bytes.size());
        d.bytesRead += int64_t(bytes.size());
        s.progress = progressOf(d);
        break;
    case FtpSession::Step::Finished:
        finishDownload(s);
        return;
    case FtpSession::Step::Failed:
        // The transfer has ended and will not go on: its partial file goes at once.
        captureFailure(s, failure);
        stopDownload(s);
        checkConnection(s);
        return;
    case FtpSession::Step::Waiting:
        break;
    }
    const Clock::time_point now = Clock::now();
    if (d.bytesWritten != d.lastWritten) {
        d.lastWritten = d.bytesWritten;
        d.lastChange = now;
    } else if (now - d.lastChange > std::chrono::milliseconds(s.timeouts.stallMs)) {
        captureFailure(s, "the server sent nothing for " + durationText(s.timeouts.stallMs));
        stopDownload(s);
        checkConnection(s);
    }
}

void stopDownload(FtpState &s) {
    if (s.download) {
        if (s.session)
            s.session->stopReading();
        s.download->file->abandon();
        s.download.reset();
    }
    s.progress = -1;
}

} // namespace net
