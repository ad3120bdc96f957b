/*
 * Opens an audio CD from a drive or an image through libcdio and turns its audio tracks into
 * AudioStream objects for the mixer. CdDisc holds one handle for answering questions about the
 * disc; playTrack checks the track's number, format and sector range on that handle, then opens a
 * second handle to the same source for the stream, because the mixer reads the stream on its own
 * thread. CdTrackStream reads one raw sector at a time and converts its samples to floats as
 * frames are asked for.
 */
#include "media/cd/cd_disc.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace media {

namespace {

// Installs a handler that drops every libcdio message, once per process however many discs are
// opened.
void quietLibcdio() {
    static std::once_flag once;
    // libcdio reports a missing drive and unreadable images on stderr; the commands report them.
    std::call_once(once, [] { cdio_log_set_handler([](cdio_log_level_t, const char *) {}); });
}

CdIo_t *openHandle(const std::string &source) {
    quietLibcdio();
    // An empty source means the default drive; a named source uses DRIVER_UNKNOWN so libcdio works
    // out from the file whether it is a device or one of the image formats.
    if (source.empty())
        return cdio_open(nullptr, DRIVER_DEVICE);
    return cdio_open(source.c_str(), DRIVER_UNKNOWN);
}

CdIo_t *asHandle(void *p) {
    return static_cast<CdIo_t *>(p);
}

// A track's sectors as 16-bit stereo at 44.1 kHz, read as the mixer asks for them. The stream has
// a handle of its own: it is read on the mixing thread.
class CdTrackStream final : public AudioStream {
  public:
    CdTrackStream(CdIo_t *handle, lsn_t first, lsn_t last, bool looping)
        : handle_(handle), first_(first), last_(last), next_(first), looping_(looping) {}
    ~CdTrackStream() override { cdio_destroy(handle_); }

    int sampleRate() const override { return 44100; }
    int channels() const override { return 2; }

    size_t read(float *out, size_t frames) override {
        // Raw audio sectors hold 2352 bytes, 4 bytes a frame (two 16-bit samples), so 588 frames a
        // sector.
        constexpr size_t kFramesPerSector = CDIO_CD_FRAMESIZE_RAW / 4;
        size_t done = 0;
        while (done < frames) {
            // at_ starts at a full sector, so the first read loads one; asking a fresh stream for
            // 1000 frames loads a sector, copies 588, loads the next and copies 412.
            if (at_ == kFramesPerSector && !readSector())
                break;
            const size_t n = std::min(kFramesPerSector - at_, frames - done);
            for (size_t k = 0; k < n * 2; ++k) {
                const uint8_t *p = sector_ + (at_ * 2 + k) * 2;
                // Samples are little-endian 16-bit: bytes 0x00, 0x80 give -32768 and -1.0, bytes
                // 0xFF, 0x7F give 32767, just below 1.0.
                out[done * 2 + k] = float(int16_t(p[0] | (p[1] << 8))) / 32768.0f;
            }
            at_ += n;
            done += n;
        }
        return done;
    }

  private:
    bool readSector() {
        // Past the last sector a looping stream starts again at the first one; otherwise read
        // returns fewer frames than asked, which ends the stream.
        if (next_ > last_) {
            if (!looping_)
                return false;
            next_ = first_;
        }
        // An unreadable sector (a scratch) plays as silence rather than ending the track.
        if (cdio_read_audio_sectors(handle_, sector_, next_, 1) != DRIVER_OP_SUCCESS)
            std::memset(sector_, 0, sizeof sector_);
        ++next_;
        at_ = 0;
        return true;
    }

    CdIo_t *handle_;
    lsn_t first_, last_, next_;
    bool looping_;
    uint8_t sector_[CDIO_CD_FRAMESIZE_RAW] = {};
    size_t at_ = CDIO_CD_FRAMESIZE_RAW / 4;
};

} // namespace

std::string defaultCdSource() {
    const char *chosen = std::getenv("ZORVANE_CD");
    return chosen ? chosen : "";
}

std::unique_ptr<CdDisc> CdDisc::open(const std::string &source) {
    CdIo_t *handle = openHandle(source);
    if (!handle)
        return nullptr;
    return std::unique_ptr<CdDisc>(new CdDisc(source, handle));
}

CdDisc::~CdDisc() {
    cdio_destroy(asHandle(handle_));
}

int CdDisc::trackCount() const {
    const track_t count = cdio_get_num_tracks(asHandle(handle_));
    // A disc whose track count libcdio cannot read counts as having no tracks, so playTrack
    // rejects every number.
    return count == CDIO_INVALID_TRACK ? 0 : int(count);
}

std::unique_ptr<AudioStream> CdDisc::playTrack(int track, bool looping) const {
    CdIo_t *disc = asHandle(handle_);
    const track_t first = cdio_get_first_track_num(disc);
    if (first == CDIO_INVALID_TRACK || track < 1 || track > trackCount())
        return nullptr;
    // Program track numbers start at 1 while the disc's first track may have another number: with
    // first track 1, track 3 is disc track 3.
    const track_t number = track_t(first + track - 1);
    if (cdio_get_track_format(disc, number) != TRACK_FORMAT_AUDIO)
        return nullptr;
    const lsn_t start = cdio_get_track_lsn(disc, number), end = cdio_get_track_last_lsn(disc, number);
    if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || end < start)
        return nullptr;
    // A separate handle for the stream, so the mixing thread never shares this object's handle;
    // the stream destroys it.
    CdIo_t *own = openHandle(source_);
    if (!own)
        return nullptr;
    return std::make_unique<CdTrackStream>(own, start, end, looping);
}

} // namespace media
