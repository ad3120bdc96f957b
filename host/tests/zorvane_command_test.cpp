// The zorvane command started as a child process: modes, exit codes, headless runs and a standalone
// game made by appending a Payload to a copy of the executable.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder/payload.h"
#include "compiler/compiler.h"
#include "host/tests/zorvane_command.h"
#include "platform/files.h"
#include "vm/assembler.h"

namespace host {
namespace {

using platform::ProcessResult;
using testing::ZorvaneCommand;

// Runs the source headless for at most 100 frames, sending the transcript to out.txt and each
// frame to a numbered PNG under frames. The file gets every printed line, each ended by "\n"
// although the source uses CRLF line ends, and stdout stays empty.
TEST_F(ZorvaneCommand, RunsAProgramHeadlessWithItsTranscriptAndFrames) {
    source("hello.qxa", "print \"Hello\"\r\nfor i = 1 to 3\r\nprint i\r\nnext i\r\nend\r\n");
    ProcessResult r = zorvane(
        {"run", "hello.qxa", "--headless", "--frames", "100", "--console", "out.txt", "--dump-frames", "frames"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("out.txt"), "Hello\n1\n2\n3\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("frames/frame-000001.png")));

    // Without --console the transcript is stdout.
    r = zorvane({"run", "hello.qxa", "--headless"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Hello\n1\n2\n3\n");
}

// Everything a headless run mixes, for as long as its clock ran, as 16-bit stereo at 44100 Hz.
TEST_F(ZorvaneCommand, AudioOutWritesTheRunsMixedSound) {
    source("quiet.qxa", "sleep 500\r\nend\r\n");
    ProcessResult r = zorvane({"run", "quiet.qxa", "--headless", "--audio-out", "mix.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string wav = dir.read("mix.wav");
    // A 44-byte WAV header must be present before its fields are read. The two little-endian bytes
    // at offset 22 hold the channel count, which must be 2.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(22, 2), std::string("\x02\x00", 2)) << "stereo";
    // Each frame after the header is 4 bytes (two 16-bit channels). A 500 ms sleep at 44100 Hz
    // gives about 22050 frames, so the count must be at least half a second and less than a whole
    // one.
    const size_t frames = (wav.size() - 44) / 4;
    EXPECT_GE(frames, 44100u / 2);
    EXPECT_LT(frames, 44100u);
    // The program plays nothing, so every byte after the header must be zero.
    EXPECT_EQ(wav.find_first_not_of('\0', 44), std::string::npos) << "nothing played: silence";
}

// The loop never ends; --frames 30 stops it with exit code 0 after exactly 30 frames, so frame 30
// is dumped and frame 31 is not.
TEST_F(ZorvaneCommand, FramesEndAProgramThatRunsForever) {
    source("forever.qxa", "do\r\nloop\r\n");
    ProcessResult r = zorvane({"run", "forever.qxa", "--headless", "--frames", "30", "--dump-frames", "f"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("f/frame-000030.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("f/frame-000031.png")));
}

TEST_F(ZorvaneCommand, ScriptedInputReachesTheProgram) {
    source("keys.qxa", "input a$\r\nprint \"got \" + a$\r\nend\r\n");
    // Events are keyed by frame number, so the 200-frame budget must outlast the last event at
    // frame 9. The check only looks for "got abc" anywhere in stdout.
    source("in.txt", "frame 3 text abc\nframe 9 key 28\nframe 9 char 13\n");
    ProcessResult r = zorvane({"run", "keys.qxa", "--headless", "--frames", "200", "--input", "in.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("got abc"), std::string::npos) << r.out;
}

TEST_F(ZorvaneCommand, CompileAndExec) {
    source("game.qxa", "print 6 * 7\r\n");
    // Without -o the image is written next to the source as game.img; with -o it goes to the named
    // file, which exec then runs.
    ProcessResult r = zorvane({"compile", "game.qxa"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(dir.file("game.img")));
    r = zorvane({"compile", "game.qxa", "-o", "other.img"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = zorvane({"exec", "other.img", "--headless"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "42\n");
    // --list writes a listing to stdout that describes the instructions; the test looks for one
    // phrase of it.
    r = zorvane({"compile", "game.qxa", "--list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("print an integer and end the line"), std::string::npos) << r.out;
}

// Each case pairs arguments with an exit code and a piece of stderr. From the table, 2 means a
// usage mistake or an unreadable source, and 1 means a compile error, a run-time error, or an
// image that cannot be read or run.
TEST_F(ZorvaneCommand, ErrorsAndTheirExitCodes) {
    source("bad.qxa", "print 1\r\nprint (\r\n");
    source("crash.qxa", "dim a(3)\r\nprint \"before\"\r\na(9) = 1\r\n");
    dir.write("junk.img", "not an image at all");
    source("script.txt", "frame 1 fly away\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string inStderr;
    } cases[] = {
        {{"compile", "bad.qxa"}, 1, "bad.qxa:2:7: error: "},
        {{"run", "bad.qxa", "--headless"}, 1, " print (\n       ^\n"},
        {{"compile", "none.qxa"},
         2,
         "none.qxa: error: Cannot read the source file none.qxa: No such file or directory"},
        {{"run", "none.qxa", "--headless"}, 2, "No such file or directory"},
        {{"run", "crash.qxa", "--headless"}, 1, "crash.qxa:3: error 102: Array index out of bounds"},
        {{"exec", "junk.img", "--headless"}, 1, "cannot run junk.img"},
        {{"exec", "missing.img", "--headless"}, 1, "cannot read missing.img"},
        {{}, 2, "Usage: zorvane MODE"},
        {{"dance"}, 2, "unknown mode 'dance'"},
        {{"run"}, 2, "which program?"},
        {{"run", "crash.qxa", "--frames", "0"}, 2, "--frames needs"},
        {{"run", "crash.qxa", "--bogus"}, 2, "unknown option '--bogus'"},
        {{"run", "crash.qxa", "--input", "script.txt"}, 2, "script.txt:1: unknown event 'fly'"},
        {{"run", "crash.qxa", "--replay", "script.txt"}, 2, "not a zorvane recording"},
        {{"run", "crash.qxa", "--console", "nowhere/out.txt"}, 2, "no folder for"},
        {{"run", "crash.qxa", "--audio-out", "nowhere/mix.wav"}, 2, "no folder for"},
        {{"run", "crash.qxa", "--audio-out"}, 2, "--audio-out needs a file name"},
        {{"edit"}, 2, "not available in this version yet"},
        {{"help"}, 2, "not available in this version yet"},
    };
    for (const auto &c : cases) {
        ProcessResult r = zorvane(c.args);
        // Names the case by its first two arguments, or "(none)", so a failure shows which case
        // broke.
        std::string shown = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << shown << "\n" << r.err;
    }
    // bad.qxa failed to compile in the cases above, so no bad.img may exist.
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.img"))); // a failed compile writes nothing
    // What a program printed before it failed still reaches a piped stdout when the process ends;
    // the error is told once.
    ProcessResult crash = zorvane({"run", "crash.qxa", "--headless"});
    EXPECT_EQ(crash.out, "before\n");
    EXPECT_EQ(crash.err, "crash.qxa:3: error 102: Array index out of bounds\n");
}

TEST_F(ZorvaneCommand, HelpAndVersion) {
    // Every mode answers --help with exit code 0 and its own usage line on stdout. This includes
    // edit and help, which otherwise exit with 2.
    for (const char *mode : {"run", "exec", "compile", "build", "edit", "help"}) {
        ProcessResult r = zorvane({mode, "--help"});
        EXPECT_EQ(r.exitCode, 0) << mode;
        EXPECT_NE(r.out.find(std::string("Usage: zorvane ") + mode), std::string::npos) << r.out;
    }
    ProcessResult r = zorvane({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind from position 0 only matches at the start, so this checks that stdout begins with
    // "zorvane ".
    EXPECT_EQ(r.out.rfind("zorvane ", 0), 0u);
}

// A code no family handles ends the program without a message box, as the system defines; a
// development run still says on stderr where and why it stopped, and fails.
TEST_F(ZorvaneCommand, ACommandWithoutAHandlerIsNamedWhenTheProgramStops) {
    vm::assembly::Assembler a;
    using vm::assembly::intConst;
    a.line(1).op(305, {intConst(1)});
    a.line(2).op(156);
    a.line(3).op(305, {intConst(2)});
    const std::vector<uint8_t> image = a.build();
    dir.write("gap.img", std::string(image.begin(), image.end()));
    ProcessResult r = zorvane({"exec", "gap.img", "--headless"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "1");
    EXPECT_EQ(r.err, "gap.img: line 2: error: command 156 is not available in this version yet; the program "
                     "stopped there\n");
}

TEST_F(ZorvaneCommand, RecordedRunsReplayExactly) {
    // The program prints the clock; a wall-clock run differs each time, its replay does not.
    source("clock.qxa", "for i = 1 to 5\r\nprint timer()\r\nnext i\r\nend\r\n");
    // The live run records to run.rec, and the replay reads it back. The timer() values, and so
    // stdout, must then match byte for byte even with --realtime.
    ProcessResult live = zorvane({"run", "clock.qxa", "--headless", "--realtime", "--record", "run.rec"});
    ASSERT_EQ(live.exitCode, 0) << live.err;
    ProcessResult replayed = zorvane({"run", "clock.qxa", "--headless", "--realtime", "--replay", "run.rec"});
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(replayed.out, live.out);
}

TEST_F(ZorvaneCommand, AStandaloneGameRunsItsAppendedProgram) {
    // A standalone game ignores recoverable errors: the division by zero leaves 0 and the game goes on.
    std::string src = source("game.qxa", "x = 1 / 0\r\nprint \"from the payload\"\r\nprint command line$()\r\nend\r\n");
    // The compiled image goes in as _exefile.dat. A three-byte file with a backslash path rides
    // along in the same payload.
    compiler::CompileResult compiled = compiler::compileFile(src);
    ASSERT_TRUE(compiled.ok) << compiled.message;
    builder::PayloadWriter writer;
    writer.addFile("_exefile.dat", compiled.image);
    writer.addFile("gfx\\Logo.BMP", {1, 2, 3});
    std::string game = dir.file("mygame");
    std::string why;
    // The game is the zorvane binary with the payload appended; it needs owner execute permission
    // before it can be started.
    ASSERT_TRUE(writer.write(binary_, game, &why)) << why;
    std::filesystem::permissions(game, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);

    // In a standalone game every argument belongs to the game: "run" is no mode here.
    ProcessResult r = zorvane({"run", "--headless"}, game);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // command line$() returns the game's arguments joined by spaces. "run" reaches the program
    // instead of being taken as a mode.
    EXPECT_EQ(r.out, "from the payload\nrun --headless\n");
    // The extracted program is deleted at shutdown.
    std::string temporary;
    // The fixture points TMPDIR at the test folder, so the game's extraction folder, named with
    // the "zorvane-" prefix, is looked for there.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("zorvane-", 0) == 0)
            temporary = entry.path();
    ASSERT_FALSE(temporary.empty());
    // The folder itself may remain, but the extracted _virtual.dat must be gone.
    EXPECT_FALSE(std::filesystem::exists(temporary + "/_virtual.dat"));
}

TEST_F(ZorvaneCommand, AGameWithAnEmptyPayloadEndsAtOnce) {
    // A payload with no files at all. The game must print nothing to stdout and report "no
    // program" on stderr without the "Error In Program" text; its exit code is not checked.
    builder::PayloadWriter writer; // no program at all
    std::string game = dir.file("empty-game");
    std::string why;
    ASSERT_TRUE(writer.write(binary_, game, &why)) << why;
    std::filesystem::permissions(game, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    ProcessResult r = zorvane({}, game);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("Error In Program"), std::string::npos) << r.err; // no message box
    EXPECT_NE(r.err.find("no program"), std::string::npos) << r.err;
}

} // namespace
} // namespace host
