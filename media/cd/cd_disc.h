// Audio CDs through libcdio: the disc in the default drive, or a disc image (BIN/CUE, TOC, NRG)
// named by $ZORVANE_CD (a user without a drive plays a ripped disc the same way). Tracks are
// played by reading their sectors and streaming them to the mixer, which every drive supports.
#pragma once

#include <memory>
#include <string>

#include "media/audio_stream.h"

namespace media {

// The disc source in use: $ZORVANE_CD when set, else "" (the default drive).
std::string defaultCdSource();

class CdDisc {
  public:
    // nullptr when there is no drive, no disc or the image cannot be read.
    static std::unique_ptr<CdDisc> open(const std::string &source);
    ~CdDisc();
    CdDisc(const CdDisc &) = delete;
    CdDisc &operator=(const CdDisc &) = delete;

    int trackCount() const;
    // Track 1 is the first track; nullptr when the disc has no such audio track.
    std::unique_ptr<AudioStream> playTrack(int track, bool looping) const;

  private:
    explicit CdDisc(std::string source, void *handle) : source_(std::move(source)), handle_(handle) {}
    std::string source_;
    void *handle_; // CdIo_t
};

} // namespace media
