// Loads one model file again and again through our readers (read, tokenise, build the FrameTree:
// what load object does before the object is made) and prints the best time of a load.
//   zv_bench_models FILE [LOADS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine3d/models/model_loading.h"
#include "engine3d/models/x_model.h"

int main(int argc, char **argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::printf("usage: zv_bench_models FILE [LOADS]\n");
        return argc < 2 ? 2 : 0;
    }
    const int loads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    double best = 1e30;
    int triangles = 0;
    for (int k = 0; k < loads; ++k) {
        const auto start = std::chrono::steady_clock::now();
        engine3d::models::XDocument document;
        std::string error;
        if (engine3d::models::readModelDocument(argv[1], document, error) != engine3d::ModelRead::Read) {
            std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
            return 1;
        }
        engine3d::FrameTree tree;
        engine3d::models::ModelCounts counts;
        engine3d::models::buildFrameTree(document, tree, {}, &counts);
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        triangles = counts.triangles;
    }
    std::printf("zorvane: %d triangles, %.2f ms per load\n", triangles, best);
    return 0;
}
