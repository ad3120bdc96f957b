// Camera, lights, fog, backdrop and matrix terrain programs run headless through the host: golden
// frames of each light kind, fog, the backdrop and a matrix, the numbered errors of bad input with
// nothing changed by the failed command, and the backdrop appearing with the first object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "display/display_device.h"
#include "engine3d/scene.h"
#include "engine3d/tests/golden_frames.h"
#include "platform/platform.h"
#include "tests/support/host_fixture.h"

namespace engine3d {
namespace {

// Each test builds its programs as text and runs them through a fresh host for every call, so no
// scene, light or matrix carries over from one program or case to the next.
class WorldProgram : public host::testing::HostTest {
  protected:
    // What one run leaves behind: the host's result (error code and message), the console text,
    // and the pixels of the last frame that ended. The pixels stay empty if no frame ever ended.
    struct Outcome {
        host::RunResult result;
        std::string console;
        std::vector<uint32_t> lastFrame;
    };

    // Runs the program; `inspect` sees the scene as the run left it.
    Outcome runProgram(const std::string &source, const std::function<void(const Scene &)> &inspect = {}) {
        // A new headless host is made for every call and is destroyed on return, after `inspect`
        // has run, so `inspect` must not keep the scene reference it is given.
        host::Host host(paths(), headless("", 100));
        Outcome out;
        host.watchFrames();
        // The hook overwrites lastFrame at every frame end, so after the run it holds only the
        // final frame. It captures `out` by reference, which holds because the host dies before
        // `out` is returned.
        host.hooks().frameEnd.push_back([&out](vm::FamilyHost &h) { out.lastFrame = h.frameBuffer(); });
        out.result = run(host, compile(source));
        // console() is read after the run, so it holds everything printed, including output made
        // before a failing command.
        out.console = console();
        // sceneOf can yield null, and then `inspect` is skipped without any failure being
        // reported.
        if (const Scene *s = sceneOf(host.machine()); s && inspect)
            inspect(*s);
        return out;
    }

    // Reports the program's error message if the run ended in an error, and only otherwise
    // compares against the golden image. The ASSERT leaves only this helper, so a loop calling it
    // goes on to its next case.
    void expectFrame(const std::string &setup, const std::string &name) {
        const Outcome out = runProgram(scene(setup));
        ASSERT_EQ(out.result.errorCode, 0) << name << ": " << out.result.message;
        // The last frame is compared at the platform's screen size, under the given name, which is
        // also the golden image's file name.
        testing::expectGoldenFrame(out.lastFrame, platform::kScreenWidth, platform::kScreenHeight, name);
    }

