// Device checklist: transforms (row-vector matrices loaded as they are: GL's column-major layout
// of the transpose is the same memory), a projection corrected for GL's clip depth of -1..1 and
// turned upside down so that row 0 of the framebuffer is the top of the screen (the winding seen
// on screen is then the system's, and culling counter-clockwise faces is GL's default back-face culling),
// render states, eight lights, materials, linear fog, textures with per-texture sampling, vertex
// buffers with 16-bit indices where they fit, and the frame over the back buffer.
//
// Sections: buffers and textures of the device; blend factors; the device (frame over the back
// buffer, transforms, states, lights and fog, textures and buffers, drawing); render targets;
// making the device.
#include "engine3d/gl/gl_render_device.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine3d/gl/gl_api.h"
#include "engine3d/picture_mirror.h"
#include "platform/gl_device.h"

namespace engine3d::gl {
namespace {

constexpr int kMaxLights = 8;
constexpr float kAnisotropy = 8.0f;

class GlBuffer final : public DeviceBuffer {
  public:
    GlBuffer(std::shared_ptr<const GlApi> api) : api_(std::move(api)) {}
    ~GlBuffer() override {
        const GLuint names[2] = {vertices, indices};
        api_->DeleteBuffers(2, names);
    }
    GLuint vertices = 0, indices = 0;
    GLenum indexType = kUnsignedShort;

  private:
    std::shared_ptr<const GlApi> api_;
};

class GlTexture final : public DeviceTexture {
  public:
    GlTexture(std::shared_ptr<const GlApi> api) : api_(std::move(api)) {}
    ~GlTexture() override { api_->DeleteTextures(1, &name); }
    GLuint name = 0;
    bool mipmaps = false;
    // The sampling last set on the texture (-1: not yet).
    int filter = -1, mipmapFilter = -1, addressing = -1;

