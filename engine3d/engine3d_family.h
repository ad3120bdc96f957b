// The 3D objects family: object, mesh and texture tables, primitives, drawing settings,
// transforms, limbs, glue and keyframe animation, and the render pass in the display's frame.
#pragma once

namespace vm {
struct Machine;
class FamilyHost;
} // namespace vm

namespace engine3d {

void registerObjectCommands(vm::Machine &m);     // shapes, objects from meshes, delete, clone, switches
void registerObjectQueries(vm::Machine &m);      // existence, visibility, size and bounds, statistics
void registerMeshCommands(vm::Machine &m);       // load object and mesh, delete mesh, mesh from object
void registerTextureCommands(vm::Machine &m);    // textures and colours of objects and limbs, scrolling
void registerTransformCommands(vm::Machine &m);  // position, rotation, turns, scale, point, move, glue
void registerLimbCommands(vm::Machine &m);       // add, change, offset, rotate, scale, link, show, queries
void registerAnimationCommands(vm::Machine &m);  // play, loop, stop, frames, speed, keyframes, queries
void registerCameraCommands(vm::Machine &m);     // camera placement and turning, auto camera, steering functions
void registerCameraViewCommands(vm::Machine &m); // own-axis turns, range, field of view, viewport, follow
void registerLightCommands(vm::Machine &m);      // the light table and its queries
void registerAtmosphereCommands(vm::Machine &m); // fog, ambient light, normals, the backdrop
void registerMatrixCommands(vm::Machine &m);     // matrix terrain

// Needs the sprites family installed before it (the objects share the sprites' render table).
void installObjects3d(vm::FamilyHost &host);

} // namespace engine3d
