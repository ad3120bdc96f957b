// The OpenGL entry points and constants the 3D device uses: the fixed-function pipeline of a
// compatibility context, buffer objects and framebuffer objects. Entry points are looked up at run
// time through the platform's GL context (nothing links the GL library), and the constants are
// written out here so that no system GL header is needed outside platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine3d::gl {

using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLfloat = float;
using GLdouble = double;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLsizeiptr = std::ptrdiff_t;
using GLintptr = std::ptrdiff_t;

// These values are handed straight to GL calls, so each must equal the value the GL specification
// gives its name. An unnamed enum lets them convert to GLenum implicitly, and duplicates such as
// kNoError and kZero are allowed.
enum : GLenum {
    kNoError = 0,
    kZero = 0,
    kOne = 1,
    kTriangles = 0x0004,
    // Blend factors for BlendFunc.
    kSrcColour = 0x0300,
    kOneMinusSrcColour = 0x0301,
    kSrcAlpha = 0x0302,
    kOneMinusSrcAlpha = 0x0303,
    kDstColour = 0x0306,
    kOneMinusDstColour = 0x0307,
    // Compare functions for DepthFunc and AlphaFunc.
    kLessOrEqual = 0x0203,
    kGreater = 0x0204,
    kBack = 0x0405,
    kFrontAndBack = 0x0408,
    kCounterClockwise = 0x0901,
    kCullFace = 0x0B44,
    kLighting = 0x0B50,
    kLightModelAmbient = 0x0B53,
    kFog = 0x0B60,
    kFogStart = 0x0B63,
    kFogEnd = 0x0B64,
    kFogMode = 0x0B65,
    kFogColour = 0x0B66,
    kDepthTest = 0x0B71,
    kNormalize = 0x0BA1,
    kAlphaTest = 0x0BC0,
    kBlend = 0x0BE2,
    kUnpackRowLength = 0x0CF2,
    kUnpackAlignment = 0x0CF5,
    kPackAlignment = 0x0D05,
    kTexture2d = 0x0DE1,
    // Data types: kUnsignedShort and kUnsignedInt name the index widths DrawElements accepts, and
    // the index type passed to it must match the element width of the bound buffer.
    kUnsignedByte = 0x1401,
    kUnsignedShort = 0x1403,
    kUnsignedInt = 0x1405,
    kFloat = 0x1406,
    kModelView = 0x1700,
    kProjection = 0x1701,
    kRgba = 0x1908,
    kLine = 0x1B01,
    kFill = 0x1B02,
    kSmooth = 0x1D01,
    kVendor = 0x1F00,
    kRenderer = 0x1F01,
    kVersion = 0x1F02,
    kExtensions = 0x1F03,
    kModulate = 0x2100,
    kTextureEnvMode = 0x2200,
    kTextureEnv = 0x2300,
    kNearest = 0x2600,
    kLinear = 0x2601,
    kNearestMipmapNearest = 0x2700,
    kLinearMipmapNearest = 0x2701,
    kNearestMipmapLinear = 0x2702,
    kLinearMipmapLinear = 0x2703,
    kTextureMagFilter = 0x2800,
    kTextureMinFilter = 0x2801,
    kTextureWrapS = 0x2802,
    kTextureWrapT = 0x2803,
    kRepeat = 0x2901,
    // Lightfv and Lightf parameters; Materialfv uses the ambient, diffuse, specular and emission
    // names. In GL, light n is kLight0 + n.
    kAmbient = 0x1200,
    kDiffuse = 0x1201,
    kSpecular = 0x1202,
    kPosition = 0x1203,
    kSpotDirection = 0x1204,
    kSpotExponent = 0x1205,
    kSpotCutoff = 0x1206,
    kConstantAttenuation = 0x1207,
    kLinearAttenuation = 0x1208,
    kQuadraticAttenuation = 0x1209,
    kEmission = 0x1600,
    kLight0 = 0x4000,
    // Client array names for EnableClientState.
    kVertexArray = 0x8074,
    kNormalArray = 0x8075,
    kTextureCoordArray = 0x8078,
    kBgra = 0x80E1,
    kRgba8 = 0x8058,
    kClampToEdge = 0x812F,
    kDepthComponent24 = 0x81A6,
    kMirroredRepeat = 0x8370,
    kTextureMaxAnisotropy = 0x84FE,
    kArrayBuffer = 0x8892,
    kElementArrayBuffer = 0x8893,
    kStaticDraw = 0x88E4,
    // Framebuffer object names: the read and draw targets are separate binding points for
    // BlitFramebuffer.
    kReadFramebuffer = 0x8CA8,
    kDrawFramebuffer = 0x8CA9,
    kFramebufferComplete = 0x8CD5,
    kColourAttachment0 = 0x8CE0,
    kDepthAttachment = 0x8D00,
    kFramebuffer = 0x8D40,
    kRenderbuffer = 0x8D41,
};
// Kept as GLbitfield rather than enum members because they are OR'd together into Clear's mask.
constexpr GLbitfield kDepthBufferBit = 0x00000100;
constexpr GLbitfield kColourBufferBit = 0x00004000;