  private:
    std::shared_ptr<const GlApi> api_;
};

// Source and destination factors of each ghost blend mode (display/device_caps.h numbering).
struct BlendFactors {
    GLenum source, destination;
};
BlendFactors blendFactors(int mode) {
    switch (mode) {
    case 1:
        return {kOne, kOneMinusSrcColour};
    case 2:
        return {kOneMinusDstColour, kOne};
    case 3:
        return {kOne, kOne};
    case 4:
        return {kDstColour, kOne};
    case 5:
        return {kDstColour, kSrcColour};
    case 6:
        return {kDstColour, kZero};
    case 7:
        return {kZero, kSrcColour};
    case 8:
        return {kOneMinusDstColour, kOneMinusSrcColour};
    case 9:
        return {kZero, kOneMinusSrcColour};
    default:
        return {kSrcAlpha, kOneMinusSrcAlpha};
    }
}

class GlRenderDevice final : public RenderDevice {
  public:
    GlRenderDevice(platform::GlDevice &context, std::shared_ptr<const GlApi> api)
        : context_(context), api_(std::move(api)), gl_(*api_) {
        const unsigned char *extensions = gl_.GetString(kExtensions);
        const std::string list = extensions ? reinterpret_cast<const char *>(extensions) : "";
        const unsigned char *renderer = gl_.GetString(kRenderer);
        renderer_ = renderer ? reinterpret_cast<const char *>(renderer) : "";
        // A software rasteriser filters anisotropically at a fortieth of the linear speed (a frame of
        // textured cubes takes most of a second), so there the anisotropic mode samples linearly.
        bool software = false;
        for (const char *name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
            software = software || renderer_.find(name) != std::string::npos;
        anisotropic_ = !software && (list.find("GL_EXT_texture_filter_anisotropic") != std::string::npos ||
                                     list.find("GL_ARB_texture_filter_anisotropic") != std::string::npos);
    }

    ~GlRenderDevice() override {
        context_.makeCurrent();
        releaseTargets();
        gl_.BindFramebuffer(kFramebuffer, 0);
    }

    // Each frame this makes the targets match the back buffer and brings in the 2D picture. It
    // then resets fixed state and clears the caches (statesKnown_, material_, texture_,
    // textureKnown_, buffer_), so the next setStates, setMaterials, setTexture and draw resend
    // everything to GL.
    bool beginFrame(const display::Surface &back) override {
        context_.makeCurrent();
        if (back.empty())
            return false;
        // A size change rebuilds both framebuffers. The mirror is invalidated because the new
        // upload texture holds nothing, so prepare has to report the rows again.
        if (back.width != width_ || back.height != height_) {
            if (!makeTargets(back.width, back.height))
                return false;
            mirror_.invalidate();
        }
        // The band is the half-open row range band.first..band.last. When first equals last,
        // neither branch below runs.
        const PictureMirror::Band band = mirror_.prepare(back);
        if (band.blank) {
            gl_.BindFramebuffer(kFramebuffer, framebuffer_);
            gl_.ClearColor(0, 0, 0, 0);
            gl_.Clear(kColourBufferBit);
        } else if (band.last > band.first) {
            // The rows the 2D drawing changed go up as a texture and are copied into the frame.
            gl_.BindTexture(kTexture2d, uploadTexture_);
            // Alignment 4 with row length 0 reads each row as exactly width_ four-byte texels.
            // That is why row r of the reference starts at r * width_ in the offset below.
            gl_.PixelStorei(kUnpackAlignment, 4);
            gl_.PixelStorei(kUnpackRowLength, 0);
            // Example: a band of 10..30 on a 640-wide frame uploads 20 rows, starting at texel
            // 6400 of the reference.
            gl_.TexSubImage2D(kTexture2d, 0, 0, band.first, width_, band.last - band.first, kBgra, kUnsignedByte,
                              mirror_.reference().data() + size_t(band.first) * size_t(width_));
            gl_.BindFramebuffer(kReadFramebuffer, uploadFramebuffer_);
            gl_.BindFramebuffer(kDrawFramebuffer, framebuffer_);
            // The source and destination rectangles are the same, so this is a straight copy with
            // no scaling.
            gl_.BlitFramebuffer(0, band.first, width_, band.last, 0, band.first, width_, band.last, kColourBufferBit,
                                kNearest);
        }
        gl_.BindFramebuffer(kFramebuffer, framebuffer_);
        gl_.BindTexture(kTexture2d, 0);
        // Everything the pass relies on, from a known start.
        gl_.DepthMask(1);
        gl_.ClearDepth(1.0);
        gl_.Clear(kDepthBufferBit);
        gl_.DepthFunc(kLessOrEqual);
        // The test only takes effect once colourKey enables kAlphaTest; fragments with alpha of
        // 0.5 or less are then dropped.
        gl_.AlphaFunc(kGreater, 0.5f);
        gl_.CullFace(kBack);
        gl_.FrontFace(kCounterClockwise);
        gl_.ShadeModel(kSmooth);
        gl_.Enable(kLighting);
        // Modulate multiplies each texel by the lit vertex colour.
        gl_.TexEnvi(kTextureEnv, kTextureEnvMode, kModulate);
        gl_.EnableClientState(kVertexArray);
        gl_.EnableClientState(kNormalArray);
        gl_.EnableClientState(kTextureCoordArray);
        // Specular and emission stay black for the whole frame, since applyMaterial sends only
        // diffuse and ambient.
        const float none[4] = {0, 0, 0, 1};
        gl_.Materialfv(kFrontAndBack, kSpecular, none);
        gl_.Materialfv(kFrontAndBack, kEmission, none);
        statesKnown_ = false;
        material_ = -1;
        texture_ = nullptr;
        textureKnown_ = false;
        buffer_ = nullptr;
        return true;
    }

    // readback_ is resized first, so ReadPixels writes width_ * height_ tightly packed BGRA words
    // into it with pack alignment 4. The mirror then packs them into the back buffer.
    void endFrame(display::Surface &back) override {
        readback_.resize(size_t(width_) * size_t(height_));
        gl_.BindFramebuffer(kReadFramebuffer, framebuffer_);
        gl_.PixelStorei(kPackAlignment, 4);
        gl_.ReadPixels(0, 0, width_, height_, kBgra, kUnsignedByte, readback_.data());
        mirror_.finish(back, readback_);
    }

    void clearDepth() override {
        // The mask is forced on so that the clear reaches the depth buffer.
        gl_.DepthMask(1);
        gl_.Clear(kDepthBufferBit);
        // Writes stay off only when the states already sent say depthWrite is false. Unknown
        // states count as on, matching beginFrame.
        gl_.DepthMask(statesKnown_ && !states_.depthWrite ? 0 : 1);
    }

    // rgb is read as 0xRRGGBB; for example 0x336699 gives 0.2, 0.4 and 0.6. Alpha is 1, and the
    // call always returns true.
    bool clearColour(uint32_t rgb) override {
        gl_.ClearColor(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                       float(rgb & 0xFF) / 255.0f, 1.0f);
        gl_.Clear(kColourBufferBit);
        return true;
    }

    void setViewport(const Viewport &v) override {
        gl_.Viewport(v.x, v.y, v.width, v.height);
        gl_.DepthRange(v.minDepth, v.maxDepth);
    }

    void setProjection(const Matrix &projection) override {
        // Depth 0..1 becomes GL's -1..1 and y is turned over (see the checklist above).
        Matrix toGl;
        // With row vectors, clip = v * projection * toGl. If the rest of toGl is the identity, y'
        // = -y and z' = 2z - w, so z = 0 gives -w (GL's -1) and z = w gives w (GL's 1).
        toGl.m[1][1] = -1.0f;
        toGl.m[2][2] = 2.0f;
        toGl.m[3][2] = -1.0f;
        const Matrix m = projection * toGl;
        gl_.MatrixMode(kProjection);
        gl_.LoadMatrixf(m.data());
        // The matrix mode is left at model-view, which setWorld and setLight load into.
        gl_.MatrixMode(kModelView);
    }

    // The view is only stored here. It takes effect at the next setWorld or setLight.
    void setView(const Matrix &view) override { view_ = view; }

    void setWorld(const Matrix &world) override {
        // With row vectors, world then view is the model-view GL needs. setWorld must come after
        // setView and after any setLight, since both of those load the model-view.
        const Matrix m = world * view_;
        gl_.LoadMatrixf(m.data());
    }

    void setStates(const RenderStates &s) override {
        // A field counts as changed when no states have been sent since beginFrame, or when it
        // differs from the last states sent. This keeps redundant enable and disable calls out.
        auto changed = [&](auto RenderStates::*field) { return !statesKnown_ || states_.*field != s.*field; };
        auto toggle = [&](GLenum cap, bool on) { on ? gl_.Enable(cap) : gl_.Disable(cap); };
        if (changed(&RenderStates::depthTest))
            toggle(kDepthTest, s.depthTest);
        if (changed(&RenderStates::depthWrite))
            gl_.DepthMask(s.depthWrite ? 1 : 0);
        if (changed(&RenderStates::blend)) {
            toggle(kBlend, s.blend != 0);
            // Factors are set only when blending is on; switching blending off leaves the previous
            // factors in GL.
            if (s.blend != 0) {
                const BlendFactors f = blendFactors(s.blend);
                gl_.BlendFunc(f.source, f.destination);
            }
        }
        if (changed(&RenderStates::colourKey))
            toggle(kAlphaTest, s.colourKey);
        if (changed(&RenderStates::wireframe))
            gl_.PolygonMode(kFrontAndBack, s.wireframe ? kLine : kFill);
        if (changed(&RenderStates::cullBackFaces))
            toggle(kCullFace, s.cullBackFaces);
        if (changed(&RenderStates::fog))
            toggle(kFog, s.fog);
        if (changed(&RenderStates::normaliseNormals))
            toggle(kNormalize, s.normaliseNormals);
        // states_ becomes the reference for the next comparison and for applySampling. It must be
        // stored before applyMaterial, which reads states_.material.
        states_ = s;
        statesKnown_ = true;
        applyMaterial();
    }

    void setMaterials(const Materials &materials) override {
        materials_ = materials;
        // Resetting material_ to -1 forces a resend even when the material index is unchanged.
        // Before any setStates, the material waits for the first setStates.
        material_ = -1;
        if (statesKnown_)
            applyMaterial();
    }

    void setAmbientColour(uint32_t rgb) override {
        const float colour[4] = {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                                 float(rgb & 0xFF) / 255.0f, 1.0f};
        // The colour is 0xRRGGBB and becomes the global ambient term, since every light's own
        // ambient is black.
        gl_.LightModelfv(kLightModelAmbient, colour);
    }

    void setLight(int index, const LightParameters &light) override {
        if (index < 0 || index >= kMaxLights)
            return;
        const GLenum name = kLight0 + GLenum(index);
        if (!light.on) {
            gl_.Disable(name);
            return;
        }
        // Positions and directions are taken through the view, as the device's lights are.
        gl_.MatrixMode(kModelView);
        // GL transforms light positions and spot directions by the model-view current at Lightfv,
        // so loading the view leaves them in eye space. This replaces any world matrix, so
        // setWorld must be called again before drawing.
        gl_.LoadMatrixf(view_.data());
        const float diffuse[4] = {light.red, light.green, light.blue, 1.0f};
        const float black[4] = {0, 0, 0, 1};
        gl_.Lightfv(name, kDiffuse, diffuse);
        gl_.Lightfv(name, kAmbient, black);
        gl_.Lightfv(name, kSpecular, black);
        const Vec3 d = light.direction;
        // For type 3, a position with w = 0 is a direction towards the light, hence the negated
        // direction. There is no cone and no attenuation.
        if (light.type == 3) {
            const float towards[4] = {-d.x, -d.y, -d.z, 0.0f};
            gl_.Lightfv(name, kPosition, towards);
            gl_.Lightf(name, kSpotCutoff, 180.0f);
            gl_.Lightf(name, kConstantAttenuation, 1.0f);
            gl_.Lightf(name, kLinearAttenuation, 0.0f);
            gl_.Lightf(name, kQuadraticAttenuation, 0.0f);
        } else {
            const float at[4] = {light.position.x, light.position.y, light.position.z, 1.0f};
            gl_.Lightfv(name, kPosition, at);
            // Quadratic attenuation of 1/(range/3)^2 gives 1/(1+9) = 0.1 at full range. Example:
            // range 30 gives third 10 and factor 0.01, so at distance 30 the attenuation is 1/(1 +
            // 0.01*900) = 0.1. A range of 0 or less gives no attenuation.
            const float third = light.range / 3.0f;
            gl_.Lightf(name, kConstantAttenuation, 1.0f);
            gl_.Lightf(name, kLinearAttenuation, 0.0f);
            gl_.Lightf(name, kQuadraticAttenuation, third > 0 ? 1.0f / (third * third) : 0.0f);
            if (light.type == 2) {
                const float direction[3] = {d.x, d.y, d.z};
                gl_.Lightfv(name, kSpotDirection, direction);
                // The cutoff is the half cone angle in degrees, capped at 90 because GL accepts
                // only 0..90 or 180. For example, an outer angle of pi/2 radians gives 45.
                gl_.Lightf(name, kSpotCutoff, std::min(90.0f, light.outerAngle * 0.5f * kRadiansToDegrees));
                gl_.Lightf(name, kSpotExponent, 1.0f);
            } else {
                // A cutoff of 180 makes a plain point light, which also undoes a spot cutoff left
                // from earlier.
                gl_.Lightf(name, kSpotCutoff, 180.0f);
            }
        }
        gl_.Enable(name);
    }

    int maxLights() const override { return kMaxLights; }

    static constexpr float kNearestFogEnd = 0.001f;

    void setFog(const FogParameters &fog) override {
        gl_.Fogi(kFogMode, GLint(kLinear));
        // With start 0, fog grows linearly from none at the eye to full at fog.distance.
        gl_.Fogf(kFogStart, 0.0f);
        // A fog distance of 0 or less would divide by zero in the fog factor: everything is then fogged.
        gl_.Fogf(kFogEnd, std::max(fog.distance, kNearestFogEnd));
        const float colour[4] = {float((fog.colour >> 16) & 0xFF) / 255.0f, float((fog.colour >> 8) & 0xFF) / 255.0f,
                                 float(fog.colour & 0xFF) / 255.0f, 1.0f};
        gl_.Fogfv(kFogColour, colour);
    }

    // Texels are 32-bit BGRA words in tightly packed rows (alignment 4, row length 0), stored as
    // RGBA8. A non-positive size or null texels give nullptr with no GL calls.
    std::unique_ptr<DeviceTexture> createTexture(int width, int height, const uint32_t *texels, bool mipmaps) override {
        if (width <= 0 || height <= 0 || !texels)
            return nullptr;
        auto texture = std::make_unique<GlTexture>(api_);
        gl_.GenTextures(1, &texture->name);
        gl_.BindTexture(kTexture2d, texture->name);
        gl_.PixelStorei(kUnpackAlignment, 4);
        gl_.PixelStorei(kUnpackRowLength, 0);
        gl_.TexImage2D(kTexture2d, 0, GLint(kRgba8), width, height, 0, kBgra, kUnsignedByte, texels);
        if (mipmaps)
            gl_.GenerateMipmap(kTexture2d);
        texture->mipmaps = mipmaps;
        // The texture bound before may be the one this replaces: the next setTexture binds afresh.
        gl_.BindTexture(kTexture2d, 0);
        texture_ = nullptr;
        textureKnown_ = false;
        return texture;
    }

    void setTexture(DeviceTexture *texture) override {
        auto *t = static_cast<GlTexture *>(texture);
        if (textureKnown_ && t == texture_)
            return;
        if (!t) {
            gl_.Disable(kTexture2d);
        } else {
            if (!texture_ || !textureKnown_)
                gl_.Enable(kTexture2d);
            gl_.BindTexture(kTexture2d, t->name);
        }
        texture_ = t;
        textureKnown_ = true;
    }

    std::unique_ptr<DeviceBuffer> createBuffer(const std::vector<Vertex> &vertices,
                                               const std::vector<uint32_t> &indices) override {
        auto buffer = std::make_unique<GlBuffer>(api_);
        GLuint names[2] = {0, 0};
        gl_.GenBuffers(2, names);
        buffer->vertices = names[0];
        buffer->indices = names[1];
        gl_.BindBuffer(kArrayBuffer, buffer->vertices);
        gl_.BufferData(kArrayBuffer, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), kStaticDraw);
        gl_.BindBuffer(kElementArrayBuffer, buffer->indices);
        // With at most 65536 vertices, every index that refers to a vertex is at most 65535, so it
        // fits in uint16_t. The range constructor narrows each element, and the index count is
        // unchanged.
        if (vertices.size() <= 65536) {
            std::vector<uint16_t> shortIndices(indices.begin(), indices.end());
            gl_.BufferData(kElementArrayBuffer, GLsizeiptr(shortIndices.size() * sizeof(uint16_t)), shortIndices.data(),
                           kStaticDraw);
            buffer->indexType = kUnsignedShort;
        } else {
            gl_.BufferData(kElementArrayBuffer, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                           kStaticDraw);
            buffer->indexType = kUnsignedInt;
        }
        // Binding here replaced the buffer bindings, so the next draw must rebind both buffers and
        // reset the array pointers.
        buffer_ = nullptr; // the bindings changed
        return buffer;
    }

