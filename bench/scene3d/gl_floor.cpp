// The floor of the 3D benchmark: the scene of scene.h drawn by a plain OpenGL program (fixed
// function, one vertex buffer with the cube, a matrix and an indexed draw per cube), read back
// with glReadPixels every frame and swapped. Prints milliseconds per frame.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>    // the fixed-function API
#include <GL/glext.h> // buffer objects
#include <SDL.h>      // the window and its GL context

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "scene.h"

namespace {

// Eight floats, 32 bytes, laid out so that the position, normal and texture coordinates start at
// byte offsets 0, 12 and 24.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// The cube of side kCubeSize: four corners per face, clockwise seen from outside.
void cube(std::vector<Vertex> &vertices, std::vector<unsigned short> &indices) {
    // A face's outward normal and two axes lying in the face.
    struct Side {
        float n[3], up[3], right[3];
    };
    const Side sides[] = {
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
    };
    // Each corner is h * (normal ± right ± up); with kCubeSize 4, h = 2, and the first corner of
    // the first side is (-2, 2, -2).
    const float h = scene3d::kCubeSize / 2;
    for (const Side &s : sides) {
        const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}, uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // The first index of this face's four corners; 6 faces give 24 vertices.
        const unsigned short first = (unsigned short)vertices.size();
        for (int k = 0; k < 4; ++k) {
            Vertex v{};
            v.x = h * (s.n[0] + signs[k][0] * s.right[0] + signs[k][1] * s.up[0]);
            v.y = h * (s.n[1] + signs[k][0] * s.right[1] + signs[k][1] * s.up[1]);
            v.z = h * (s.n[2] + signs[k][0] * s.right[2] + signs[k][1] * s.up[2]);
            v.nx = s.n[0], v.ny = s.n[1], v.nz = s.n[2];
            v.u = uv[k][0], v.v = uv[k][1];
            vertices.push_back(v);
        }
        // Two triangles per face, 0-1-2 and 0-2-3, 36 indices for the cube.
        for (unsigned short k : {0, 1, 2, 0, 2, 3})
            indices.push_back(first + k);
    }
}

} // namespace

int main() {
    using namespace scene3d;
    // SDL installs no handlers for SIGINT and SIGTERM, so they keep their default effect.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    // A 2.1 context offers both the fixed-function pipeline and buffer objects.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window *window = SDL_CreateWindow("floor", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window)) {
        std::fprintf(stderr, "GL: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<Vertex> vertices;
    std::vector<unsigned short> indices;
    cube(vertices, indices);
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // Two bytes per index, the size of unsigned short.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // With a buffer bound, the pointers are byte offsets into it, matching Vertex's fields.
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), (void *)0);
    glNormalPointer(GL_FLOAT, sizeof(Vertex), (void *)12);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), (void *)24);

    const std::vector<uint32_t> texels = texture();
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // texture() gives 0xAARRGGBB words; on a little-endian machine their bytes run B, G, R, A,
    // hence GL_BGRA.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSide, kTextureSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);

    // The same projection as the engine's: depth 0..1 made GL's -1..1.
    const float w = std::cos(kFieldOfView / 2) / std::sin(kFieldOfView / 2);
    const float q = kFar / (kFar - kNear);
    // Column-major: clip z = (2q - 1)z - 2nq and clip w = z, so z = kNear maps to depth -1 and z =
    // kFar to +1.
    const float projection[16] = {w * kHeight / kWidth, 0, 0, 0, 0, w, 0, 0, 0, 0, 2 * q - 1, 1, 0, 0,
                                  -2 * kNear * q,       0};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    // Faces are wound clockwise seen from outside, so GL_CW keeps the outer faces and culls the
    // inner ones.
    glFrontFace(GL_CW);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // A w of 0 makes the light directional; the position points towards the light, opposite the
    // direction it shines.
    const float towards[4] = {-kLightDirection[0], -kLightDirection[1], -kLightDirection[2], 0};
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    const float diffuse[4] = {1 - kAmbient, 1 - kAmbient, 1 - kAmbient, 1},
                ambient[4] = {kAmbient, kAmbient, kAmbient, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, towards);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    // With the light's ambient black and the scene ambient white, the ambient term is the
    // material's kAmbient and the diffuse term is 1 - kAmbient times the lit fraction.
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);

    std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
    float angle = 0;
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kWarmUpFrames + kTimedFrames; ++f) {
        // The clock restarts after the warm-up frames, so only kTimedFrames are timed.
        if (f == kWarmUpFrames)
            start = std::chrono::steady_clock::now();
        // Degrees are turned to radians (pi / 180).
        angle += kTurnPerFrame * 0.017453292f;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const float c = std::cos(angle), s = std::sin(angle);
        for (int k = 0; k < kCubes; ++k) {
            // Column-major rotation about y by angle, with the translation in the last column
            // placing cube k at (cubeX(k), cubeY(k), kDistance).
            const float world[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, cubeX(k), cubeY(k), kDistance, 1};
            glLoadMatrixf(world);
            glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        }
        // Reading the frame back each frame makes GL finish drawing it before the next starts.
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
        SDL_GL_SwapWindow(window);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    uint32_t sum = 0;
    for (uint32_t p : frame)
        sum = sum * 31 + (p & 0xFFFFFF);
    std::printf("plain OpenGL: %.2f ms per frame (%.0f fps), frame checksum %08x\n", ms / kTimedFrames,
                kTimedFrames * 1000.0 / ms, sum);
    return 0;
}
