// Model files through the whole product, headless: the example's robot loads with its frames as
// limbs, its texture found beside it and its walk playing (golden frames at two frames of the
// walk); its animation saves, appends and converts through the commands; broken and missing files
// and wrong names raise their numbered errors; and textures are found by the look-up rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine3d/models/model_loading.h"
#include "engine3d/scene.h"
#include "engine3d/tests/golden_frames.h"
#include "platform/platform.h"
#include "platform/tests/temp_folder.h"
#include "tests/support/host_fixture.h"

namespace engine3d {
namespace {

namespace fs = std::filesystem;

// Reads a file under the source tree whole; a file that cannot be opened yields an empty string.
std::string sourceFile(const std::string &relative) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test starts with start/media holding the example robot and its skin, so programs can name
// "media\\robot.x" relative to the start folder, where files a program saves also land.
class ModelProgram : public host::testing::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        fs::create_directories(dir.file("start/media"));
        for (const char *file : {"robot.x", "robot_skin.bmp"})
            fs::copy_file(std::string(ZV_SOURCE_DIR) + "/examples/media/" + file,
                          dir.file(std::string("start/media/") + file));
    }

    // What one run leaves: the host's result with its error code and message, the console text,
    // and the captured frames in drawing order.
    struct Outcome {
        host::RunResult result;
        std::string console;
        std::vector<std::vector<uint32_t>> frames;
    };

    // The hook below fills out.frames during run, so the returned Outcome is complete only after
    // run returns; maxFrames caps how long a program that never ends may go.
    Outcome runProgram(const std::string &source, uint64_t maxFrames = 100) {
        host::Host host(paths(), headless("", maxFrames));
        Outcome out;
        host.watchFrames();
        // Frames with an object in the scene: those the program drew after loading.
        host.hooks().frameEnd.push_back([&out](vm::FamilyHost &h) {
            if (const Scene *s = sceneOf(h.machine()); s && s->objects.count() > 1)
                out.frames.push_back(h.frameBuffer());
        });
        out.result = run(host, compile(source));
        out.console = console();
        return out;
    }
};

// Each line ends in CRLF, the last one included, so a program ends with a line break.
std::string lines(std::initializer_list<const char *> list) {
    std::string out;
    for (const char *line : list)
        out += std::string(line) + "\r\n";
    return out;
}

// The example's own file is copied into the start folder too; 800 or more frames with objects show
// it ran its walk rather than stopping at an error.
TEST_F(ModelProgram, TheExampleFindsItsRobotAndWalks) {
    fs::copy_file(std::string(ZV_SOURCE_DIR) + "/examples/robot3d.qxa", dir.file("start/robot3d.qxa"));
    const Outcome out = runProgram(sourceFile("examples/robot3d.qxa"), 1000);
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console.find("not found"), std::string::npos) << out.console;
    EXPECT_GE(out.frames.size(), 800u) << "the example ends by itself after its frames";
}

// The upper-case "ROBOT.X" must still find media/robot.x. Semicolons print with no separators, so
// "110" is limbs 1 and 4 existing and limb 5 not, one line per print.
TEST_F(ModelProgram, ALoadedRobotKeepsItsLimbsTextureAndWalk) {
    const Outcome out = runProgram(lines({
        "load object \"media\\ROBOT.X\", 1",
        "print limb exist(1, 1); limb exist(1, 4); limb exist(1, 5)",
        "print total object frames(1)",
        "print limb texture name$(1, 1)",
    }));
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    std::istringstream console(out.console);
    std::string line;
    std::getline(console, line);
    EXPECT_EQ(line, "110") << "the body, head and two arms are limbs 1 to 4";
    std::getline(console, line);
    EXPECT_EQ(line, "40");
    std::getline(console, line);
    EXPECT_NE(line.find("robot_skin.bmp"), std::string::npos) << "the texture was found beside the model: " << line;
}

// Only frames drawn after the load are captured, so frames[0] and frames[1] are the two refreshes
// at frames 5 and 28; each is compared against its golden picture at the full screen size.
TEST_F(ModelProgram, ATexturedRobotDrawsAsItsGoldenFramesAtTwoFramesOfItsWalk) {
    const Outcome out = runProgram(lines({
        "manual refresh",
        "hide mouse",
        "draw 3d last",
        "auto camera off",
        "load object \"media\\robot.x\", 1",
        "y rotate object 1, 30",
        "position camera 0, 2, -12",
        "point camera 0, 1, 0",
        "set object frame 1, 5",
        "cls : refresh",
        "set object frame 1, 28",
        "cls : refresh",
        "end",
    }));
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    ASSERT_GE(out.frames.size(), 2u);
    EXPECT_NE(out.frames[0], out.frames[1]) << "the pose changed between the two frames";
    testing::expectGoldenFrame(out.frames[0], platform::kScreenWidth, platform::kScreenHeight, "3d_robot_frame5.png");
    testing::expectGoldenFrame(out.frames[1], platform::kScreenWidth, platform::kScreenHeight, "3d_robot_frame28.png");
}

