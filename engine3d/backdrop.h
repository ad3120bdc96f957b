// The backdrop: a textured plane drawn behind the 3D scene every frame, filling the view at the
// start-up field of view whatever the camera does. It is made on demand (backdrop on, or the first
// object of a run unless backdrop off came first), three tiles across and two down, each showing
// the whole texture.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/frame_tree.h"

namespace engine3d {

class Scene;
class RenderDevice;
struct Viewport;

// The backdrop's dark blue until a program gives it a colour or a texture.
inline constexpr uint32_t kBackdropColour = 0x000080;

struct Backdrop {
    std::shared_ptr<Geometry> geometry; // empty until the backdrop is made
    int32_t texture = 0;                // a counted reference in the texture table
    bool active = false;
    bool automatic = true; // the first object of a run switches the backdrop on
};

// Makes the backdrop when missing (in its colour) and switches it on.
void backdropOn(Scene &s);
// What the first object of a run does: the backdrop on, unless backdrop off came first.
void backdropForFirstObject(Scene &s);
// The texture the backdrop shows from now on (the reference is taken over; the old one released).
void setBackdropTexture(Scene &s, int32_t texture);
// Every tile shows the texture from (u, v) to (u + 1, v + 1).
void scrollBackdrop(Scene &s, float u, float v);
// Draws the backdrop over the frame just begun (depth test and writes off, unlit), leaving the
// device's view and projection to be set again by the caller.
void drawBackdrop(Scene &s, RenderDevice &device, const Viewport &viewport);

} // namespace engine3d
