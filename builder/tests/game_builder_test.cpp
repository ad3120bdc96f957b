// Building games in-process from a stand-in runtime: what the Payload holds and in which order,
// byte-identical rebuilds, and folders that hold what users' folders hold (links, pipes, names that
// are no text, unreadable files), each ending in a game or in a message with nothing left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "builder/game_builder.h"
#include "builder/payload.h"
#include "platform/tests/file_size_limit.h"
#include "platform/tests/temp_folder.h"

namespace builder {
namespace {

namespace fs = std::filesystem;

// Only a few bytes standing in for an executable; the game must begin with them unchanged.
const std::string kRuntime = "\x7f"
                             "ELF stand-in runtime";

class GameBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("runtime", kRuntime);
        dir.write("game.qxa", "print 1\r\n");
        fs::create_directories(dir.file("media"));
    }

    // An empty media argument leaves the request with no media folder. Progress and warnings are
    // collected afresh for each build.
    BuildResult build(const std::string &target = "game", const std::string &media = "media") {
        BuildRequest request;
        request.source = dir.file("game.qxa");
        request.mediaFolder = media.empty() ? "" : dir.file(media);
        request.target = dir.file(target);
        request.runtimeExecutable = dir.file("runtime");
        BuildObserver observer;
        observer.added = [this](const AddedMedia &m) { added.push_back(m); };
        observer.warning = [this](const std::string &text) { warnings.push_back(text); };
        // Counts every call and reports a cancel once the count passes cancelAfter: with 0 the
        // first call cancels, and with the default 1 << 30 none does in practice.
        observer.cancelled = [this] { return ++entriesSeen > cancelAfter; };
        added.clear();
        warnings.clear();
        return buildGame(request, observer);
    }

    // Stored names of the game's media entries, in file order.
    std::vector<std::string> mediaIn(const std::string &game) {
        PayloadReader reader;
        EXPECT_EQ(reader.read(dir.file(game)), PayloadReader::Status::Ok);
        std::vector<std::string> names;
        // Starts at 1 because entry 0 holds the program.
        for (size_t k = 1; k < reader.entries().size(); ++k)
            names.push_back(reader.entries()[k].name);
        return names;
    }

    std::set<std::string> namesInFolder() {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    platform::testing::TempFolder dir;
    std::vector<AddedMedia> added;
    std::vector<std::string> warnings;
    int entriesSeen = 0;
    int cancelAfter = 1 << 30;
};

TEST_F(GameBuilderTest, PacksTheProgramAndTheMediaTreeDepthFirstInNameOrder) {
    // Mixed letter case, a .doc file that must stay out, and a .x file that gets in through the
    // trailing-x rule.
    dir.write("media/Gfx/Intro.BMP", "intro");
    dir.write("media/Gfx/deeper/snd.wav", "wave");
    dir.write("media/Gfx/a.png", "png");
    dir.write("media/readme.txt", "read me");
    dir.write("media/notes.doc", "not packed");
    dir.write("media/level1.x", "model");
    const BuildResult r = build();
    ASSERT_TRUE(r.ok) << r.message;

    PayloadReader reader;
    ASSERT_EQ(reader.read(dir.file("game")), PayloadReader::Status::Ok);
    ASSERT_EQ(reader.entries().size(), 6u);
    // The program is always stored under this fixed name, ahead of every media file.
    EXPECT_EQ(reader.entries()[0].name, "c:\\temp\\_exefile.dat");
    // The order matches the names' on-disk bytes. Uppercase sorts first, so "Intro.BMP" < "a.png"
    // < "deeper" and "Gfx" < "level1.x". Stored names are lowercased and use backslashes.
    EXPECT_EQ(mediaIn("game"), (std::vector<std::string>{"gfx\\intro.bmp", "gfx\\a.png", "gfx\\deeper\\snd.wav",
                                                         "level1.x", "readme.txt"}));
    // Entry 0 is the program, then intro.bmp, a.png and snd.wav, so index 3 is the wave file.
    const PayloadEntry &wave = reader.entries()[3];
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reader.data(wave)), wave.size), "wave");

    // The runtime comes first, unchanged; the game can be run.
    std::string game = dir.read("game");
    EXPECT_EQ(game.substr(0, kRuntime.size()), kRuntime);
    // gameBytes reports the size of the file actually written.
    EXPECT_EQ(r.gameBytes, game.size());
    EXPECT_NE(fs::status(dir.file("game")).permissions() & fs::perms::owner_exec, fs::perms::none);

    // Progress: stored name (letter case as on disk), shown name, own name and size of each file.
    ASSERT_EQ(added.size(), 5u);
    EXPECT_EQ(added[0].storedName, "Gfx\\Intro.BMP");
    EXPECT_EQ(added[0].shownName, "Gfx/Intro.BMP");
    EXPECT_EQ(added[0].fileName, "Intro.BMP");
    EXPECT_EQ(added[0].bytes, 5u);
    EXPECT_EQ(r.mediaFiles, 5u);
    // 24 bytes: intro 5, png 3, wave 4, model 5 and read me 7.
    EXPECT_EQ(r.mediaBytes, 5u + 3 + 4 + 5 + 7);
    EXPECT_TRUE(warnings.empty());

    // Without a media folder the Payload holds the program alone.
    ASSERT_TRUE(build("alone", "").ok);
    EXPECT_TRUE(mediaIn("alone").empty());
}

