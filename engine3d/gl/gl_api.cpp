/*
 * Fills GlApi's function pointers by GL name through a caller-supplied lookup, such as a GL
 * context's address query. Every name is tried, and the result reports whether all were found.
 */
#include "engine3d/gl/gl_api.h"

#include <type_traits>

namespace engine3d::gl {

bool GlApi::load(const std::function<void *(const char *)> &lookup, std::string &missing) {
    bool complete = true;
    // Only the first missing name is recorded, but lookup continues, so every entry that is found
    // still gets set. A missing entry is stored as null.
    auto get = [&](auto &entry, const char *name) {
        void *address = lookup(name);
        if (!address && complete) {
            missing = name;
            complete = false;
        }
        // decltype(entry) is a reference to the pointer member; stripping the reference gives the
        // exact function-pointer type declared in GlApi.
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(address);
    };
    get(GetString, "glGetString");
    get(GetError, "glGetError");
    get(Enable, "glEnable");
    get(Disable, "glDisable");
    get(Viewport, "glViewport");
    get(DepthRange, "glDepthRange");
    get(Clear, "glClear");
    get(ClearColor, "glClearColor");
    get(ClearDepth, "glClearDepth");
    get(DepthFunc, "glDepthFunc");
    get(DepthMask, "glDepthMask");
    get(CullFace, "glCullFace");
    get(FrontFace, "glFrontFace");
    get(PolygonMode, "glPolygonMode");
    get(BlendFunc, "glBlendFunc");
    get(AlphaFunc, "glAlphaFunc");
    get(ShadeModel, "glShadeModel");
    get(MatrixMode, "glMatrixMode");
    get(LoadMatrixf, "glLoadMatrixf");
    get(Lightfv, "glLightfv");
    get(Lightf, "glLightf");
    get(LightModelfv, "glLightModelfv");
    get(Materialfv, "glMaterialfv");
    get(Fogi, "glFogi");
    get(Fogf, "glFogf");
    get(Fogfv, "glFogfv");
    get(GenTextures, "glGenTextures");
    get(DeleteTextures, "glDeleteTextures");
    get(BindTexture, "glBindTexture");
    get(TexImage2D, "glTexImage2D");
    get(TexSubImage2D, "glTexSubImage2D");
    get(TexParameteri, "glTexParameteri");
    get(TexParameterf, "glTexParameterf");
    get(TexEnvi, "glTexEnvi");
    get(GenerateMipmap, "glGenerateMipmap");
    get(PixelStorei, "glPixelStorei");
    get(GenBuffers, "glGenBuffers");
    get(DeleteBuffers, "glDeleteBuffers");
    get(BindBuffer, "glBindBuffer");
    get(BufferData, "glBufferData");
    get(EnableClientState, "glEnableClientState");
    get(VertexPointer, "glVertexPointer");
    get(NormalPointer, "glNormalPointer");
    get(TexCoordPointer, "glTexCoordPointer");
    get(DrawElements, "glDrawElements");
    get(ReadPixels, "glReadPixels");
    get(GenFramebuffers, "glGenFramebuffers");
    get(DeleteFramebuffers, "glDeleteFramebuffers");
    get(BindFramebuffer, "glBindFramebuffer");
    get(CheckFramebufferStatus, "glCheckFramebufferStatus");
    get(FramebufferTexture2D, "glFramebufferTexture2D");
    get(FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    get(GenRenderbuffers, "glGenRenderbuffers");
    get(DeleteRenderbuffers, "glDeleteRenderbuffers");
    get(BindRenderbuffer, "glBindRenderbuffer");
    get(RenderbufferStorage, "glRenderbufferStorage");
    get(BlitFramebuffer, "glBlitFramebuffer");
    // False still leaves every found entry filled; the caller decides what a missing one means.
    return complete;
}

} // namespace engine3d::gl
