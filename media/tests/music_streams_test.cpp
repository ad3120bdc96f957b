// The music streams' own rules: the MIDI header check that keeps non-MIDI bytes away from the
// synthesiser, looping streams that never end, and refusals of empty or oversized input.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/music/decoded_audio_stream.h"
#include "media/music/midi_header.h"
#include "media/music/module_stream.h"
#include "media/tests/media_test_support.h"
#include "platform/files.h"

namespace media {
namespace {

using testing::kCorpus;
using testing::renderStream;

// Narrows each int to one byte, so only the low eight bits of a value survive; this is why the
// header helpers below can only write small lengths and counts.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

// Takes the first vector by value, so the caller's copy is left untouched and the result is a
// followed by b.
std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A minimal track chunk: "MTrk", a big-endian length of 4, then the four event bytes, a zero delta
// time and the end-of-track meta event FF 2F 00.
const std::vector<uint8_t> kTrack = bytesOf({'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});

// Builds the 14-byte MThd chunk; length, format and tracks each fill only the low byte of their
// field, so they must stay within 0..255, while division is split big-endian, e.g. 480 becomes
// 0x01, 0xE0 and 0xE728 becomes 0xE7, 0x28.
std::vector<uint8_t> header(int length, int format, int tracks, int division) {
    return bytesOf({'M', 'T', 'h', 'd', 0, 0, 0, length, 0, format, 0, tracks, division >> 8, division & 0xFF});
}

// The RIFF size counts the four "RMID" bytes plus the chunks and is written little-endian in its
// two low bytes only, e.g. 30 bytes of chunks give 34, stored as 0x22, 0x00, 0, 0.
std::vector<uint8_t> riff(const std::vector<uint8_t> &chunks) {
    const size_t size = chunks.size() + 4;
    auto out = bytesOf({'R', 'I', 'F', 'F', int(size & 0xFF), int((size >> 8) & 0xFF), 0, 0, 'R', 'M', 'I', 'D'});
    return join(out, chunks);
}

// A RIFF subchunk whose little-endian length can be overstated through claimedLength; an odd body
// gets one uncounted zero pad byte, so a 3-byte LIST body takes 8 + 3 + 1 = 12 bytes.
std::vector<uint8_t> chunk(const char *id, const std::vector<uint8_t> &body, int claimedLength = -1) {
    const int length = claimedLength < 0 ? int(body.size()) : claimedLength;
    auto out = bytesOf({id[0], id[1], id[2], id[3], length & 0xFF, (length >> 8) & 0xFF, 0, 0});
    out = join(out, body);
    if (body.size() & 1)
        out.push_back(0);
    return out;
}

TEST(MidiHeader, AcceptsStandardAndRiffFilesAndRefusesInconsistentHeaders) {
    // The 14-byte header plus the 12-byte track makes 26 bytes; its first 12 bytes stop before the
    // division field, and the length-8 row needs the parser to skip the two extra bytes by the
    // stated length to find MTrk.
    const auto plain = join(header(6, 0, 1, 96), kTrack);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"type 0", plain, true},
        {"type 1, two tracks", join(join(header(6, 1, 2, 480), kTrack), kTrack), true},
        {"SMPTE division", join(header(6, 0, 1, 0xE728), kTrack), true},
        {"longer header", join(join(header(8, 0, 1, 96), bytesOf({0, 0})), kTrack), true},
        {"RIFF wrapped", riff(join(chunk("LIST", bytesOf({1, 2, 3})), chunk("data", plain))), true},
        {"empty", {}, false},
        {"text", bytesOf({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}), false},
        {"header cut short", std::vector<uint8_t>(plain.begin(), plain.begin() + 12), false},
        {"header length 5", join(header(5, 0, 1, 96), kTrack), false},
        {"header length past the end", join(header(200, 0, 1, 96), kTrack), false},
        {"format 3", join(header(6, 3, 1, 96), kTrack), false},
        {"no tracks", join(header(6, 0, 0, 96), kTrack), false},
        {"division 0", join(header(6, 0, 1, 0), kTrack), false},
        {"RIFF chunk longer than the file", riff(chunk("data", plain, 4000)), false},
        {"RIFF without data chunk", riff(chunk("LIST", bytesOf({1, 2}))), false},
        {"RIFF data that is not MIDI", riff(chunk("data", bytesOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}))),
         false},
    };
    // Only acceptance is compared here; SCOPED_TRACE names the failing row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MidiHeader h;
        const auto found = standardMidiFile(c.bytes, &h);
        EXPECT_EQ(found.has_value(), c.accepted);
    }
    MidiHeader h;
    // A division of 480 spans both bytes, so reading it back checks the big-endian reassembly.
    ASSERT_TRUE(standardMidiFile(join(header(6, 1, 2, 480), kTrack), &h));
    EXPECT_EQ(h.format, 1);
    EXPECT_EQ(h.tracks, 2);
    EXPECT_EQ(h.division, 480);
    const auto wrapped = riff(chunk("data", plain));
    // Called without a header output; the result for a wrapped file must be exactly the data
    // chunk's body, with the RIFF and chunk headers stripped.
    const auto inner = standardMidiFile(wrapped);
    ASSERT_TRUE(inner);
    EXPECT_EQ(std::vector<uint8_t>(inner->begin(), inner->end()), plain);
}

