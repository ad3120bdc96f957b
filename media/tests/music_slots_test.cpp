// The music slots with a stand-in engine: which loader a name selects, what each command asks of
// the engine (streams, gain, pause), a finished piece no longer counting as playing, and the
// window's deactivation pausing only what was playing.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/music/module_stream.h"
#include "media/music/music_slots.h"
#include "media/tests/media_test_support.h"
#include "platform/tests/temp_folder.h"
#include "vm/machine.h"

namespace media {
namespace {

using testing::FakeStreamPlayer;
using testing::kCorpus;

// The cases show that letter case does not matter and only the last extension counts:
// "tune.mid.wav" goes to the decoder. Names with no extension, even an empty one, go to the module
// player.
TEST(MusicSlots, TheNameDecidesBetweenTheModulePlayerAndTheDecoder) {
    struct Case {
        const char *name;
        bool module;
    } cases[] = {
        {"song.mid", true},      {"SONG.MID", true},  {"a.rmi", true},     {"tune.mod", true},
        {"tune.S3M", true},      {"x.sgt", true},     {"tune.xm", true},   {"tune.XM", true},
        {"tune.it", true},       {"song", true}, // 4 characters: "mid"
        {"a.xm", true},          {"song.wav", false}, {"song.mp3", false}, {"song.ogg", false},
        {"tune.mid.wav", false}, {"x.midi", false},   {"bit", true},       {"", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(playedAsModule(c.name), c.module) << c.name;
}

// Each test gets a new machine with the fake engine installed as its StreamPlayer family, so every
// voice the slots start can be inspected.
class MusicSlotsWithEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kCorpus + "/audio/modules/ft2_kxx.xm"))
            GTEST_SKIP() << "test corpus not found at " << kCorpus;
        machine = vm::createMachine();
        // The machine owns the fake; player only points at it, which is why fake() can cast it
        // back.
        player = &machine->families.put<StreamPlayer>(std::make_unique<FakeStreamPlayer>());
        state = &musicStateOf(*machine);
        // The MIDI case below needs a sound font to load.
        state->soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    }
    FakeStreamPlayer &fake() { return static_cast<FakeStreamPlayer &>(*player); }

    std::unique_ptr<vm::Machine> machine;
    StreamPlayer *player = nullptr;
    MusicState *state = nullptr;
};

TEST_F(MusicSlotsWithEngine, EachKindLoadsAndPlaysThroughTheEngine) {
    struct Case {
        const char *file;
        MusicKind kind;
    } cases[] = {
        {"audio/modules/ft2_kxx.xm", MusicKind::Module},
        {"audio/midi/test-c-major-scale.mid", MusicKind::Midi},
        {"audio/wav/libxmp/blip.wav", MusicKind::Decoded},
    };
    // Each kind goes into its own slot (1, 2, 3), so all three voices stay live and started ends
    // at 3.
    int n = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string why;
        ASSERT_TRUE(loadMusicFile(*state, n, kCorpus + "/" + c.file, &why)) << why;
        MusicSlot &slot = state->slots[size_t(n)];
        EXPECT_EQ(slot.kind, c.kind);
        playMusic(*machine, slot, false);
        ASSERT_TRUE(slot.voice);
        // The engine gets a stream that really makes sound.
        auto &voice = *fake().live.back();
        // This reads from the stream the engine was handed, so it checks what would really be
        // mixed, not the file.
        EXPECT_GT(testing::renderStream(*voice.stream, 1.0).rms, 1e-4);
        ++n;
    }
    EXPECT_EQ(fake().started, 3);
}

