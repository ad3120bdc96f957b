// 3D object programs run headless through the host with every family: golden frames of each
// primitive and of the drawing settings (drawn on the software rasteriser through OpenGL), the
// numbered errors and that a failed command changes nothing, and a program without 3D never
// making a device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_device.h"
#include "engine3d/scene.h"
#include "engine3d/tests/golden_frames.h"
#include "platform/platform.h"
#include "tests/support/host_fixture.h"

namespace engine3d {
namespace {

// Fixture that compiles a program, runs it on a headless host and gathers what the run left behind
// into an Outcome, one fresh host per call.
class ObjectsProgram : public host::testing::HostTest {
  protected:
    // Everything a test reads after a run; the scene fields keep these defaults when the machine
    // ends up with no scene.
    struct Outcome {
        host::RunResult result;
        std::string console;
        std::vector<uint32_t> lastFrame;
        // Stays false unless a scene exists and reports that it asked for a device.
        bool deviceTried = false;
        // The object list's count less one, so a scene whose objects were all deleted reads 0, as
        // the last test expects.
        int objects = 0;
        // Only numbers 1 to 3 are looked at; -1 marks a number with no object.
        std::vector<int32_t> textures; // texture slot of every object's first mesh, by object number 1..
    };

    // The host lives only inside this call, so everything is read from it before it goes: the
    // frame through the hook, then the console, then the scene. maxFrames bounds how long the
    // headless run may last.
    Outcome runProgram(const std::string &source, uint64_t maxFrames = 100) {
        host::Host host(paths(), headless("", maxFrames));
        Outcome out;
        host.watchFrames();
        // Each frame end overwrites lastFrame, so after the run it holds the final frame, or stays
        // empty if no frame ever ended.
        host.hooks().frameEnd.push_back([&out](vm::FamilyHost &h) { out.lastFrame = h.frameBuffer(); });
        out.result = run(host, compile(source));
        out.console = console();
        // Scene state is read only when the machine has one; a program that never touched 3D
        // leaves deviceTried false and objects 0.
        if (const Scene *s = sceneOf(host.machine())) {
            out.deviceTried = s->deviceTried;
            out.objects = s->objects.count() - 1;
            for (int n = 1; n <= 3; ++n) {
                const int32_t slot = s->objectSlot(n);
                // objectSlot gives 0 or less for an unused number, which is why only a positive
                // slot is indexed.
                out.textures.push_back(slot > 0 ? s->objects[slot].tree->meshes[0].texture : -1);
            }
        }
        return out;
    }
};

// A scene drawn once: 3D after the 2D clear (so nothing drawn before it shows through), the camera
// at the origin looking along +z, no backdrop (the objects over black).
std::string scene(const std::string &setup) {
    // setup runs before cls and the single refresh, so every object exists when the one frame is
    // drawn; manual refresh keeps that refresh the only frame, and end stops the program after it.
    return "manual refresh\r\nhide mouse\r\ndraw 3d last\r\nauto camera off\r\nbackdrop off\r\n" + setup +
           "\r\ncls\r\nrefresh\r\nend\r\n";
}

// A 64 x 64 picture of four coloured squares as image 1 (red, green / blue, yellow).
const std::string kQuarters = "ink rgb(255, 0, 0), 0 : box 0, 0, 32, 32\r\n"
                              "ink rgb(0, 255, 0), 0 : box 32, 0, 64, 32\r\n"
                              "ink rgb(0, 0, 255), 0 : box 0, 32, 32, 64\r\n"
                              "ink rgb(255, 255, 0), 0 : box 32, 32, 64, 64\r\n"
                              "get image 1, 0, 0, 64, 64\r\nrefresh\r\n";

// Each case runs as its own program; ASSERT_EQ stops the test at the first case that errors, so
// later frames are not compared.
TEST_F(ObjectsProgram, PrimitivesDrawAsTheirGoldenFrames) {
    struct Case {
        const char *name, *setup;
    } cases[] = {
        {"3d_cube.png", "make cube 1, 10\r\nposition object 1, 0, 0, 30\r\nrotate object 1, 30, 40, 0"},
        {"3d_box.png", "make box 1, 20, 8, 4\r\nposition object 1, 0, 0, 30\r\nrotate object 1, 20, 30, 10"},
        {"3d_sphere.png", "make sphere 1, 14\r\nposition object 1, 0, 0, 30"},
        {"3d_cylinder.png", "make cylinder 1, 10\r\nposition object 1, 0, 0, 30\r\nx rotate object 1, 20"},
        {"3d_cone.png", "make cone 1, 10\r\nposition object 1, 0, 0, 30\r\nx rotate object 1, 340"},
        {"3d_plain.png", "make plain 1, 16, 9\r\nposition object 1, 0, 0, 30\r\ny rotate object 1, 200"},
        {"3d_triangle.png", "make triangle 1, -5, -5, 30, 0, 6, 30, 7, -4, 30"},
    };
    for (const Case &c : cases) {
        // The default of 100 frames is ample for a program that refreshes once.
        const Outcome out = runProgram(scene(c.setup));
        ASSERT_EQ(out.result.errorCode, 0) << c.name << ": " << out.result.message;
        testing::expectGoldenFrame(out.lastFrame, platform::kScreenWidth, platform::kScreenHeight, c.name);
    }
}

TEST_F(ObjectsProgram, DrawingSettingsDrawAsTheirGoldenFrames) {
    // kQuarters draws and grabs image 1 before the cube is made, so the texture command finds it.
    const std::string texturedCube = kQuarters + "make cube 1, 10\r\ntexture object 1, 1\r\n"
                                                 "position object 1, 0, 0, 30\r\nrotate object 1, 30, 40, 0\r\n";
    // setup is a std::string here because the cases are built by concatenation.
    struct Case {
        const char *name;
        std::string setup;
    } cases[] = {
        {"3d_textured.png", texturedCube},
        {"3d_wireframe.png", texturedCube + "set object 1, 0, 1, 1"},
        {"3d_unlit_no_filter.png", texturedCube + "set object 1, 1, 1, 1, 0, 0"},
        {"3d_colour_key.png", kQuarters +
                                  "ink 0, 0 : box 0, 0, 32, 32 : get image 2, 0, 0, 64, 64\r\nrefresh\r\n"
                                  "make plain 1, 12, 12\r\ntexture object 1, 2\r\nset object 1, 1, 0, 1\r\n"
                                  "position object 1, 0, 0, 30\r\nmake cube 2, 6\r\ncolor object 2, rgb(0, 0, 255)\r\n"
                                  "position object 2, 2, 2, 40"},
        {"3d_ghost.png", "make cube 1, 8\r\ncolor object 1, rgb(255, 128, 0)\r\nposition object 1, -3, 0, 40\r\n"
                         "make sphere 2, 10\r\nghost object on 2\r\nposition object 2, 3, 0, 30"},
        {"3d_cull_off.png", "make cube 1, 10\r\nset object 1, 1, 1, 0\r\nposition object 1, 0, 0, 4"},
        {"3d_locked_scaled.png", "make cube 1, 10\r\nscale object 1, 200, 50, 100\r\nposition object 1, 0, 0, 40\r\n"
                                 "make cone 2, 2\r\nlock object on 2\r\nposition object 2, 3, 2, 8\r\n"
                                 "make sphere 3, 4\r\nposition object 3, 3, 2, 12"},
        {"3d_limbs.png", "make cube 1, 4\r\nmake mesh from object 1, 1\r\ndelete object 1\r\n"
                         "make object 1, 1, 0\r\nadd limb 1, 1, 1\r\nadd limb 1, 2, 1\r\nlink limb 1, 2, 1\r\n"
                         "offset limb 1, 1, 6, 0, 0\r\nrotate limb 1, 1, 0, 0, 45\r\noffset limb 1, 2, 6, 0, 0\r\n"
                         "scale limb 1, 2, 50, 50, 50\r\ncolor limb 1, 2, rgb(0, 255, 0)\r\n"
                         "position object 1, -6, -2, 30\r\ny rotate object 1, 20"},
    };
    for (const Case &c : cases) {
        // Every case runs on a fresh host, so no object or image carries over from the case
        // before.
        const Outcome out = runProgram(scene(c.setup));
        ASSERT_EQ(out.result.errorCode, 0) << c.name << ": " << out.result.message;
        testing::expectGoldenFrame(out.lastFrame, platform::kScreenWidth, platform::kScreenHeight, c.name);
    }
}

// Two separate runs of one program must give identical pixels, which catches any drawing that
// depends on leftover state.
TEST_F(ObjectsProgram, TheSceneIsTheSameFromRunToRun) {
    const std::string program = scene("make sphere 1, 10\r\nposition object 1, 0, 0, 25\r\nmake cube 2, 5\r\n"
                                      "ghost object on 2\r\nposition object 2, 2, 1, 20");
    const Outcome first = runProgram(program), second = runProgram(program);
    // Without this, two runs that drew nothing would compare equal and the test would pass
    // vacuously.
    ASSERT_FALSE(first.lastFrame.empty());
    EXPECT_EQ(first.lastFrame, second.lastFrame);
}

// Each bad command is followed by print "after": if the error stops the program, that text never
// reaches the console.
TEST_F(ObjectsProgram, BadNumbersRaiseTheirErrorsAndChangeNothing) {
    struct Case {
        const char *program;
        int error;
    } cases[] = {
        {"make cube 0, 1", 7006},
        {"make sphere 65536, 1", 7006},
        {"make cube 1, 1 : make cone 1, 1", 7007},
        {"delete object 4", 7008},
        {"position object 9, 0, 0, 0", 7008},
        {"make cube 1, 1 : rotate object 1, 0, 361, 0", 7019},
        {"make cube 1, 1 : x rotate object 1, -1", 7019},
        {"make object 1, 0, 0", 7001},
        {"make object 1, 65535, 0", 7001},
        {"make object 1, 3, 0", 7003},
        {"delete mesh 2", 7003},
        {"x = mesh exist(65535)", 7001},
        {"make cube 1, 1 : texture object 1, 70000", 501},
        {"make cube 1, 1 : texture object 1, 12", 502},
        {"make cube 1, 1 : offset limb 1, 1, 0, 0, 0", 7023},
        {"make cube 1, 1 : hide limb 1, -1", 7021},
        {"make cube 1, 1 : x = limb exist(1, 32)", 7021},
        {"make cube 1, 1 : add limb 1, 0, 0", 7022},
        {"make cube 1, 1 : add limb 1, 2, 0", 7026},
        {"make cube 1, 1 : add limb 1, 1, 0 : add limb 1, 1, 0", 7024},
        {"make cube 1, 1 : add limb 1, 1, 0 : link limb 1, 1, 1", 7021},
        {"make cube 1, 1 : add limb 1, 1, 0 : add limb 1, 2, 0 : link limb 1, 2, 1 : link limb 1, 2, 1", 7027},
        {"make cube 1, 1 : glue object to limb 1, 2, 0", 7008},
        {"make cube 1, 1 : play object 1", 7601},
        {"make cube 1, 1 : set object speed 1, 101", 7603},
        {"make cube 1, 1 : set object interpolation 1, 0", 7604},
        {"make cube 1, 1 : add limb 1, 1, 0 : set object keyframe 1, 10 : set object frame 1, 11", 7602},
        {"load object \"ship.bmp\", 1", 7101},
        {"load mesh \"ship.txt\", 1", 7101},
    };
    for (const auto &c : cases) {
        // The failing commands sit on one line with ":" so the print runs only if every earlier
        // command succeeded.
        const Outcome out = runProgram(std::string(c.program) + "\r\nprint \"after\"\r\nend\r\n");
        EXPECT_EQ(out.result.errorCode, c.error) << c.program << ": " << out.result.message;
        // Finding "after" would mean the program went on past the error.
        EXPECT_EQ(out.console.find("after"), std::string::npos) << c.program;
    }
    // A failed texture leaves the object's texture as it was; a failed creation makes nothing.
    const Outcome texture = runProgram("make cube 1, 1 : color object 1, 255 : texture object 1, 7\r\nend\r\n");
    EXPECT_EQ(texture.result.errorCode, 502);
    EXPECT_GT(texture.textures[0], 0) << "the colour texture is still there";
    // Number 1 is taken by the cube, so the sphere fails and the scene still counts exactly one
    // object.
    const Outcome taken = runProgram("make cube 1, 1 : make sphere 1, 2\r\nend\r\n");
    EXPECT_EQ(taken.objects, 1);
}

// deviceTried must stay false both for a 2D-only program and for one whose only object is deleted
// before its frame is drawn.
TEST_F(ObjectsProgram, AProgramWithout3dNeverAsksForADevice) {
    const Outcome plain = runProgram("ink rgb(255, 0, 0), 0 : box 0, 0, 10, 10\r\nrefresh\r\nprint \"2d\"\r\nend\r\n");
    EXPECT_EQ(plain.result.errorCode, 0);
    EXPECT_FALSE(plain.deviceTried);
    const Outcome deleted = runProgram("make cube 1, 1 : delete object 1 : backdrop off\r\nrefresh\r\nend\r\n");
    EXPECT_FALSE(deleted.deviceTried) << "nothing left to draw";
}

// 65,535 spheres coexist, then are all deleted, then 34,465 cubes are made and freed one at a
// time: 65,535 + 34,465 = 100,000 creations, run with a 2,000-frame limit.
TEST_F(ObjectsProgram, EveryObjectNumberCanBeUsedAndFreedAgain) {
    // A hundred thousand objects made one after another, at most 65,535 of them at once.
    const Outcome out = runProgram("auto camera off\r\nfor i = 1 to 65535\r\nmake sphere i, 1\r\nnext i\r\n"
                                   "print object exist(65535)\r\nfor i = 1 to 65535\r\ndelete object i\r\nnext i\r\n"
                                   "for i = 1 to 34465\r\nmake cube i, 1\r\ndelete object i\r\nnext i\r\n"
                                   "print object exist(1)\r\nend\r\n",
                                   2000);
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    // "1" from object exist(65535) while all are alive, then "0" from object exist(1) after the
    // last delete.
    EXPECT_EQ(out.console, "1\n0\n");
    // Every slot is freed, so the count less one is 0.
    EXPECT_EQ(out.objects, 0);
}

} // namespace
} // namespace engine3d
