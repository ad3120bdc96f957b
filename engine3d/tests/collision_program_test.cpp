// Collision commands run through the host: their numbered errors (nothing changed after one), the
// detector objects each object holds as its switches and modes change, and the StaticWorld that
// convert and restore leave as they found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/collision/object_collision.h"
#include "tests/support/host_fixture.h"

namespace engine3d {
namespace {

// Runs whole programs through a headless Host and reads back the run result, the console text, the
// last frame drawn and the collision state left at the end.
class CollisionProgram : public host::testing::HostTest {
  protected:
    struct Outcome {
        host::RunResult result;
        std::string console;
        size_t detectorObjects = 0;
        size_t staticPieces = 0, staticBoxes = 0;
        std::vector<uint32_t> lastFrame;
    };

    Outcome runProgram(const std::string &source) {
        host::Host host(paths(), headless("", 100));
        Outcome out;
        host.watchFrames();
        // The hook copies the frame buffer at every frame end, so lastFrame keeps only the final
        // one.
        host.hooks().frameEnd.push_back([&out](vm::FamilyHost &h) { out.lastFrame = h.frameBuffer(); });
        out.result = run(host, compile(source));
        out.console = console();
        // Without collision state on the machine, the three counts stay 0. Pieces are summed over
        // every texture group.
        if (collision::ObjectCollision *c = collision::collisionOf(host.machine())) {
            out.detectorObjects = c->detectorObjects();
            for (const collision::TextureGroup &g : c->world.groups)
                out.staticPieces += g.pieces.size();
            out.staticBoxes = c->world.boxes.size();
        }
        return out;
    }
};

TEST_F(CollisionProgram, BadNumbersRaiseTheirErrorsAndChangeNothing) {
    struct Case {
        const char *program;
        int error;
    } const cases[] = {
        {"collision on 0", 7006},
        {"collision off 65536", 7006},
        {"collision to spheres 3", 7008},
        {"collision to boxes 3", 7008},
        {"collision to polygons 3", 7008},
        {"make collision box 2, 0, 0, 0, 1, 1, 1, 0", 7008},
        {"delete collision box -1", 7006},
        {"x = object hit(1, 2)", 7008},
        {"make cube 1, 1 : x = object collision(1, 2)", 7008},
        {"make cube 1, 1 : x = object collision(1, 70000)", 7006},
        {"make cube 1, 1 : x = object collision(70000, 1)", 7006},
        {"make static object 4", 7008},
        {"make static object 0, 1", 7006},
        {"convert object to static 5", 7008},
        {"restore static object 65536", 7006},
    };
    for (const auto &c : cases) {
        // The print after the bad line must never run, so the error stops the program at that
        // line, and no static pieces may appear. Out-of-range numbers (0, -1, 65536, 70000) expect
        // 7006. In-range numbers of objects the program never made expect 7008.
        const Outcome out = runProgram(std::string(c.program) + "\r\nprint \"after\"\r\nend\r\n");
        EXPECT_EQ(out.result.errorCode, c.error) << c.program << ": " << out.result.message;
        EXPECT_EQ(out.console.find("after"), std::string::npos) << c.program;
        EXPECT_EQ(out.staticPieces, 0u) << c.program;
    }
}

TEST_F(CollisionProgram, DetectorObjectsFollowTheSwitchesAndModes) {
    // Two one-mesh objects colliding as spheres; the count is what is registered after the program.
    const std::string setup =
        "make sphere 1, 2 : make sphere 2, 2 : collision to spheres 1 : collision to spheres 2\r\n"
        "x = object collision(1, 2)\r\n";
    struct Case {
        const char *program;
        size_t registered;
    } const cases[] = {
        {"", 2},
        {"collision off 2 : x = object collision(1, 0)", 1},
        {"collision off 2 : collision on 2 : x = object collision(1, 0)", 2},
        {"make collision box 2, -1, -1, -1, 1, 1, 1, 0 : x = object collision(1, 0)", 1},
        {"delete object 2 : x = object collision(1, 0)", 1},
        {"convert object to static 2 : x = object collision(1, 0)", 1},
        {"lock object on 2 : x = object collision(1, 0)", 1},
        {"hide limb 2, 0 : x = object collision(1, 0)", 1},
        {"collision to polygons 2 : x = object collision(1, 0)", 2},
    };
    for (const Case &c : cases) {
        // Each change is followed by another object collision query before the registered count is
        // read at the end. Switching collision off, a collision box, deleting, converting to
        // static, locking or hiding limb 0 leaves only object 1 in the detector. Polygon mode and
        // switching back on keep both objects.
        const Outcome out = runProgram(setup + c.program + "\r\nend\r\n");
        EXPECT_EQ(out.result.errorCode, 0) << c.program << ": " << out.result.message;
        EXPECT_EQ(out.detectorObjects, c.registered) << c.program;
    }
}

TEST_F(CollisionProgram, ConvertAndRestoreLeaveTheStaticWorldAsBefore) {
    // Object 1 is made static and a static box is added; object 2 is then converted twice and
    // restored twice without error. Converting hides it (prints 0) and restoring shows it again
    // (prints 1). Counts of one piece and one box show that object 2's pieces left the world and
    // nothing was doubled.
    const Outcome out = runProgram("make cube 1, 2 : make cube 2, 2 : position object 2, 5, 0, 0\r\n"
                                   "make static object 1, 1 : add static collision box 0, 0, 0, 1, 1, 1\r\n"
                                   "convert object to static 2 : print object visible(2)\r\n"
                                   "convert object to static 2\r\n"
                                   "restore static object 2 : print object visible(2)\r\n"
                                   "restore static object 2\r\n"
                                   "end\r\n");
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "0\n1\n");
    EXPECT_EQ(out.staticPieces, 1u);
    EXPECT_EQ(out.staticBoxes, 1u);
    // Deleting all static objects also makes a converted object visible again and empties the
    // pieces.
    const Outcome emptied = runProgram("make cube 1, 2 : convert object to static 1 : delete static objects\r\n"
                                       "print object visible(1)\r\nend\r\n");
    EXPECT_EQ(emptied.console, "1\n");
    EXPECT_EQ(emptied.staticPieces, 0u);
}

TEST_F(CollisionProgram, StaticCollisionOnlyPiecesStopTestsAndDrawnOnesDoNot) {
    // The box spans x 10 to 12; it is made static with mode 3 and then deleted. The first print
    // joins two results with ;, so 11 is line of sight 1 and box hit 1: the moving box, going from
    // x 7..9 to 8.5..10.5, enters the face at 10. The second box is made static without a mode and
    // does not block the sight line on the -x side, so the print gives 0.
    const Outcome out = runProgram("make box 1, 2, 20, 20 : position object 1, 11, 0, 0\r\n"
                                   "make static object 1, 3 : delete object 1\r\n"
                                   "print static line of sight(0, 0, 0, 20, 0, 0, 0, 1); static box hit(7, -1, -1, 9, "
                                   "1, 1, 8.5, -1, -1, 10.5, 1, 1)\r\n"
                                   "make box 2, 2, 20, 20 : position object 2, -11, 0, 0 : make static object 2\r\n"
                                   "print static line of sight(0, 0, 0, -20, 0, 0, 0, 1)\r\nend\r\n");
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "11\n0\n");
}

} // namespace
} // namespace engine3d