// Each pointer stays null until load finds it, so no entry may be called unless load succeeded or
// the entry was checked. Every signature must match the GL prototype, since calls go through these
// exact types.
struct GlApi {
    // Returns a string owned by GL.
    const unsigned char *(*GetString)(GLenum) = nullptr;
    GLenum (*GetError)() = nullptr;
    void (*Enable)(GLenum) = nullptr;
    void (*Disable)(GLenum) = nullptr;
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void (*DepthRange)(GLdouble, GLdouble) = nullptr;
    void (*Clear)(GLbitfield) = nullptr;
    void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void (*ClearDepth)(GLdouble) = nullptr;
    void (*DepthFunc)(GLenum) = nullptr;
    void (*DepthMask)(GLboolean) = nullptr;
    void (*CullFace)(GLenum) = nullptr;
    void (*FrontFace)(GLenum) = nullptr;
    void (*PolygonMode)(GLenum, GLenum) = nullptr;
    void (*BlendFunc)(GLenum, GLenum) = nullptr;
    void (*AlphaFunc)(GLenum, GLfloat) = nullptr;
    void (*ShadeModel)(GLenum) = nullptr;
    void (*MatrixMode)(GLenum) = nullptr;
    // Takes 16 floats in GL's column-major order.
    void (*LoadMatrixf)(const GLfloat *) = nullptr;
    void (*Lightfv)(GLenum, GLenum, const GLfloat *) = nullptr;
    void (*Lightf)(GLenum, GLenum, GLfloat) = nullptr;
    void (*LightModelfv)(GLenum, const GLfloat *) = nullptr;
    void (*Materialfv)(GLenum, GLenum, const GLfloat *) = nullptr;
    void (*Fogi)(GLenum, GLint) = nullptr;
    void (*Fogf)(GLenum, GLfloat) = nullptr;
    void (*Fogfv)(GLenum, const GLfloat *) = nullptr;
    void (*GenTextures)(GLsizei, GLuint *) = nullptr;
    void (*DeleteTextures)(GLsizei, const GLuint *) = nullptr;
    void (*BindTexture)(GLenum, GLuint) = nullptr;
    // A null data pointer allocates the texture storage without filling it.
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *) = nullptr;
    void (*TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *) = nullptr;
    void (*TexParameteri)(GLenum, GLenum, GLint) = nullptr;
    void (*TexParameterf)(GLenum, GLenum, GLfloat) = nullptr;
    void (*TexEnvi)(GLenum, GLenum, GLint) = nullptr;
    void (*GenerateMipmap)(GLenum) = nullptr;
    void (*PixelStorei)(GLenum, GLint) = nullptr;
    void (*GenBuffers)(GLsizei, GLuint *) = nullptr;
    void (*DeleteBuffers)(GLsizei, const GLuint *) = nullptr;
    void (*BindBuffer)(GLenum, GLuint) = nullptr;
    // The size is in bytes.
    void (*BufferData)(GLenum, GLsizeiptr, const void *, GLenum) = nullptr;
    void (*EnableClientState)(GLenum) = nullptr;
    // With an array buffer bound, the last argument of the pointer calls is a byte offset into
    // that buffer, not an address.
    void (*VertexPointer)(GLint, GLenum, GLsizei, const void *) = nullptr;
    void (*NormalPointer)(GLenum, GLsizei, const void *) = nullptr;
    void (*TexCoordPointer)(GLint, GLenum, GLsizei, const void *) = nullptr;
    // Likewise, with an element array buffer bound, the indices argument is a byte offset.
    void (*DrawElements)(GLenum, GLsizei, GLenum, const void *) = nullptr;
    // GL reads rows from the bottom-left origin upward.
    void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *) = nullptr;
    void (*GenFramebuffers)(GLsizei, GLuint *) = nullptr;
    void (*DeleteFramebuffers)(GLsizei, const GLuint *) = nullptr;
    void (*BindFramebuffer)(GLenum, GLuint) = nullptr;
    GLenum (*CheckFramebufferStatus)(GLenum) = nullptr;
    void (*FramebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    void (*FramebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) = nullptr;
    void (*GenRenderbuffers)(GLsizei, GLuint *) = nullptr;
    void (*DeleteRenderbuffers)(GLsizei, const GLuint *) = nullptr;
    void (*BindRenderbuffer)(GLenum, GLuint) = nullptr;
    void (*RenderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = nullptr;
    // Takes the source rectangle, then the destination rectangle, then a mask of the bits above
    // and a filter.
    void (*BlitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) = nullptr;

    // Looks every entry point up; false with the first missing name in `missing`.
    bool load(const std::function<void *(const char *)> &lookup, std::string &missing);
};

} // namespace engine3d::gl
