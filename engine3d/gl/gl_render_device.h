// The 3D device on OpenGL's fixed-function pipeline (a compatibility context from the platform).
// It draws into a framebuffer object of the back buffer's size: each frame starts from the back
// buffer's picture (only rows the 2D drawing changed are uploaded again), the scene is drawn, and
// the frame is read back as BGRA and packed into the back buffer on the CPU.
#pragma once

#include <memory>
#include <string>

#include "engine3d/render_device.h"

namespace platform {
class GlDevice;
}

namespace engine3d::gl {

// nullptr, with the reason in `error`, when the context lacks what the device needs.
std::unique_ptr<RenderDevice> makeGlRenderDevice(platform::GlDevice &context, std::string &error);

} // namespace engine3d::gl