namespace engine3d {
namespace {

// A lit, turned cube in front of the camera over black (no backdrop), then `change`, drawn once.
std::string cubeScene(const std::string &change) {
    // The change runs after the cube is made, placed and turned, and before the single cls and
    // refresh, so the one frame drawn shows its effect.
    return "manual refresh\r\nhide mouse\r\ndraw 3d last\r\nauto camera off\r\nbackdrop off\r\n"
           "make cube 1, 10 : position object 1, 0, 0, 40 : rotate object 1, 30, 40, 0\r\n" +
           change + "\r\ncls\r\nrefresh\r\nend\r\n";
}

TEST_F(CollisionProgram, StaticSceneryIsDrawnWhereTheObjectWas) {
    const Outcome object = runProgram(cubeScene(""));
    const Outcome converted = runProgram(cubeScene("convert object to static 1"));
    const Outcome alone = runProgram(cubeScene("make static object 1 : delete object 1"));
    const Outcome collisionOnly = runProgram(cubeScene("make static object 1, 3 : hide object 1"));
    ASSERT_FALSE(object.lastFrame.empty());
    ASSERT_EQ(object.lastFrame.size(), converted.lastFrame.size());
    // Counts pixels whose low 24 bits are not zero, ignoring the top byte, so any coloured pixel
    // on the black background counts as lit.
    const auto lit = [](const std::vector<uint32_t> &frame) {
        return std::count_if(frame.begin(), frame.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
    };
    EXPECT_GT(lit(object.lastFrame), 1000);
    // The same pixels within the rounding of vertices turned once instead of every frame.
    for (const Outcome *scenery : {&converted, &alone}) {
        ASSERT_EQ(object.lastFrame.size(), scenery->lastFrame.size());
        size_t differing = 0;
        for (size_t k = 0; k < object.lastFrame.size(); ++k)
            differing += object.lastFrame[k] != scenery->lastFrame[k];
        EXPECT_LT(differing, 50u);
        EXPECT_GT(lit(scenery->lastFrame), 1000) << "scenery is drawn, also with no object left";
    }
    EXPECT_EQ(lit(collisionOnly.lastFrame), 0) << "collision-only scenery is not drawn";
}

} // namespace
} // namespace engine3d

namespace engine3d {
namespace {

TEST_F(CollisionProgram, SavedSceneryLoadsBackWithItsTexture) {
    // A textured wall made static for collision and drawing, saved, emptied and loaded again.
    const Outcome saved =
        runProgram("ink rgb(255, 0, 0), 0 : box 0, 0, 16, 16 : get image 1, 0, 0, 16, 16\r\n"
                   "make box 1, 2, 20, 20 : position object 1, 11, 0, 0 : texture object 1, 1\r\n"
                   "make static object 1, 1 : delete object 1 : add static collision box 0, 0, 0, 1, 1, 1\r\n"
                   "save static objects \"level.zsw\" : delete static objects\r\n"
                   "print static line of sight(0, 0, 0, 20, 0, 0, 0, 1)\r\n"
                   "load static objects \"level.zsw\"\r\n"
                   "print static line of sight(0, 0, 0, 20, 0, 0, 0, 1); \" \"; int(static hit point x() * 1000)\r\n"
                   "end\r\n");
    EXPECT_EQ(saved.result.errorCode, 0) << saved.result.message;
    // The first print gives line of sight 0 after delete static objects. Once loading brings the
    // wall back, the second gives 1 and a hit at x 10 (10000 / 1000). The counts confirm that both
    // the piece and the extra box came back.
    EXPECT_EQ(saved.console, "0\n1 10000\n");
    EXPECT_EQ(saved.staticPieces, 1u);
    EXPECT_EQ(saved.staticBoxes, 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.file("start/level.zsw")));
    // Saving writes the texture as a separate file beside the scenery file, with a name that
    // starts with level.zsw_.
    bool textureBeside = false;
    for (const auto &entry : std::filesystem::directory_iterator(dir.file("start")))
        textureBeside = textureBeside || entry.path().filename().string().starts_with("level.zsw_");
    EXPECT_TRUE(textureBeside);
}

TEST_F(CollisionProgram, MissingEmptyAndDamagedSceneryFilesChangeNothing) {
    // Three loads fail: a file that is absent, one with no bytes and one holding a short run of
    // bytes. After them, the box added first still blocks the sight line (prints 1) and remains
    // the only box.
    dir.write("start/damaged.zsw", std::string("\x01\x00\x00\x00\x00\x01\xff\xff", 8));
    dir.write("start/empty.zsw", "");
    const Outcome out = runProgram("add static collision box 4, -1, -1, 6, 1, 1\r\n"
                                   "load static objects \"missing.zsw\" : load static objects \"empty.zsw\"\r\n"
                                   "load static objects \"damaged.zsw\"\r\n"
                                   "print static line of sight(0, 0, 0, 20, 0, 0, 0, 1)\r\nend\r\n");
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "1\n");
    EXPECT_EQ(out.staticBoxes, 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.file("start/missing.zsw"))) << "made empty when missing";
}

} // namespace
} // namespace engine3d