TEST(MidiHeader, RewritingGivesEveryEventItsStatusAndEveryTrackAnEnd) {
    const auto head = header(6, 0, 1, 96);
    // Writes the body size into the last byte of the MTrk length only, so every body here stays
    // under 256 bytes.
    auto track = [](std::initializer_list<int> events) {
        auto body = bytesOf(events);
        return join(bytesOf({'M', 'T', 'r', 'k', 0, 0, 0, int(body.size())}), body);
    };
    // Offset 22 is the 14-byte header plus the 8-byte MTrk header, so this assumes a header length
    // of 6 and the first track right after it.
    auto trackBody = [](const std::vector<uint8_t> &smf) { return std::vector<uint8_t>(smf.begin() + 22, smf.end()); };
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> body; // the rewritten track's events
    } cases[] = {
        {"running status across a meta event",
         join(head, track({0, 0x90, 60, 100, 10, 0xFF, 0x01, 1, 'x', 10, 62, 100, 0, 0xFF, 0x2F, 0})),
         bytesOf({0, 0x90, 60, 100, 10, 0xFF, 0x01, 1, 'x', 10, 0x90, 62, 100, 0, 0xFF, 0x2F, 0})},
        {"program change takes one data byte", join(head, track({0, 0xC0, 5, 0, 7, 0, 0xFF, 0x2F, 0})),
         bytesOf({0, 0xC0, 5, 0, 0xC0, 7, 0, 0xFF, 0x2F, 0})},
        {"track cut short inside an event", join(head, track({0, 0x90, 60, 100, 10, 0x80, 60})),
         bytesOf({0, 0x90, 60, 100, 0, 0xFF, 0x2F, 0})},
        {"data byte with no status", join(head, track({0, 60, 100, 0, 0xFF, 0x2F, 0})), bytesOf({0, 0xFF, 0x2F, 0})},
        {"meta length past the track", join(head, track({0, 0xFF, 0x01, 50, 'x'})), bytesOf({0, 0xFF, 0x2F, 0})},
        {"five-byte delta time", join(head, track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100})),
         bytesOf({0, 0xFF, 0x2F, 0})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = normalisedMidiFile(c.file);
        // Asserted before out[18..21] and the offset 22 are read.
        ASSERT_GE(out.size(), 22u);
        EXPECT_EQ(trackBody(out), c.body);
        // The big-endian track length must cover everything after offset 22, so the output holds a
        // single track; for the running-status case the 17-byte body gives a length of 17 and an
        // output of 39 bytes.
        const uint32_t length = (uint32_t(out[18]) << 24) | (out[19] << 16) | (out[20] << 8) | out[21];
        EXPECT_EQ(length, out.size() - 22);
    }
    // A track chunk claiming more than the file holds keeps what is there; the header counts the
    // tracks really present.
    auto cut = join(header(6, 1, 3, 96), track({0, 0x90, 60, 100, 0, 0xFF, 0x2F, 0}));
    // Byte 21 is the low byte of the MTrk length, so the track now claims 200 bytes while only 8
    // follow, and the header claims 3 tracks.
    cut[21] = 200;
    const auto out = normalisedMidiFile(cut);
    ASSERT_GE(out.size(), 22u);
    // Byte 11 is the low byte of the header's track count: 1 although the input claimed 3.
    EXPECT_EQ(out[11], 1);
    EXPECT_EQ(trackBody(out), bytesOf({0, 0x90, 60, 100, 0, 0xFF, 0x2F, 0}));
    // Four bytes of "RIFF" and nothing more give an empty output instead of a file.
    EXPECT_TRUE(normalisedMidiFile(bytesOf({'R', 'I', 'F', 'F'})).empty());
}