    void draw(DeviceBuffer &buffer, uint32_t indexCount) override {
        auto &b = static_cast<GlBuffer &>(buffer);
        if (buffer_ != &b) {
            gl_.BindBuffer(kArrayBuffer, b.vertices);
            gl_.BindBuffer(kElementArrayBuffer, b.indices);
            // With a buffer bound, these pointers are byte offsets into it. They only need setting
            // when the buffer changes.
            gl_.VertexPointer(3, kFloat, sizeof(Vertex), reinterpret_cast<const void *>(offsetof(Vertex, x)));
            gl_.NormalPointer(kFloat, sizeof(Vertex), reinterpret_cast<const void *>(offsetof(Vertex, nx)));
            gl_.TexCoordPointer(2, kFloat, sizeof(Vertex), reinterpret_cast<const void *>(offsetof(Vertex, u)));
            buffer_ = &b;
        }
        // Sampling is checked on every draw, since states_.filter, mipmapFilter or addressing may
        // have changed since the texture was bound.
        if (texture_)
            applySampling(*texture_);
        // indexCount counts indices, not triangles, starting at offset 0 of the element buffer.
        gl_.DrawElements(kTriangles, GLsizei(indexCount), b.indexType, nullptr);
    }

    std::string description() const override { return "OpenGL " + renderer_; }

