// The peer of the terrain benchmark: the landscape of terrain.h in Irrlicht 1.8 (its OpenGL
// driver) as one mesh scene node with the same vertices, texture coordinates and triangles, the
// same two lights and fog, the camera flying the same path, the ground height read 1,000 times a
// frame from the same heights, and the frame read back with glReadPixels before it is shown.
// Irrlicht needs an X server: run it under xvfb-run. Prints milliseconds per frame.
#include <GL/gl.h>    // glReadPixels of the back buffer
#include <irrlicht.h> // the engine

#include <chrono>
#include <cstdio>
#include <vector>

#include "terrain.h"

using namespace irr;
using namespace terrain3d;

namespace {

// Heights of the (kTiles + 1)² grid points, 65 × 65 = 4,225, stored by x then z at x * (kTiles +
// 1) + z; groundHeight and landscape index them the same way.
std::vector<float> heights() {
    std::vector<float> h(size_t(kTiles + 1) * (kTiles + 1));
    for (int x = 0; x <= kTiles; ++x)
        for (int z = 0; z <= kTiles; ++z)
            h[size_t(x * (kTiles + 1) + z)] = gridHeight(x, z);
    return h;
}

// The height of the surface at (x, z), interpolated over the tile's triangle as the matrix does.
float groundHeight(const std::vector<float> &h, float x, float z) {
    // Points outside the 640-unit square read as height 0.
    const float size = kTiles * kTile;
    if (!(x >= 0 && x <= size && z >= 0 && z <= size))
        return 0;
    // The clamp puts the far edge, e.g. x = 640, into tile 63 with s = (640 − 630) / 10 = 1,
    // instead of indexing a tile past the grid.
    const int i = std::min(int(x / kTile), kTiles - 1), j = std::min(int(z / kTile), kTiles - 1);
    const float s = (x - i * kTile) / kTile, t = (z - j * kTile) / kTile;
    const auto at = [&](int a, int b) { return h[size_t(a * (kTiles + 1) + b)]; };
    const float h0 = at(i, j), h1 = at(i + 1, j), h2 = at(i + 1, j + 1), h3 = at(i, j + 1);
    // The tile is split along the diagonal from (i, j) to (i + 1, j + 1), as landscape's triangles
    // are. For s = 0.25 and t = 0.75 (t ≥ s), the result is h0 + 0.75(h3 − h0) + 0.25(h2 − h3); at
    // s = t both formulas agree.
    return t >= s ? h0 + t * (h3 - h0) + s * (h2 - h3) : h0 + s * (h1 - h0) + t * (h2 - h1);
}

// Each tile gets four vertices of its own so it can carry its own texture quarter: 64 × 64 × 4 =
// 16,384 vertices, within reach of the 16-bit indices.
scene::SMesh *landscape(const std::vector<float> &h, video::ITexture *texture) {
    auto *buffer = new scene::SMeshBuffer();
    const float texel = 1.0f / kTextureSide;
    for (int x = 0; x < kTiles; ++x)
        for (int z = 0; z < kTiles; ++z) {
            // tileSection gives 1 to 4, so section is 0 to 3; e.g. section 3 gives column 1 and
            // row 1, the quarter with u and v from 0.5 to 1.
            const int section = tileSection(x, z) - 1, column = section % 2, row = section / 2;
            // Coordinates are inset by one texel so sampling stays inside the quarter's own
            // texels.
            const float left = column * 0.5f + texel, right = (column + 1) * 0.5f - texel;
            const float top = row * 0.5f + texel, bottom = (row + 1) * 0.5f - texel;
            const int xs[4] = {x, x + 1, x + 1, x}, zs[4] = {z, z, z + 1, z + 1};
            const float us[4] = {left, right, right, left}, vs[4] = {bottom, bottom, top, top};
            const u16 first = u16(buffer->Vertices.size());
            for (int k = 0; k < 4; ++k)
                buffer->Vertices.push_back(video::S3DVertex(xs[k] * kTile, h[size_t(xs[k] * (kTiles + 1) + zs[k])],
                                                            zs[k] * kTile, 0, 1, 0, video::SColor(255, 255, 255, 255),
                                                            us[k], vs[k]));
            // Two triangles, 0-3-2 and 2-1-0, sharing the diagonal from vertex 0 to vertex 2, the
            // split groundHeight interpolates over.
            for (u16 k : {0, 3, 2, 2, 1, 0})
                buffer->Indices.push_back(u16(first + k));
        }
    buffer->recalculateBoundingBox();
    video::SMaterial &m = buffer->Material;
    m.setTexture(0, texture);
    m.Lighting = true;
    m.FogEnable = true;
    // With culling off, the winding of the triangles does not matter.
    m.BackfaceCulling = false;
    m.AmbientColor = video::SColor(255, 127, 127, 127);
    m.DiffuseColor = video::SColor(255, 127, 127, 127);
    // The mesh never changes, so the driver may keep it in static buffers.
    buffer->setHardwareMappingHint(scene::EHM_STATIC);
    auto *mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    // The mesh has its own reference to the buffer now, so this one is given up; the mesh is
    // returned holding the only one.
    buffer->drop();
    mesh->recalculateBoundingBox();
    return mesh;
}

} // namespace

