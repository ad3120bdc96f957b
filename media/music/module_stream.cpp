/*
 * Wraps a libopenmpt module behind the stream interface. open checks the size, parses the bytes
 * with logging silenced, turns dither off and sets the repeat count. read then pulls interleaved
 * 44.1 kHz stereo until the module ends.
 */
#include "media/music/module_stream.h"

#include <libopenmpt/libopenmpt.h>

namespace media {

namespace {
openmpt_module *asModule(void *p) {
    return static_cast<openmpt_module *>(p);
}
} // namespace

ModuleStream::~ModuleStream() {
    // module_ is never null here, because the constructor is only reached from a successful open.
    openmpt_module_destroy(asModule(module_));
}

std::unique_ptr<ModuleStream> ModuleStream::open(std::span<const uint8_t> bytes, bool looping, std::string *why) {
    if (bytes.empty() || bytes.size() > kMaxMusicFileBytes) {
        if (why)
            *why = bytes.empty() ? "the file is empty" : "the file is too large";
        return nullptr;
    }
    int error = 0;
    const char *message = nullptr;
    // The library's own log goes to stderr unless silenced; the caller reports failures itself.
    openmpt_module *module =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr,
                                           &openmpt_error_func_ignore, nullptr, &error, &message, nullptr);
    if (!module) {
        if (why)
            *why = message ? message : "not a module libopenmpt reads";
        // The message is freed whether open fails or succeeds; on failure that happens after it
        // has been copied into `why`.
        openmpt_free_string(message);
        return nullptr;
    }
    openmpt_free_string(message);
    // The default dither is random: without this, every run would give different samples.
    openmpt_module_ctl_set_integer(module, "dither", 0);
    // A repeat count of -1 repeats forever; 0 plays the song once.
    openmpt_module_set_repeat_count(module, looping ? -1 : 0);
    return std::unique_ptr<ModuleStream>(new ModuleStream(module));
}

size_t ModuleStream::read(float *out, size_t frames) {
    size_t done = 0;
    while (done < frames) {
        const size_t got = openmpt_module_read_interleaved_float_stereo(asModule(module_), kMusicSampleRate,
                                                                        frames - done, out + done * 2);
        // Zero frames means the song has ended, so a short return tells the caller the piece is
        // over.
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

double ModuleStream::durationSeconds() const {
    return openmpt_module_get_duration_seconds(asModule(module_));
}

} // namespace media
