// The per-frame render pass: culling, texture buckets, the opaque, ghost, depth-clear and locked
// passes, each object drawn with its render states through the RenderDevice.
//
// Correctness rules:
//  1. Nothing touches the device unless an object is in the scene: a program without 3D never
//     makes a device (and so never a GL context).
//  2. Render states and textures go to the device only when they differ from the last ones sent.
#pragma once

#include <cstdint>

#include "engine3d/scene.h"

namespace engine3d {

// What the frustum test says about an object's position.
struct Projected {
    float x = 0, y = 0; // projected position (-1..1 across the view)
    float depth = 0;    // view-space depth
    float radius = 0;   // the culling radius in world units
    int failedTests = 0;
};
// The frustum test of the render pass for one object; the side tests are made only at view depths
// of at least `sideDepth`.
Projected projectObject(Scene &scene, const ObjectRecord &o, float sideDepth);

// Draws the scene over the back buffer (once per frame, before or after the 2D drawing), when the
// display has a 3D device.
void renderScene(Scene &scene);
// The pass itself, over any picture (the device is the scene's).
void renderOnto(Scene &scene, display::Surface &target);

// The states an object is drawn with (locked objects draw without depth test or write).
RenderStates statesFor(const Scene &scene, const display::RenderItem &item, bool colourKeyedTexture);

} // namespace engine3d
