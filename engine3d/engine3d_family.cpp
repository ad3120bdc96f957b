#include "engine3d/engine3d_family.h"

#include <memory>
#include <string>

#include "display/display_device.h"
#include "engine3d/animation.h"
#include "engine3d/collision/collision_commands.h"
#include "engine3d/gl/gl_render_device.h"
#include "engine3d/models/model_loading.h"
#include "engine3d/render_pass.h"
#include "engine3d/scene.h"
#include "sprites/sprite_scene.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace engine3d {
namespace {

// Advances every listed object's animation once, after the frame is drawn.
void animateObjects(Scene &scene) {
    for (size_t k = 0; k < scene.animated.size(); ++k) {
        const int32_t slot = scene.animated[k];
        if (!scene.objects.isUsed(slot))
            continue;
        ObjectRecord &o = scene.object(slot);
        if (o.isStatic || !o.tree)
            continue;
        updateAnimation(o);
        scene.sceneDirty = true;
    }
}

// Joins the scene to the display: the render table it shares with the sprites, the image table
// its textures come from, the frame steps, and the device it draws through (made when first needed).
int attachToDisplay(vm::FamilyHost &h) {
    vm::Machine &m = h.machine();
    Scene *scene = sceneOf(m);
    display::DisplayDevice *device = display::deviceOf(m);
    if (!scene || !device)
        return 0;
    scene->display = device;
    scene->resolveMedia = [&h](const std::string &name) { return h.mediaPath(name); };
    if (display::SpriteScene *sprites = display::spritesOf(m)) {
        scene->items = &sprites->items;
        scene->images = &sprites->images;
    }
    scene->makeDevice = [device]() -> std::unique_ptr<RenderDevice> {
        platform::GlDevice *gl = device->glDevice();
        if (!gl)
            return nullptr;
        std::string why;
        auto made = gl::makeGlRenderDevice(*gl, why);
        if (!made)
            device->recordEngineError(why);
        return made;
    };
    device->addFrameStep(display::FrameStep::Render3D, [scene] { renderScene(*scene); });
    device->addFrameStep(display::FrameStep::Render3DAfter2D, [scene] { renderScene(*scene); });
    device->addFrameStep(display::FrameStep::Animate3D, [scene] { animateObjects(*scene); });
    // A new display is a new 3D device: the tables start again.
    device->onRecreated.push_back([scene] { scene->reset(); });
    return 0;
}

} // namespace

void installObjects3d(vm::FamilyHost &host) {
    vm::Machine &m = host.machine();
    registerObjectCommands(m);
    registerObjectQueries(m);
    registerMeshCommands(m);
    registerTextureCommands(m);
    registerTransformCommands(m);
    registerLimbCommands(m);
    registerAnimationCommands(m);
    registerCameraCommands(m);
    registerCameraViewCommands(m);
    registerLightCommands(m);
    registerAtmosphereCommands(m);
    registerMatrixCommands(m);
    models::registerModelCommands(m);
    auto scene = std::make_unique<Scene>(m);
    scene->firstObjectMade = [s = scene.get()] { backdropForFirstObject(*s); };
    scene->models = models::makeModelReaders(*scene);
    installCollision(m, m.families.put(std::move(scene)));
    m.runStartHooks.push_back([](vm::Machine &machine) {
        if (Scene *s = sceneOf(machine))
            s->reset();
    });
    host.hooks().setUpDisplay.push_back(&attachToDisplay);
}

} // namespace engine3d