int main() {
    // 32-bit colour, windowed, no stencil buffer, no vsync, so the frame rate is not held to the
    // display's refresh.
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
    // The texture has been made from the image, so the image is no longer needed.
    image->drop();

    const std::vector<float> h = heights();
    scene::SMesh *mesh = landscape(h, texture);
    scene->addMeshSceneNode(mesh);
    // The scene node keeps its own reference to the mesh.
    mesh->drop();

    // Splits the 0xRRGGBB fog colour into bytes: 0x8090A0 gives red 0x80, green 0x90 and blue
    // 0xA0.
    const video::SColor fog(255, (kFogColour >> 16) & 255, (kFogColour >> 8) & 255, kFogColour & 255);
    // Linear fog from 0 to kFogEnd; the density is used only by exponential fog.
    driver->setFog(fog, video::EFT_FOG_LINEAR, 0.0f, kFogEnd, 0.01f, false, false);
    // White ambient light times the material's 127 grey comes to about 0.5, the scene's kAmbient.
    scene->setAmbientLight(video::SColorf(1, 1, 1));
    scene::ILightSceneNode *sun = scene->addLightSceneNode(nullptr, core::vector3df(0, 0, 0), video::SColorf(1, 1, 1));
    sun->getLightData().Type = video::ELT_DIRECTIONAL;
    sun->getLightData().AmbientColor = video::SColorf(0, 0, 0);
    // The direction (0, −0.5, 0.5) becomes rotation angles; the light then points 45 degrees below
    // the horizon towards +z.
    sun->setRotation(core::vector3df(kLightDirection[0], kLightDirection[1], kLightDirection[2]).getHorizontalAngle());
    scene::ILightSceneNode *lamp = scene->addLightSceneNode(
        nullptr, core::vector3df(0, 0, 0), video::SColorf(kLampColour[0], kLampColour[1], kLampColour[2]), kLampRange);
    lamp->getLightData().AmbientColor = video::SColorf(0, 0, 0);
    const float third = kLampRange / 3;
    // Constant 1, linear 0, quadratic 1/100²: the light falls to 1/(1 + 1) = 0.5 at 100 units and
    // 1/(1 + 9) = 0.1 at the 300-unit range.
    lamp->getLightData().Attenuation = core::vector3df(1, 0, 1 / (third * third));
    scene::ICameraSceneNode *camera = scene->addCameraSceneNode();
    camera->setFOV(kFieldOfView);
    camera->setNearValue(kNear);
    camera->setFarValue(kFar);
    camera->setAspectRatio(float(kWidth) / kHeight);

    std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
    // sink sums the ground reads, and the printout uses it, so the reads cannot be dropped.
    float z = kCameraZ, sink = 0;
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kWarmUpFrames + kTimedFrames && device->run(); ++f) {
        // The clock restarts at the first timed frame, so warm-up frames are not counted.
        if (f == kWarmUpFrames)
            start = std::chrono::steady_clock::now();
        z += kStep;
        camera->setPosition(core::vector3df(kCameraX, kCameraY, z));
        camera->setTarget(core::vector3df(kCameraX, kCameraY - 50, z + 200));
        lamp->setPosition(core::vector3df(kCameraX, kLampHeight, z + kLampAhead));
        // The 1,000 points run along x from 20.6 to 620, 50 units ahead of the camera.
        for (int k = 1; k <= kGroundReads; ++k)
            sink += groundHeight(h, 20 + k * 0.6f, z + 50);
        driver->beginScene(true, true, fog);
        scene->drawAll();
        // Reads the back buffer before endScene shows it, so every frame pays for a full 640 × 480
        // readback.
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
        driver->endScene();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("Irrlicht 1.8: %.2f ms per frame (%.0f fps) [%g]\n", ms / kTimedFrames, kTimedFrames * 1000.0 / ms,
                double(sink > 0));
    device->drop();
    return 0;
}
