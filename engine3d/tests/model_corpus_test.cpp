// Every model of the shared test corpus: valid X and 3DS files load with the mesh, vertex,
// triangle, material and animation counts an independent reader measured, and the files that may
// fail either load or fail cleanly, quickly, without reading outside their bytes (run this under
// the sanitizer build too).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <numeric>
#include <sstream>

#include "display/tests/json_reader.h"
#include "engine3d/models/model_loading.h"
#include "engine3d/models/x_model.h"

namespace engine3d::models {
namespace {

using display::testing::Json;

const std::string kCorpus = ZV_TESTDATA_DIR;

std::optional<Json> loadFacts() {
    return display::testing::loadCorpusFacts(kCorpus);
}

int sumOf(const Json &list) {
    int total = 0;
    for (const Json &item : list.items)
        total += int(item.number);
    return total;
}

int trianglesOf(const FrameTree &tree) {
    int total = 0;
    for (const MeshNode &mesh : tree.meshes)
        total += int(mesh.geometry->indices.size() / 3);
    return total;
}

bool hasMovingTrack(const FrameTree &tree) {
    for (const AnimationTrack &track : tree.tracks)
        if (track.limb >= 0 && (track.rotations.size() > 1 || track.positions.size() > 1 || track.scales.size() > 1))
            return true;
    return false;
}

TEST(ModelCorpus, EveryModelLoadsAsMeasuredOrFailsCleanly) {
    auto facts = loadFacts();
    if (!facts)
        GTEST_SKIP() << "test corpus not found at " << kCorpus;
    int checked = 0;
    for (const Json &entry : (*facts)["models"].items) {
        const std::string file = entry["file"].text;
        SCOPED_TRACE(file);
        const auto start = std::chrono::steady_clock::now();
        XDocument document;
        std::string error;
        const ModelRead read = readModelDocument(kCorpus + "/" + file, document, error);
        FrameTree tree;
        ModelCounts counts;
        if (read == ModelRead::Read)
            buildFrameTree(document, tree, {}, &counts);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 5.0) << "loading took too long";
        if (entry["expect"].text != "ok")
            continue; // may fail: reaching here without a crash is the test
        ++checked;
        ASSERT_EQ(read, ModelRead::Read) << error;
        const Json &declared = entry["declared"];
        EXPECT_EQ(counts.meshes, int(declared["meshes"].number));
        EXPECT_EQ(counts.vertices, sumOf(declared["vertices"]));
        EXPECT_EQ(counts.triangles, int(declared["triangles"].number));
        EXPECT_EQ(trianglesOf(tree), counts.triangles) << "faces were lost on the way into the tree";
        EXPECT_EQ(counts.materials, int(declared["materials"].number));
        if (!declared["animation_sets"].isNull())
            EXPECT_EQ(counts.animationSets, int(declared["animation_sets"].number));
        // Only the last animation set of a file is kept. The other reader counts a camera's track as
        // the file's animation; cameras are not loaded.
        const std::vector<Json> &sets = entry["assimp"]["animations"].items;
        const bool lastSetMoves = !sets.empty() && sets.back()["max_keys"].number > 1;
        if (declared["cameras"].number == 0)
            EXPECT_EQ(hasMovingTrack(tree), lastSetMoves) << "the animation does not match";
    }
    EXPECT_GT(checked, 0) << "the corpus lists no models";
}

} // namespace
} // namespace engine3d::models