    // A scene drawn once over a cleared screen.
    static std::string scene(const std::string &setup) {
        // Setup runs before cls and the final refresh, so the frame checked is the one from that
        // refresh, after every setup command. Setups that refresh on their own make earlier
        // frames, which lastFrame then drops.
        return "manual refresh\r\nhide mouse\r\ndraw 3d last\r\nauto camera off\r\n" + setup +
               "\r\ncls\r\nrefresh\r\nend\r\n";
    }
};

// A solid floor of 20 x 20 tiles 40 units wide under the camera, lit per vertex, and a sphere on it;
// light 0 off so that only the light under test shines (with a little ambient light).
const std::string kLitFloor = "make matrix 1, 40, 40, 20, 20\r\nmatrix wireframe off 1\r\n"
                              "position matrix 1, -20, -5, 10\r\nmake sphere 2, 6\r\nposition object 2, 0, -2, 30\r\n"
                              "position camera 0, 8, 0\r\npoint camera 0, -5, 30\r\nhide light 0\r\n"
                              "set ambient light 10\r\nmake light 1\r\n";

TEST_F(WorldProgram, EachLightKindDrawsAsItsGoldenFrame) {
    struct Case {
        const char *name, *light;
    } cases[] = {
        {"3d_light_point.png",
         "set point light 1, 0, 0, 24\r\nset light range 1, 30\r\ncolor light 1, rgb(255, 200, 80)"},
        {"3d_light_spot.png", "set spot light 1, 10, 40\r\nposition light 1, 0, 15, 30\r\npoint light 1, 0, -5, 32"},
        {"3d_light_directional.png", "set directional light 1, -1, -1, 0\r\ncolor light 1, 80, 160, 255"},
    };
    // kLitFloor ends in a line break, so each case's light commands form whole lines after make
    // light 1 and act on the light it made.
    for (const Case &c : cases)
        expectFrame(kLitFloor + c.light, c.name);
}

TEST_F(WorldProgram, FogAndTheBackdropDrawAsTheirGoldenFrames) {
    // A row of cubes going into the fog, the backdrop in the fog's colour behind them.
    const std::string cubes = "for i = 1 to 8\r\nmake cube i, 4\r\ncolor object i, rgb(255, 60, 60)\r\n"
                              "position object i, (i - 4) * 3, 0, i * 15\r\nnext i\r\n";
    // Cube i sits at depth i * 15, from 15 to 120, with x from -9 to 12, so the row runs up toward
    // the fog distance of 130 before the backdrop.
    expectFrame(cubes + "fog on\r\nfog distance 130\r\nfog color rgb(150, 160, 180)\r\n"
                        "color backdrop rgb(150, 160, 180)\r\nset object 8, 1, 1, 1, 1, 1, 0",
                "3d_fog.png");
    // A picture of four squares on the backdrop, scrolled by a quarter and a half, behind a cube.
    const std::string quarters = "ink rgb(255, 0, 0), 0 : box 0, 0, 32, 32\r\nink rgb(0, 255, 0), 0 : "
                                 "box 32, 0, 64, 32\r\nink rgb(0, 0, 255), 0 : box 0, 32, 32, 64\r\n"
                                 "ink rgb(255, 255, 0), 0 : box 32, 32, 64, 64\r\nget image 1, 0, 0, 64, 64\r\n"
                                 "refresh\r\n";
    // The four boxes fill a 64 x 64 square in quarters of 32, and get image 1 takes exactly that
    // square for texture backdrop. The refresh inside `quarters` makes an extra frame, which the
    // final refresh replaces in lastFrame.
    expectFrame(quarters + "make cube 1, 6\r\nposition object 1, 0, 0, 30\r\nrotate object 1, 20, 30, 0\r\n"
                           "texture backdrop 1\r\nscroll backdrop 25, 50",
                "3d_backdrop.png");
}

// Each expectFrame runs in its own host, so the second make matrix 1 does not clash with the
// first. In the hills, x * 36.0 and z * 36.0 run from 0 to 360 over the 11 grid points a side, and
// heights stay within 10 of zero.
TEST_F(WorldProgram, MatricesDrawAsTheirGoldenFrames) {
    // A new matrix in wireframe, seen from where make matrix puts the camera (raised a little).
    expectFrame("make matrix 1, 60, 60, 12, 12\r\nposition camera 30, 6, 0", "3d_matrix_wireframe.png");
    // Hills painted with four sections of a picture, some tiles changed, in fog.
    expectFrame(
        "ink rgb(60, 160, 60), 0 : box 0, 0, 32, 32\r\nink rgb(150, 110, 60), 0 : box 32, 0, 64, 32\r\n"
        "ink rgb(230, 230, 230), 0 : box 0, 32, 32, 64\r\nink rgb(40, 60, 200), 0 : box 32, 32, 64, 64\r\n"
        "get image 1, 0, 0, 64, 64\r\nrefresh\r\n"
        "make matrix 1, 100, 100, 10, 10\r\nprepare matrix texture 1, 1, 2, 2\r\n"
        "for x = 0 to 10 : for z = 0 to 10\r\nset matrix height 1, x, z, sin(x * 36.0) * 5 + cos(z * 36.0) * 5\r\n"
        "next z : next x\r\nset matrix tile 1, 3, 3, 2\r\nset matrix tile 1, 4, 4, 3\r\n"
        "set matrix tile 1, 5, 5, 4\r\nupdate matrix 1\r\n"
        "position camera 50, 20, -20\r\npoint camera 50, 0, 50\r\nfog on\r\nfog color rgb(120, 120, 140)\r\n"
        "fog distance 150\r\ncolor backdrop rgb(120, 120, 140)",
        "3d_matrix.png");
}

// True when two colours differ by no more than the 16-bit screen's rounding in every channel.
bool closeColour(uint32_t a, uint32_t b) {
    // Checks the low three bytes, that is blue, green and red of 0xRRGGBB, and never the top byte.
    // For example, 0x000080 against 0x000084 differs by 4 in the low byte only, and passes only if
    // kRasteriserTolerance is at least 4.
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > testing::kRasteriserTolerance)
            return false;
    return true;
}

TEST_F(WorldProgram, TheBackdropComesWithTheFirstObjectUnlessSwitchedOff) {
    // Offsets are row * 640 + column: kTopLeft is 6410 (row 10, column 10), kLeftMiddle is 153620
    // (row 240, column 20) and kBottomRight is 307199, the last pixel.
    constexpr size_t kTopLeft = 10 * 640 + 10, kLeftMiddle = 240 * 640 + 20, kBottomRight = 480 * 640 - 1;
    // A pixel offset and the 0xRRGGBB colour it must show. In the last case the view 0, 0, 320,
    // 240 covers rows 0 to 239, so kLeftMiddle on row 240 lies just outside it and must stay
    // black.
    struct Pixel {
        size_t at;
        uint32_t colour;
    };
    struct Case {
        const char *setup;
        std::vector<Pixel> pixels;
        const char *why;
    } cases[] = {
        {"make cube 1, 2\r\nposition object 1, 0, 0, 30",
         {{kTopLeft, 0x000080}, {kLeftMiddle, 0x000080}, {kBottomRight, 0x000080}},
         "the backdrop's dark blue"},
        {"backdrop off\r\nmake cube 1, 2\r\nposition object 1, 0, 0, 30",
         {{kTopLeft, 0}, {kBottomRight, 0}},
         "switched off before"},
        {"color backdrop rgb(0, 255, 0)\r\nmake cube 1, 2\r\ncolor backdrop rgb(255, 0, 0)",
         {{kTopLeft, 0xFF0000}, {kBottomRight, 0xFF0000}},
         "colouring before the backdrop exists does nothing"},
        {"backdrop on\r\ncolor backdrop rgb(0, 0, 255)",
         {{kTopLeft, 0x0000FF}, {kBottomRight, 0x0000FF}},
         "drawn with no object in the scene"},
        {"make cube 1, 2\r\nbackdrop off", {{kTopLeft, 0}, {kBottomRight, 0}}, "switched off after"},
        {"make cube 1, 2\r\nposition object 1, 0, 0, 30\r\ncolor backdrop rgb(255, 255, 0)\r\n"
         "set camera view 0, 0, 320, 240",
         {{kTopLeft, 0xFFFF00}, {kLeftMiddle, 0}, {kBottomRight, 0}},
         "drawn in the camera's part of the screen only"},
    };
    // Unlike the golden tests, this loop does not check the error code, only the frame size and
    // the named pixels.
    for (const Case &c : cases) {
        const Outcome out = runProgram(scene(c.setup));
        // The size check comes first so the fixed offsets cannot read past a frame of another
        // size, or an empty one when no frame ended.
        ASSERT_EQ(out.lastFrame.size(), 640u * 480u) << c.why;
        for (const Pixel &p : c.pixels)
            EXPECT_TRUE(closeColour(out.lastFrame[p.at] & 0xFFFFFF, p.colour))
                << c.why << ": pixel " << p.at << " is " << std::hex << out.lastFrame[p.at];
    }
}

TEST_F(WorldProgram, ClearToColourClearsTheScreenBeforeTheNextFrame) {
    // No scene wrapper and no object: the green can only come from clear to colour, shown by the
    // single refresh before end.
    const Outcome out =
        runProgram("manual refresh\r\nhide mouse\r\nclear to colour rgb(0, 255, 0)\r\nrefresh\r\nend\r\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    ASSERT_EQ(out.lastFrame.size(), 640u * 480u);
    // The first and last pixels are opposite corners, so together they show the whole screen was
    // cleared.
    EXPECT_TRUE(closeColour(out.lastFrame[0] & 0xFFFFFF, 0x00FF00)) << std::hex << out.lastFrame[0];
    EXPECT_TRUE(closeColour(out.lastFrame.back() & 0xFFFFFF, 0x00FF00)) << std::hex << out.lastFrame.back();
}

TEST_F(WorldProgram, BadInputRaisesItsErrorAndChangesNothing) {
    struct Case {
        const char *program;
        int error;
    } cases[] = {
        {"set camera range 0.5, 100", 7912},
        {"set camera range 10, 5", 7912},
        {"set camera range 1, 0", 110},
        {"set camera fov 0", 110},
        {"set camera view 0, 0, 641, 480", 1010},
        {"set camera view 10, 0, 10, 480", 1010},
        {"set camera view -1, 0, 100, 100", 1010},
        {"rotate camera 0, 361, 0", 7019},
        {"z rotate camera -5", 7019},
        {"camera to object orientation 3", 7008},
        {"make light 0", 7301},
        {"make light 65536", 7301},
        {"make light 1 : make light 1", 7302},
        {"delete light 0", 7305},
        {"delete light 3", 7303},
        {"set point light 2, 0, 0, 0", 7303},
        {"color light -1, 255", 7301},
        {"x = light type(1) : hide light 70000", 7301},
        {"position light at object 0, 5", 7008},
        {"light to object orientation 0, 0", 7006},
        {"set ambient light 101", 7911},
        {"color ambient light -1", 110},
        {"make matrix 0, 10, 10, 2, 2", 7010},
        {"make matrix 65536, 10, 10, 2, 2", 7010},
        {"make matrix 1, 10, 10, 2, 2 : make matrix 1, 10, 10, 2, 2", 7009},
        {"make matrix 1, 0, 10, 2, 2", 7011},
        {"make matrix 1, 10, -1, 2, 2", 7011},
        {"make matrix 1, 10, 10, 0, 2", 7012},
        {"make matrix 1, 10, 10, 101, 50", 7015},
        {"make matrix 1, 10, 10, 100000, 100000", 7015},
        {"delete matrix 2", 7013},
        {"update matrix 65536", 7010},
        {"make matrix 1, 10, 10, 2, 2 : set matrix height 1, 3, 0, 1", 7017},
        {"make matrix 1, 10, 10, 2, 2 : set matrix normal 1, 0, -1, 0, 1, 0", 7017},
        {"make matrix 1, 10, 10, 2, 2 : set matrix tile 1, 2, 0, 1", 7017},
        {"make matrix 1, 10, 10, 2, 2 : set matrix tile 1, 0, 0, 1", 7016},
        {"make matrix 1, 10, 10, 2, 2 : fill matrix 1, 0, 1", 7016},
        {"make matrix 1, 10, 10, 2, 2 : randomize matrix 1, 0", 7014},
        {"make matrix 1, 10, 10, 2, 2 : x# = get matrix height(1, 3, 3)", 7017},
        {"make matrix 1, 10, 10, 2, 2 : prepare matrix texture 1, 9, 1, 1", 502},
        {"x = matrix exist(0)", 7010},
        {"x# = get ground height(2, 0, 0)", 7013},
    };
    for (const auto &c : cases) {
        // Each program is followed by a print and end, so a failing command must stop the run
        // before "after" reaches the console. In cases joined by a colon the first statement is
        // valid and the second fails; for example, make light 1 twice gives 7302 for the repeat.
        const Outcome out = runProgram(std::string(c.program) + "\r\nprint \"after\"\r\nend\r\n");
        // The exact number is checked, and the same fault shares a code across commands: light
        // numbers 0, 65536, -1 and 70000 all give 7301.
        EXPECT_EQ(out.result.errorCode, c.error) << c.program << ": " << out.result.message;
        EXPECT_EQ(out.console.find("after"), std::string::npos) << c.program;
    }
}

TEST_F(WorldProgram, AFailedCommandLeavesTheSceneAsItWas) {
    struct Case {
        const char *program;
        // Runs on the scene the failed program left, through runProgram's inspect callback.
        std::function<void(const Scene &)> check;
    } cases[] = {
        {"set camera range 2, 500 : set camera range 0.5, 100",
         [](const Scene &s) {
             // The first, valid range survives. The 0.5 near distance that follows raises 7912 in
             // the error cases and changes nothing.
             EXPECT_EQ(s.camera.nearDistance, 2.0f);
             EXPECT_EQ(s.camera.farDistance, 500.0f);
         }},
        {"set camera view 10, 20, 110, 220 : set camera view 0, 0, 700, 100",
         [](const Scene &s) {
             // The corners 10, 20 and 110, 220 are kept as a width of 100 and a height of 200,
             // with 0.0 and 1.0 in the last two fields. The 700-wide view is rejected and leaves
             // them as they are.
             EXPECT_EQ(s.camera.viewport, (Viewport{10, 20, 100, 200, 0.0f, 1.0f}));
         }},
        {"make light 1 : delete light 0", [](const Scene &s) { EXPECT_EQ(s.lights.count(), 2); }},
        {"set ambient light 30 : set ambient light -1",
         [](const Scene &s) { EXPECT_FLOAT_EQ(s.materials.ambientLevel, 0.3f); }},
        {"make matrix 1, 10, 10, 101, 50", [](const Scene &s) { EXPECT_EQ(s.objects.count(), 1) << "slot 0 only"; }},
        {"make matrix 1, 10, 10, 2, 2 : set matrix height 1, 1, 1, 4 : set matrix height 1, 1, 3, 9",
         [](const Scene &s) {
             // matrixMap gives the object slot of matrix 1. Slot 0 is taken before any matrix
             // exists (the "slot 0 only" case), so a made matrix must sit above it.
             const int32_t slot = s.matrixMap[1];
             ASSERT_GT(slot, 0);
             // Even the height from the first, valid command is still 0 here, because set matrix
             // height alone moves no drawn vertex.
             for (const Vertex &v : s.objects[slot].tree->meshes[0].geometry->vertices)
                 EXPECT_EQ(v.y, 0.0f) << "heights are drawn only after update matrix";
         }},
    };
    // After the rejected delete light 0, two lights remain: light 0 and the light 1 just made.
    // Likewise, ambient 30 stays as the fraction 0.3 after -1 is refused.
    for (const auto &c : cases) {
        const Outcome out = runProgram(std::string(c.program) + "\r\nend\r\n", c.check);
        // Only a non-zero code is required here, since the exact codes are checked in the test
        // above. The checks run whatever the code.
        EXPECT_NE(out.result.errorCode, 0) << c.program;
    }
}

// Ten units split into 2 tiles makes each tile 5 wide, so grid point 1, 1 lies at x = 5, z = 5.
// Each tile keeps its own copy of its four corners, so that one point appears as four vertices.
TEST_F(WorldProgram, AMatrixDrawsItsHeightsAfterUpdate) {
    const Outcome out = runProgram("make matrix 1, 10, 10, 2, 2 : set matrix height 1, 1, 1, 4 : update matrix 1\r\n"
                                   "end\r\n",
                                   [](const Scene &s) {
                                       const auto &vertices =
                                           s.objects[s.matrixMap[1]].tree->meshes[0].geometry->vertices;
                                       int raised = 0;
                                       for (const Vertex &v : vertices)
                                           raised += v.y == 4.0f && v.x == 5.0f && v.z == 5.0f;
                                       EXPECT_EQ(raised, 4) << "the middle point is a corner of all four tiles";
                                   });
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
}

} // namespace
} // namespace engine3d