// Before each broken load, slot 1 is filled with a valid module. This shows that a failed load
// clears an occupied slot, not just that an empty one stays empty.
TEST_F(MusicSlotsWithEngine, BrokenFilesLeaveTheSlotEmpty) {
    // A video under a module's name goes to the module player, which refuses it.
    platform::testing::TempFolder dir;
    std::filesystem::copy_file(kCorpus + "/video/clip_truncated.avi", dir.file("clip.xm"));
    for (const std::string path :
         {kCorpus + "/audio/modules/load_it_truncated_header.it", kCorpus + "/audio/midi/test-not-a-midi-file.mid",
          dir.file("no such file.xm"), dir.file("clip.xm"), dir.file("no such file.wav")}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(loadMusicFile(*state, 1, kCorpus + "/audio/modules/ft2_kxx.xm", nullptr));
        std::string why;
        EXPECT_FALSE(loadMusicFile(*state, 1, path, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(state->slots[1].loaded) << "a failed load leaves the slot empty";
    }
}

TEST_F(MusicSlotsWithEngine, VolumePauseAndTheEndOfAPiece) {
    ASSERT_TRUE(loadMusicFile(*state, 2, kCorpus + "/audio/modules/ft2_kxx.xm", nullptr));
    MusicSlot &slot = state->slots[2];
    // Volume set before play becomes the gain when the voice starts: 127 maps to 127/255.
    setMusicVolume(slot, 127); // before playing: used when it starts
    playMusic(*machine, slot, true);
    ASSERT_EQ(fake().live.size(), 1u);
    auto *voice = fake().live.back();
    EXPECT_FLOAT_EQ(voice->gain, 127.0f / 255.0f);
    // A looping stream never ends by itself.
    EXPECT_DOUBLE_EQ(testing::renderStream(*voice->stream, 20).seconds(kMusicSampleRate), 20.0);
    // 400 is past the top of the scale and is held at a gain of 1.
    setMusicVolume(slot, 400);
    EXPECT_FLOAT_EQ(voice->gain, 1.0f);
    pauseMusic(slot);
    EXPECT_TRUE(voice->paused);
    resumeMusic(slot);
    EXPECT_FALSE(voice->paused);

    // When the engine has played the piece to its end, the slot stops counting as playing.
    playMusic(*machine, slot, false);
    voice = fake().live.back();
    musicHousekeeping(*state);
    EXPECT_TRUE(slot.playing);
    // Marking the voice ended makes playing() false. Housekeeping then clears the slot's flag and
    // releases the voice, whose destructor removes it from live.
    voice->ended = true;
    musicHousekeeping(*state);
    EXPECT_FALSE(slot.playing);
    EXPECT_TRUE(fake().live.empty());

    // A decoded file's volume stays as the file has it.
    ASSERT_TRUE(loadMusicFile(*state, 3, kCorpus + "/audio/wav/libxmp/blip.wav", nullptr));
    playMusic(*machine, state->slots[3], false);
    setMusicVolume(state->slots[3], 10);
    EXPECT_FLOAT_EQ(fake().live.back()->gain, 1.0f);
}

// Slot 1 plays, slot 2 plays but is paused by the program, and slot 3 is loaded but never started.
// Only slot 1 should follow activation.
TEST_F(MusicSlotsWithEngine, DeactivationPausesOnlyWhatPlays) {
    for (int n : {1, 2, 3})
        ASSERT_TRUE(loadMusicFile(*state, n, kCorpus + "/audio/modules/ft2_kxx.xm", nullptr));
    playMusic(*machine, state->slots[1], false);
    playMusic(*machine, state->slots[2], true);
    pauseMusic(state->slots[2]);
    musicActivation(*state, false);
    EXPECT_TRUE(state->slots[1].paused);
    EXPECT_TRUE(state->slots[1].voice && static_cast<FakeStreamPlayer::Voice &>(*state->slots[1].voice).paused);
    musicActivation(*state, true);
    EXPECT_FALSE(state->slots[1].paused);
    EXPECT_FALSE(static_cast<FakeStreamPlayer::Voice &>(*state->slots[1].voice).paused);
    EXPECT_TRUE(state->slots[2].paused) << "the program's own pause outlasts activation";
    EXPECT_FALSE(state->slots[3].playing);
}

// No engine is installed here, so play sets the flags without a voice. Housekeeping then has
// nothing that could report an end and leaves playing set.
TEST(MusicSlots, WithoutAnEngineTheFlagsAreKept) {
    if (!std::filesystem::exists(kCorpus + "/audio/modules/ft2_kxx.xm"))
        GTEST_SKIP() << "test corpus not found at " << kCorpus;
    auto machine = vm::createMachine();
    MusicState &state = musicStateOf(*machine);
    ASSERT_TRUE(loadMusicFile(state, 1, kCorpus + "/audio/modules/ft2_kxx.xm", nullptr));
    playMusic(*machine, state.slots[1], true);
    musicHousekeeping(state);
    EXPECT_TRUE(state.slots[1].playing);
    EXPECT_TRUE(state.slots[1].looping);
    EXPECT_FALSE(state.slots[1].voice);
}

} // namespace
} // namespace media