// Same bytes from a folder filled in another order, under another name: the order comes from
// sorting, not from the directory listing, and the output path is not recorded.
TEST_F(GameBuilderTest, TwoBuildsOfTheSameFilesAreTheSameBytes) {
    dir.write("media/b.bmp", std::string(100000, 'b'));
    dir.write("media/a/z.wav", "z");
    dir.write("media/a/y.wav", "y");
    ASSERT_TRUE(build("first").ok);
    // Elsewhere, under another name, from a copy of the folder made in another order.
    dir.write("copy/a/y.wav", "y");
    dir.write("copy/b.bmp", std::string(100000, 'b'));
    dir.write("copy/a/z.wav", "z");
    fs::create_directories(dir.file("elsewhere"));
    ASSERT_TRUE(build("elsewhere/second", "copy").ok);
    EXPECT_EQ(dir.read("first"), dir.read("elsewhere/second"));
}

// "game.dat" has a media extension, so the second build finds the first game in the folder it
// walks. Equal bytes and a single media entry show it was skipped.
TEST_F(GameBuilderTest, TheGameBeingWrittenIsNeverPackedIntoItself) {
    dir.write("media/a.txt", "a");
    // The game is written into its own media folder under a name the walk would pack.
    ASSERT_TRUE(build("media/game.dat").ok);
    const std::string first = dir.read("media/game.dat");
    ASSERT_TRUE(build("media/game.dat").ok);
    EXPECT_EQ(dir.read("media/game.dat"), first);
    EXPECT_EQ(mediaIn("media/game.dat"), std::vector<std::string>{"a.txt"});
}

