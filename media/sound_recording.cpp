// Recording a sound from the microphone into a slot.
#include <algorithm>

#include "media/sound_state.h"
#include "platform/audio_capture.h"
#include "vm/machine.h"

namespace media {
namespace {

// Used when the command gives no seconds (3027) and when the given seconds are 0 or below, so a
// capture always has a positive length.
constexpr int kDefaultRecordSeconds = 5;
// Longer requests are capped: 7200 seconds records 3600, so the capture holds 3600 × kMixRate
// samples.
constexpr int kMaxRecordSeconds = 3600;
// Leading samples this quiet are the silence before the sound starts, and are dropped.
constexpr int kSilence = 2048;

// 3027 n / 3030 n, seconds (5 when not above 0)
template <int Operands> void recordSound(vm::Machine &m) {
    const int n = m.pc[0].cell->i;
    const int seconds = Operands > 1 ? m.pc[1].cell->i : kDefaultRecordSeconds;
    // The program counter moves past this command's operands before any check, so every return
    // below leaves it at the next command.
    m.pc += Operands;
    if (n < kFirstSound || n > kLastSound) {
        vm::raise(m, kSoundNumberInvalid);
        return;
    }
    // With no engine this returns without raising, so recording does nothing while sound is
    // unavailable.
    if (!soundEngineOf(m))
        return;
    SoundState &state = soundStateOf(m);
    // Whatever slot n held is deleted first, and any recording already running is discarded.
    // recordingSlot 0 marks "none", since 0 is below kFirstSound.
    deleteSound(m, state.slots[n]);
    state.capture.reset();
    state.recordingSlot = 0;
    const int length = seconds > 0 ? std::min(seconds, kMaxRecordSeconds) : kDefaultRecordSeconds;
    std::string why;
    // The capacity is counted in samples at the mixing rate, so the default 5 seconds asks for 5 ×
    // kMixRate.
    state.capture = platform::startAudioCapture(engine::kMixRate, static_cast<size_t>(length) * engine::kMixRate, why);
    if (!state.capture) {
        // The platform's reason is kept for the error report, prefixed so it reads as a recording
        // failure.
        m.engineDetail = "recording: " + why;
        vm::raise(m, kSoundLoadFailed);
        return;
    }
    // The slot is remembered only once capture has started, so a failed start leaves no slot
    // marked as recording.
    state.recordingSlot = n;
    state.recordingCapacity = static_cast<size_t>(length) * engine::kMixRate;
}

// 3028
void stopRecording(vm::Machine &m) {
    engine::AudioEngine *engine = soundEngineOf(m);
    SoundState &state = soundStateOf(m);
    // Stopping with no engine, or with no recording running, raises kSoundLoadFailed rather than
    // silently doing nothing.
    if (!engine || !state.capture) {
        m.engineDetail = "no sound is being recorded";
        vm::raise(m, kSoundLoadFailed);
        return;
    }
    // The state is cleared before the samples are handed on, so no capture or slot stays marked
    // even when keepRecording keeps nothing.
    std::vector<int16_t> recorded = state.capture->stop();
    state.capture.reset();
    const int n = state.recordingSlot;
    state.recordingSlot = 0;
    keepRecording(m, state.slots[n], recorded);
}

// Command number, handler and description; registerRecordingCommands hands the whole table to the
// machine.
constexpr vm::CommandEntry kRecordingCommands[] = {
    {3027, &recordSound<1>, "record a sound of up to 5 seconds"},
    {3030, &recordSound<2>, "record a sound of up to the given seconds"},
    {3028, &stopRecording, "stop recording and keep the sound"},
};

} // namespace

void keepRecording(vm::Machine &m, SoundSlot &slot, const std::vector<int16_t> &recorded) {
    // A sample starts the sound only when its magnitude exceeds kSilence: 2048 and -2048 are
    // dropped, while 2049 or -2049 is kept along with everything after it.
    const auto start =
        std::find_if(recorded.begin(), recorded.end(), [](int16_t s) { return s < -kSilence || s > kSilence; });
    // An empty or entirely quiet recording leaves the slot as it was.
    if (start == recorded.end())
        return;
    engine::SampleData data;
    data.pcm.assign(start, recorded.end());
    // If the engine cannot make a sample, the slot is not touched either.
    engine::SampleRef sample = soundEngineOf(m)->createSample(std::move(data));
    if (!sample)
        return;
    // The program may have loaded another sound into the slot while it was being recorded into.
    deleteSound(m, slot);
    // The slot owns the new sample, since no other slot shares it yet.
    takeNewSample(slot, std::move(sample), true);
}

void registerRecordingCommands(vm::Machine &m) {
    vm::registerCommands(m, kRecordingCommands);
}

} // namespace media
