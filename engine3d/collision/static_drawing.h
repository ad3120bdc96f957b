// Drawing the StaticWorld through the render device.
#pragma once

#include "engine3d/collision/object_collision.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"

namespace engine3d::collision {

// True when some piece is drawn (collision-only pieces are not).
bool hasDrawnScenery(const StaticWorld &world);
// Draws every drawn piece in world space, group by group, with the static texture addressing.
void drawStaticWorld(Scene &scene, ObjectCollision &collision, RenderDevice &device);

} // namespace engine3d::collision
