// The peer of the model load benchmark: assimp reading the same file, without post-processing,
// again and again; prints the best time of a load. Run in a child process, since assimp crashes
// on some damaged files.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    const int loads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    double best = 1e30;
    unsigned triangles = 0;
    for (int k = 0; k < loads; ++k) {
        const auto start = std::chrono::steady_clock::now();
        Assimp::Importer importer;
        const aiScene *scene = importer.ReadFile(argv[1], 0);
        if (!scene) {
            std::fprintf(stderr, "assimp: %s\n", importer.GetErrorString());
            return 1;
        }
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        triangles = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            triangles += scene->mMeshes[m]->mNumFaces;
    }
    std::printf("assimp: %u triangles, %.2f ms per load\n", triangles, best);
    return 0;
}