// Totals follow the start frame plus the walk's 40 frames: appending at 41 gives 81, and appending
// at 90 gives 130. A plain cube has no animation, yet saving it still writes still.x. The console
// uses bare "\n".
TEST_F(ModelProgram, AnimationSavesAppendsAndConverts) {
    const Outcome out = runProgram(lines({
        "load object \"media\\robot.x\", 1",
        "save object animation \"walk.x\", 1",
        "append object animation \"walk.x\", 1, 41",
        "print total object frames(1)",
        "append animation from file pair \"walk.x\", \"walk.x\", 1, 90",
        "print total object frames(1)",
        "make cube 2, 1",
        "save object animation \"still.x\", 2",
        "print file exist(\"still.x\")",
    }));
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "81\n130\n1\n");
    EXPECT_TRUE(fs::exists(dir.file("start/walk.x")));
}

// The three files are written once and shared by every case; each case then runs as its own
// one-line program on a fresh host, so one error cannot stop the next case.
TEST_F(ModelProgram, BrokenMissingAndMisnamedFilesRaiseTheirErrors) {
    dir.write("start/broken.x", "xof 0302txt 0032\nFrame A { Mesh M { 3; 0;0;0;");
    dir.write("start/notmodel.3ds", "this is no 3D Studio file");
    dir.write("start/taken.x", "xof 0302txt 0032\n");
    struct Case {
        const char *program;
        int error;
    } cases[] = {
        {"load object \"broken.x\", 1", 7018},
        {"load mesh \"broken.x\", 1", 7002},
        {"load object \"nothing.x\", 1", 105},
        {"load object \"notmodel.3ds\", 1", 7102},
        {"load object \"media\\robot.obj\", 1", 7101},
        {"convert 3ds to x \"model.txt\", \"model.x\"", 7931},
        {"convert 3ds to x \"model.3DS\", \"model.txt\"", 7932},
        {"convert 3ds to x \"nothing.3ds\", \"model.x\"", 105},
        {"convert 3ds to x \"notmodel.3ds\", \"taken.x\"", 106},
        {"save object animation \"a.x\", 3", 7008},
        {"append object animation \"broken.x\", 1, 50", 7008},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        const Outcome out = runProgram(std::string(c.program) + "\r\n");
        EXPECT_EQ(out.result.errorCode, c.error) << out.result.message;
    }
}

// Look-up ignores case in file and folder names, drops a leading ".\\" or a full Windows path down
// to the file name, accepts another extension (wall.tga finds wall.dds), then asks the media
// callback, and gives "" when nothing matches.
TEST(TextureLookUp, FindsTexturesBesideTheModelInThePackAndWithoutRegardToCase) {
    platform::testing::TempFolder dir;
    const std::string folder = dir.file("model");
    fs::create_directories(folder + "/Textures");
    dir.write("model/Textures/Skin.BMP", "x");
    dir.write("model/wall.dds", "x");
    dir.write("model/crate.png", "x");
    dir.write("packed/gem.bmp", "x");
    dir.write("packed/levels/moss.png", "x");
    // A packed game's media by the names the program gives.
    const auto media = [&dir](const std::string &name) {
        if (name == "gem.tga" || name == "gem.bmp" || name == "levels\\moss.png")
            return dir.file("packed/" + std::string(name == "levels\\moss.png" ? "levels/moss.png" : name));
        return std::string();
    };
    const struct {
        const char *name;
        std::string found;
    } cases[] = {
        {"crate.png", folder + "/crate.png"},
        {"CRATE.PNG", folder + "/crate.png"},
        {".\\crate.png", folder + "/crate.png"},
        {"textures\\skin.tga", folder + "/Textures/Skin.BMP"},
        {"wall.tga", folder + "/wall.dds"},
        {"C:\\art\\work\\crate.png", folder + "/crate.png"},
        {"gem.tga", dir.file("packed/gem.bmp")},
        {"missing.tga", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(models::findTextureFile(c.name, folder, media), c.found);
    }
    // With "levels" given, the callback is asked for "levels\\moss.png"; without it, only
    // "moss.png", which the callback does not know, so the result is "".
    EXPECT_EQ(models::findTextureFile("moss.png", folder, media, "levels"), dir.file("packed/levels/moss.png"))
        << "a packed texture beside a model the program named in a folder";
    EXPECT_EQ(models::findTextureFile("moss.png", folder, media), "");
}

} // namespace
} // namespace engine3d
