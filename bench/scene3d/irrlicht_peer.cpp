// The peer of the 3D benchmark: the scene of scene.h in Irrlicht 1.8 (its OpenGL driver), 1,000
// cube scene nodes turned every frame, the frame read back with glReadPixels before it is shown
// (Irrlicht's own screenshot reads the front buffer, which is black under Xvfb). Irrlicht needs an
// X server: run it under xvfb-run. Prints milliseconds per frame.
#include <GL/gl.h>    // glReadPixels of the back buffer
#include <irrlicht.h> // the engine

#include <chrono>
#include <cstdio>
#include <vector>

#include "scene.h"

using namespace irr;

int main() {
    using namespace scene3d;
    IrrlichtDevice *device =
        createDevice(video::EDT_OPENGL, core::dimension2d<u32>(kWidth, kHeight), 32, false, false, false);
    if (!device) {
        std::fprintf(stderr, "Irrlicht could not open its OpenGL device (is there an X server?)\n");
        return 1;
    }
    video::IVideoDriver *driver = device->getVideoDriver();
    scene::ISceneManager *scene = device->getSceneManager();

    std::vector<uint32_t> texels = texture();
    video::IImage *image = driver->createImageFromData(
        video::ECF_A8R8G8B8, core::dimension2d<u32>(kTextureSide, kTextureSide), texels.data(), false, false);
    video::ITexture *texture = driver->addTexture("quarters", image);
    image->drop();

    std::vector<scene::ISceneNode *> cubes;
    for (int k = 0; k < kCubes; ++k) {
        scene::ISceneNode *cube =
            scene->addCubeSceneNode(kCubeSize, nullptr, -1, core::vector3df(cubeX(k), cubeY(k), kDistance));
        video::SMaterial &m = cube->getMaterial(0);
        m.setTexture(0, texture);
        m.Lighting = true;
        m.AmbientColor = video::SColor(255, 127, 127, 127);
        m.DiffuseColor = video::SColor(255, 127, 127, 127);
        cubes.push_back(cube);
    }
    scene->setAmbientLight(video::SColorf(1, 1, 1));
    scene::ILightSceneNode *light =
        scene->addLightSceneNode(nullptr, core::vector3df(0, 0, 0), video::SColorf(1, 1, 1));
    video::SLight &l = light->getLightData();
    l.Type = video::ELT_DIRECTIONAL;
    l.AmbientColor = video::SColorf(0, 0, 0);
    light->setRotation(
        core::vector3df(kLightDirection[0], kLightDirection[1], kLightDirection[2]).getHorizontalAngle());
    scene::ICameraSceneNode *camera =
        scene->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
    camera->setFOV(kFieldOfView);
    camera->setNearValue(kNear);
    camera->setFarValue(kFar);
    camera->setAspectRatio(float(kWidth) / kHeight);

    std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
    float angle = 0;
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kWarmUpFrames + kTimedFrames && device->run(); ++f) {
        if (f == kWarmUpFrames)
            start = std::chrono::steady_clock::now();
        angle += kTurnPerFrame;
        for (scene::ISceneNode *cube : cubes)
            cube->setRotation(core::vector3df(0, angle, 0));
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        scene->drawAll();
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
        driver->endScene();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("Irrlicht 1.8: %.2f ms per frame (%.0f fps)\n", ms / kTimedFrames, kTimedFrames * 1000.0 / ms);
    device->drop();
    return 0;
}