    // This builds an RGBA8 colour and a 24-bit depth renderbuffer in framebuffer_, plus an upload
    // texture with its own framebuffer as the blit source. If either completeness check fails,
    // everything is released and false is returned, with width_ left at 0 so the next beginFrame
    // tries again. On success framebuffer_ is left bound.
    bool makeTargets(int width, int height) {
        releaseTargets();
        gl_.GenFramebuffers(1, &framebuffer_);
        gl_.GenRenderbuffers(1, &colour_);
        gl_.GenRenderbuffers(1, &depth_);
        gl_.BindRenderbuffer(kRenderbuffer, colour_);
        gl_.RenderbufferStorage(kRenderbuffer, kRgba8, width, height);
        gl_.BindRenderbuffer(kRenderbuffer, depth_);
        gl_.RenderbufferStorage(kRenderbuffer, kDepthComponent24, width, height);
        gl_.BindFramebuffer(kFramebuffer, framebuffer_);
        gl_.FramebufferRenderbuffer(kFramebuffer, kColourAttachment0, kRenderbuffer, colour_);
        gl_.FramebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depth_);
        const bool frameComplete = gl_.CheckFramebufferStatus(kFramebuffer) == kFramebufferComplete;
        gl_.GenTextures(1, &uploadTexture_);
        gl_.BindTexture(kTexture2d, uploadTexture_);
        // Null data only allocates storage; beginFrame fills rows with TexSubImage2D.
        gl_.TexImage2D(kTexture2d, 0, GLint(kRgba8), width, height, 0, kBgra, kUnsignedByte, nullptr);
        gl_.TexParameteri(kTexture2d, kTextureMinFilter, GLint(kNearest));
        gl_.TexParameteri(kTexture2d, kTextureMagFilter, GLint(kNearest));
        gl_.GenFramebuffers(1, &uploadFramebuffer_);
        gl_.BindFramebuffer(kFramebuffer, uploadFramebuffer_);
        gl_.FramebufferTexture2D(kFramebuffer, kColourAttachment0, kTexture2d, uploadTexture_, 0);
        const bool uploadComplete = gl_.CheckFramebufferStatus(kFramebuffer) == kFramebufferComplete;
        gl_.BindTexture(kTexture2d, 0);
        gl_.BindFramebuffer(kFramebuffer, framebuffer_);
        if (!frameComplete || !uploadComplete) {
            releaseTargets();
            return false;
        }
        width_ = width;
        height_ = height;
        return true;
    }