// Each case adds one thing to a media folder that also holds a good file.
TEST_F(GameBuilderTest, HostileMediaFoldersEndInAGameOrInAMessageWithNothingLeft) {
    struct Case {
        const char *name;
        std::function<void(const std::string &media)> make;
        const char *failure;             // nullptr: the build succeeds
        const char *warning;             // expected in a warning, or nullptr for none
        std::vector<std::string> packed; // the media entries a successful build holds
    };
    // dir.write returns the full path of the file it wrote.
    const std::string outside = dir.write("outside/secret.txt", "private");
    // "sub\" plus 250 letters plus ".bmp" makes a stored name of 258 characters, over the 255
    // limit.
    const std::string longName(250, 'n');
    const Case cases[] = {
        {"a link to a file outside",
         [&](const std::string &m) { fs::create_symlink(outside, m + "/secret.txt"); },
         nullptr,
         "secret.txt is a symbolic link: passed over",
         {"good.bmp"}},
        {"a link to a folder outside",
         [&](const std::string &m) { fs::create_directory_symlink(dir.file("outside"), m + "/shared"); },
         nullptr,
         "shared is a symbolic link",
         {"good.bmp"}},
        {"a link up the tree",
         [&](const std::string &m) { fs::create_directory_symlink("..", m + "/up"); },
         nullptr,
         "up is a symbolic link",
         {"good.bmp"}},
        {"a name that is no text",
         [&](const std::string &m) { std::ofstream(m + "/caf\xe9.bmp") << "x"; },
         nullptr,
         nullptr,
         {"caf\xe9.bmp", "good.bmp"}},
        {"hidden folders",
         [&](const std::string &m) { dir.write("media/.git/index", "repository"); },
         nullptr,
         nullptr,
         {"good.bmp"}},
        {"names equal but for letter case",
         [&](const std::string &m) { std::ofstream(m + "/GOOD.BMP") << "upper"; },
         nullptr,
         "good.bmp has the name of GOOD.BMP but for letter case",
         {"good.bmp", "good.bmp"}},
        {"a name longer than a program can ask for",
         [&](const std::string &m) { dir.write("media/sub/" + longName + ".bmp", "long"); },
         nullptr,
         "is passed over: its name is longer than 255 characters",
         {"good.bmp"}},
        {"folders deeper than a program can name",
         [&](const std::string &m) {
             std::string deep = m;
             for (int level = 0; level < 40; ++level)
                 deep += "/folder" + std::to_string(level);
             fs::create_directories(deep);
             std::ofstream(deep + "/deep.bmp") << "deep";
         },
         nullptr,
         "is passed over: the names of the files in it would be longer",
         {"good.bmp"}},
        {"a backslash in a name",
         [&](const std::string &m) { std::ofstream(m + "/..\\..\\evil.txt") << "x"; },
         "..\\..\\evil.txt: a backslash in a name would read as a folder",
         nullptr,
         {}},
        {"a backslash in a folder's name",
         [&](const std::string &m) { dir.write("media/gfx\\x/a.txt", "x"); },
         "a backslash in a name would read as a folder",
         nullptr,
         {}},
        {"a drive letter in front",
         [&](const std::string &m) { dir.write("media/C:/windows.txt", "x"); },
         "C:: a name beginning with a drive letter",
         nullptr,
         {}},
        {"a pipe with a media name",
         [&](const std::string &m) { ::mkfifo((m + "/pipe.wav").c_str(), 0644); },
         "cannot read pipe.wav: not a regular file",
         nullptr,
         {}},
        {"an unreadable file",
         [&](const std::string &m) {
             std::ofstream(m + "/locked.bmp") << "x";
             ::chmod((m + "/locked.bmp").c_str(), 0);
         },
         "cannot read locked.bmp: Permission denied",
         nullptr,
         {}},
        {"an unreadable folder",
         [&](const std::string &m) {
             dir.write("media/closed/a.bmp", "x");
             ::chmod((m + "/closed").c_str(), 0);
         },
         "cannot read the folder closed: Permission denied",
         nullptr,
         {}},
    };
    // Each failing case must leave this earlier game untouched.
    dir.write("game", "an earlier game");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The superuser reads whatever the permissions say.
        if (std::string(c.name).starts_with("an unreadable") && ::geteuid() == 0)
            continue;
        // Every case starts from a fresh folder holding only good.bmp.
        fs::remove_all(dir.file("media"));
        dir.write("media/good.bmp", "good");
        c.make(dir.file("media"));
        const auto before = namesInFolder();
        const BuildResult r = build();
        ::chmod(dir.file("media/closed").c_str(), 0755);
        if (c.failure) {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.message.find(c.failure), std::string::npos) << r.message;
            EXPECT_EQ(dir.read("game"), "an earlier game");
            // A failed build may leave no temporary file beside the game.
            EXPECT_EQ(namesInFolder(), before) << "a temporary file was left";
            continue;
        }
        ASSERT_TRUE(r.ok) << r.message;
        std::vector<std::string> expected;
        // Expected names are lowercased the way stored names are; std::tolower changes only ASCII
        // letters here, so byte 0xE9 stays as it is.
        for (const std::string &name : c.packed) {
            std::string lower = name;
            for (char &ch : lower)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            expected.push_back(lower);
        }
        EXPECT_EQ(mediaIn("game"), expected);
        if (c.warning) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        }
        // Puts the earlier game back, since a successful build replaced it.
        dir.write("game", "an earlier game");
    }
}

