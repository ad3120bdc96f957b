// 256 positioned, looping sounds mixed at 44.1 kHz stereo through the loopback device for 60 s of
// audio, moved every 1/60 s, by the engine the sound commands use (media::engine::AudioEngine) and
// by a plain OpenAL Soft program doing the same, alternately. Prints the mixing time per second of
// audio, the best of each over the rounds, and their ratio.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/engine/audio_engine.h"

namespace {

constexpr int kSounds = 256;
constexpr int kSeconds = 60;
constexpr int kRate = 44100;
// 44100 / 60 = 735 frames per tick; 60 * 60 ticks make the 60 s.
constexpr int kFramesPerTick = kRate / 60;

std::vector<int16_t> tone(int k) {
    // Sound k plays 110 Hz times 1..24, e.g. k = 5 gives 660 Hz, as half a second of 22050 Hz mono
    // PCM at amplitude 8000.
    const double hz = 110.0 * (1 + k % 24);
    std::vector<int16_t> pcm(22050);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / 22050.0));
    return pcm;
}

// Where sound k is at tick t: circling the listener at its own radius and speed.
void place(int k, int t, float &x, float &y, float &z) {
    // The angle advances 0.02 * (0.5 + k % 5) radians per tick; the radius runs from 5 to 605 and
    // y is -1, 0 or 1.
    const double angle = (k * 7.0 + t * (0.5 + k % 5) * 0.02);
    const double radius = 5.0 + (k % 16) * 40.0;
    x = static_cast<float>(std::sin(angle) * radius);
    y = static_cast<float>((k % 3) - 1);
    z = static_cast<float>(std::cos(angle) * radius);
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ourEngine() {
    media::engine::EngineOptions options;
    options.speakers = false;
    options.channels = kSounds;
    options.notify = [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    auto engine = media::engine::AudioEngine::start(options);
    // The same rolloff as AL_ROLLOFF_FACTOR below, so both sides attenuate the same distances
    // alike.
    engine->setRolloff(0.002f);
    std::vector<int> channels;
    for (int k = 0; k < kSounds; ++k) {
        media::engine::SampleData data;
        data.rate = 22050;
        data.pcm = tone(k);
        auto sample = engine->createSample(std::move(data));
        media::engine::PlayRequest r;
        // The same rate as the AL_PITCH ratio set for the plain OpenAL sources.
        r.frequency = 22050 + 37 * k;
        r.looping = true;
        r.positioned = true;
        place(k, 0, r.position.x, r.position.y, r.position.z);
        channels.push_back(engine->play(sample, r));
    }
    // A channel of -1 means the sound did not play; the program stops rather than time fewer than
    // 256 sounds.
    if (std::count(channels.begin(), channels.end(), -1)) {
        std::fprintf(stderr, "the engine did not play all %d sounds\n", kSounds);
        std::exit(1);
    }
    std::vector<int16_t> out;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < kSeconds * 60; ++t) {
        for (int k = 0; k < kSounds; ++k) {
            media::engine::Vec3 p;
            place(k, t, p.x, p.y, p.z);
            engine->setPosition(channels[k], p);
        }
        out.clear();
        engine->render(kFramesPerTick, &out);
    }
    // The total divided by 60 gives the mixing time per second of audio.
    return seconds(start) / kSeconds;
}

double plainOpenAl() {
    // The loopback functions are extension entry points, fetched by name.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice *device = open(nullptr);
    // Stereo 16-bit at 44.1 kHz without HRTF, with room for kSounds + 1 mono sources; the list
    // ends with 0.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 kRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_MONO_SOURCES,
                                 kSounds + 1,
                                 0};
    ALCcontext *context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    std::vector<ALuint> buffers(kSounds), sources(kSounds);
    alGenBuffers(kSounds, buffers.data());
    alGenSources(kSounds, sources.data());
    if (alGetError() != AL_NO_ERROR) {
        std::fprintf(stderr, "plain OpenAL: no %d sources\n", kSounds);
        std::exit(1);
    }
    for (int k = 0; k < kSounds; ++k) {
        const auto pcm = tone(k);
        alBufferData(buffers[k], AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), 22050);
        alSourcei(sources[k], AL_BUFFER, static_cast<ALint>(buffers[k]));
        alSourcei(sources[k], AL_LOOPING, AL_TRUE);
        // Pitch is the ratio of the chosen rate to the buffer's 22050 Hz: k = 100 gives 25750 /
        // 22050, about 1.168.
        alSourcef(sources[k], AL_PITCH, (22050.0f + 37 * k) / 22050.0f);
        alSourcef(sources[k], AL_ROLLOFF_FACTOR, 0.002f);
        float x, y, z;
        place(k, 0, x, y, z);
        // z is negated for OpenAL's right-handed frame, in which the default listener faces -z.
        alSource3f(sources[k], AL_POSITION, x, y, -z);
        alSourcePlay(sources[k]);
    }
    std::vector<int16_t> out(kFramesPerTick * 2);
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < kSeconds * 60; ++t) {
        for (int k = 0; k < kSounds; ++k) {
            float x, y, z;
            place(k, t, x, y, z);
            alSource3f(sources[k], AL_POSITION, x, y, -z);
        }
        // Renders 735 stereo frames, 1470 shorts, the size of out.
        render(device, out.data(), kFramesPerTick);
    }
    // Measured before teardown, so freeing sources and the device is not timed.
    const double perSecond = seconds(start) / kSeconds;
    alDeleteSources(kSounds, sources.data());
    alDeleteBuffers(kSounds, buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return perSecond;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    double ours = 1e9, plain = 1e9;
    for (int round = 0; round < rounds; ++round) {
        // The two sides alternate within each round and each keeps its smallest time.
        plain = std::min(plain, plainOpenAl());
        ours = std::min(ours, ourEngine());
    }
    std::printf("%d positioned looping sounds, %d s of 44.1 kHz stereo, best of %d rounds\n", kSounds, kSeconds,
                rounds);
    std::printf("zorvane engine   %7.2f ms per second of audio\n", ours * 1000);
    std::printf("plain OpenAL     %7.2f ms per second of audio\n", plain * 1000);
    // Above 1 the engine is slower: 12 ms against 8 ms prints 1.50.
    std::printf("ratio            %7.2f\n", ours / plain);
    return 0;
}