TEST(MusicStreams, LoopingStreamsPlayPastTheirEnd) {
    const std::string module = kCorpus + "/audio/modules/ft2_kxx.xm";
    const std::string wave = kCorpus + "/audio/wav/libxmp/blip.wav";
    if (!std::filesystem::exists(module) || !std::filesystem::exists(wave))
        GTEST_SKIP() << "test corpus not found at " << kCorpus;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::readRegularFile(module, bytes));
    // The second argument selects looping; a null reason pointer is accepted.
    auto once = ModuleStream::open(bytes, false, nullptr), looped = ModuleStream::open(bytes, true, nullptr);
    ASSERT_TRUE(once && looped);
    // Forty seconds are asked for; the single pass stops short of 13 s, while the looping one
    // fills all 40.
    EXPECT_LT(renderStream(*once, 40).seconds(kMusicSampleRate), 13.0);
    EXPECT_DOUBLE_EQ(renderStream(*looped, 40).seconds(kMusicSampleRate), 40.0);

    auto decoded = DecodedAudioStream::open(wave, true, nullptr);
    ASSERT_TRUE(decoded);
    const auto r = renderStream(*decoded, 2.0, true);
    EXPECT_DOUBLE_EQ(r.seconds(kMusicSampleRate), 2.0); // the 0.24 s blip, more than eight times
    // The second pass starts with the same samples as the first.
    const size_t pass = size_t(0.2375 * kMusicSampleRate + 0.5) * 2;
    // The first 200 samples after the restart must match the start within 1e-3, so the loop
    // neither skips nor shifts samples.
    for (size_t k = 0; k < 200; ++k)
        EXPECT_NEAR(r.samples[pass + k], r.samples[k], 1e-3) << k;
}

TEST(MusicStreams, EmptyAndForeignInputIsRefused) {
    const auto folder = std::filesystem::temp_directory_path();
    std::string why;
    // Empty input is refused with this exact reason.
    EXPECT_EQ(ModuleStream::open({}, false, &why), nullptr);
    EXPECT_EQ(why, "the file is empty");
    // One byte over the limit is refused; only the null result is checked.
    std::vector<uint8_t> huge(kMaxMusicFileBytes + 1);
    EXPECT_EQ(ModuleStream::open(huge, false, &why), nullptr);
    // Seven bytes that start with MThd are too short for the 14-byte header, so they are refused
    // before reaching the synthesiser.
    EXPECT_EQ(ModuleStream::open(bytesOf({'M', 'T', 'h', 'd', 1, 2, 3}), false, &why), nullptr);
    // The decoder never opens a folder or waits on a pipe.
    EXPECT_EQ(DecodedAudioStream::open(folder.string(), false, &why), nullptr);
    // A path that does not exist is refused as well.
    EXPECT_EQ(DecodedAudioStream::open((folder / "no such file.wav").string(), false, &why), nullptr);
}

} // namespace
} // namespace media