  private:
    // Names are zeroed so a second call does nothing. The zero size makes beginFrame rebuild the
    // targets.
    void releaseTargets() {
        if (framebuffer_)
            gl_.DeleteFramebuffers(1, &framebuffer_);
        if (uploadFramebuffer_)
            gl_.DeleteFramebuffers(1, &uploadFramebuffer_);
        if (colour_)
            gl_.DeleteRenderbuffers(1, &colour_);
        if (depth_)
            gl_.DeleteRenderbuffers(1, &depth_);
        if (uploadTexture_)
            gl_.DeleteTextures(1, &uploadTexture_);
        framebuffer_ = uploadFramebuffer_ = colour_ = depth_ = uploadTexture_ = 0;
        width_ = height_ = 0;
    }

    void applyMaterial() {
        // This is skipped when the same material was last sent; setMaterials and beginFrame set
        // material_ to -1 to force a resend.
        if (material_ == states_.material)
            return;
        const float p = materials_.ambientLevel;
        float diffuse = 1.0f - p, ambient = p;
        // Material 1 is ambient only and material 2 is diffuse only. Any other value splits by
        // ambientLevel, so p = 0.25 gives diffuse 0.75 and ambient 0.25.
        if (states_.material == 1)
            diffuse = 0.0f, ambient = 1.0f;
        else if (states_.material == 2)
            diffuse = 1.0f, ambient = 0.0f;
        const float d[4] = {diffuse, diffuse, diffuse, 1.0f};
        const float a[4] = {ambient, ambient, ambient, 1.0f};
        gl_.Materialfv(kFrontAndBack, kDiffuse, d);
        gl_.Materialfv(kFrontAndBack, kAmbient, a);
        material_ = states_.material;
    }