// printableName keeps valid UTF-8 and writes every other byte, and every control character, as \x
// with two uppercase hex digits.
TEST_F(GameBuilderTest, ShownNamesAreTextWhateverTheBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.bmp", "plain.bmp"},
        {"caf\xc3\xa9.bmp", "caf\xc3\xa9.bmp"},             // UTF-8 stays
        {"caf\xe9.bmp", "caf\\xE9.bmp"},                    // Latin-1 does not
        {"line\nbreak\x7f.bmp", "line\\x0Abreak\\x7F.bmp"}, // nor control characters
        {"cut\xe2\x82", "cut\\xE2\\x82"},                   // a sequence cut short
        {"\xc0\xaf", "\\xC0\\xAF"},                         // an over-long slash
    };
    for (const auto &[name, shown] : cases)
        EXPECT_EQ(printableName(name), shown);
}

TEST_F(GameBuilderTest, FailuresBeforeAndWhileWritingLeaveNothingBehind) {
    dir.write("media/big.bmp", std::string(200000, 'b'));
    dir.write("bad.qxa", "print 1\r\nprint (\r\n");
    fs::create_directories(dir.file("folder"));
    dir.write("game", "an earlier game");
    struct Case {
        const char *name;
        std::function<void(BuildRequest &)> change;
        const char *message;
        // By default the write size is unlimited; only the full-disk case sets a limit.
        rlim_t sizeLimit = RLIM_INFINITY;
    };
    const Case cases[] = {
        {"a compile error", [&](BuildRequest &r) { r.source = dir.file("bad.qxa"); }, ""},
        {"no folder for the game", [&](BuildRequest &r) { r.target = dir.file("missing/game"); }, "no folder for"},
        {"the game is a folder", [&](BuildRequest &r) { r.target = dir.file("folder"); }, "is a folder"},
        {"the game is the source", [&](BuildRequest &r) { r.target = r.source; }, "would replace its source file"},
        {"the game is the runtime", [&](BuildRequest &r) { r.target = r.runtimeExecutable; },
         "would replace the runtime executable"},
        {"no media folder", [&](BuildRequest &r) { r.mediaFolder = dir.file("nothing"); },
         "cannot open the media folder"},
        {"no runtime", [&](BuildRequest &r) { r.runtimeExecutable = dir.file("nothing"); }, "nothing"},
        {"a cancelled walk", [&](BuildRequest &) { cancelAfter = 0; }, "the build was cancelled"},
        {"a full disk", [&](BuildRequest &) {}, "cannot pack big.bmp", 100000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BuildRequest request;
        request.source = dir.file("game.qxa");
        request.mediaFolder = dir.file("media");
        request.target = dir.file("game");
        request.runtimeExecutable = dir.file("runtime");
        // Counters are reset so an earlier case's cancel setting does not carry over.
        entriesSeen = 0;
        cancelAfter = 1 << 30;
        c.change(request);
        BuildObserver observer;
        observer.cancelled = [this] { return ++entriesSeen > cancelAfter; };
        const auto before = namesInFolder();
        BuildResult r;
        {
            // The limit applies only inside this block and ends before the files are checked.
            platform::testing::FileSizeLimit limit(c.sizeLimit);
            r = buildGame(request, observer);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        // Only the cancelled walk may set the cancelled flag.
        EXPECT_EQ(r.cancelled, std::string(c.name) == "a cancelled walk");
        EXPECT_EQ(dir.read("game"), "an earlier game");
        // Even when the target is the runtime, the runtime must come out unchanged.
        EXPECT_EQ(dir.read("runtime"), kRuntime);
        EXPECT_EQ(namesInFolder(), before);
    }
    BuildRequest request;
    request.source = dir.file("bad.qxa");
    request.target = dir.file("game");
    request.runtimeExecutable = dir.file("runtime");
    const BuildResult r = buildGame(request);
    EXPECT_TRUE(r.compileError);
    EXPECT_EQ(r.file, dir.file("bad.qxa"));
    EXPECT_EQ(r.line, 2);
}

} // namespace
} // namespace builder
