// Installs the collision commands and the collision state of a machine's 3D scene.
#pragma once

#include "engine3d/scene.h"

namespace engine3d {

void installCollision(vm::Machine &m, Scene &scene);

} // namespace engine3d