    void applySampling(GlTexture &t) {
        // Without mipmaps the mipmap filter is forced to 0. In GL, a mipmap minification filter on
        // a texture that has only level 0 makes the texture incomplete.
        const int filter = states_.filter, mipmapFilter = t.mipmaps ? states_.mipmapFilter : 0;
        if (t.filter != filter || t.mipmapFilter != mipmapFilter) {
            const bool linear = filter != 0;
            GLenum minify = linear ? kLinear : kNearest;
            // Filter 0 means nearest and anything else means linear. Mipmap filter 1 picks the
            // nearest level and 2 blends two levels, so filter 1 with mipmap 2 gives
            // kLinearMipmapLinear.
            if (mipmapFilter == 1)
                minify = linear ? kLinearMipmapNearest : kNearestMipmapNearest;
            else if (mipmapFilter == 2)
                minify = linear ? kLinearMipmapLinear : kNearestMipmapLinear;
            gl_.TexParameteri(kTexture2d, kTextureMagFilter, GLint(linear ? kLinear : kNearest));
            gl_.TexParameteri(kTexture2d, kTextureMinFilter, GLint(minify));
            if (anisotropic_)
                gl_.TexParameterf(kTexture2d, kTextureMaxAnisotropy, filter == 2 ? kAnisotropy : 1.0f);
            t.filter = filter;
            t.mipmapFilter = mipmapFilter;
        }
        if (t.addressing != states_.addressing) {
            // Addressing 2 is mirrored, 3 is clamped to the edge, and anything else repeats. The
            // same mode is used on both axes.
            const GLenum mode = states_.addressing == 2   ? kMirroredRepeat
                                : states_.addressing == 3 ? kClampToEdge
                                                          : kRepeat;
            gl_.TexParameteri(kTexture2d, kTextureWrapS, GLint(mode));
            gl_.TexParameteri(kTexture2d, kTextureWrapT, GLint(mode));
            t.addressing = states_.addressing;
        }
    }

    platform::GlDevice &context_;
    std::shared_ptr<const GlApi> api_;
    // gl_ refers into the object that api_ holds, so it must be declared after api_ to be
    // initialised from it.
    const GlApi &gl_;
    bool anisotropic_ = false;
    std::string renderer_;
    GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0, uploadFramebuffer_ = 0, uploadTexture_ = 0;
    int width_ = 0, height_ = 0;
    PictureMirror mirror_;
    std::vector<uint32_t> readback_;
    Matrix view_;
    RenderStates states_;
    bool statesKnown_ = false;
    Materials materials_;
    int material_ = -1;
    // A null texture_ with textureKnown_ true means texturing is disabled; with textureKnown_
    // false, the GL state is unknown.
    GlTexture *texture_ = nullptr;
    bool textureKnown_ = false;
    // The buffer whose array pointers are set; null forces draw to set them again.
    GlBuffer *buffer_ = nullptr;
};

} // namespace

namespace {

// A software rasteriser allocates its bins and vertex buffers afresh every frame, megabytes at a time:
// with the C library's default heap trimming and mmap threshold, each frame maps them in page by
// page and hands them back again (a quarter of a textured terrain frame). Keeping freed memory up to
// these sizes in the heap lets the next frame reuse it.
void keepFrameSizedMemory() {
    // 32 << 20 is 32 MiB and 128 << 20 is 128 MiB.
    constexpr int kLargestMappedBlock = 32 << 20, kKeptFreeMemory = 128 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargestMappedBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
}

} // namespace

std::unique_ptr<RenderDevice> makeGlRenderDevice(platform::GlDevice &context, std::string &error) {
    keepFrameSizedMemory();
    context.makeCurrent();
    auto api = std::make_shared<GlApi>();
    std::string missing;
    // load resolves each entry point through the context. On failure, missing names what could not
    // be found.
    if (!api->load([&context](const char *name) { return context.procAddress(name); }, missing)) {
        error = "The OpenGL library lacks " + missing;
        return nullptr;
    }
    auto device = std::make_unique<GlRenderDevice>(context, api);
    // A 640x480 target is made at once; beginFrame rebuilds it to the back buffer's size on the
    // first frame of another size.
    if (!device->makeTargets(640, 480)) {
        error = "Failed to create a render target for the 3D device";
        return nullptr;
    }
    return device;
}

} // namespace engine3d::gl
