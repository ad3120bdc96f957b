// 3DS files made here, chunk by chunk: the X text the conversion writes (names, winding, mapping,
// the keyframer's tracks), that it loads back with every vertex where the 3DS file puts it, the
// trace of the chunks met, and damaged files converting without reading past their bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "engine3d/models/three_ds.h"
#include "engine3d/models/x_document.h"
#include "engine3d/models/x_model.h"

namespace engine3d::models {
namespace {

// The value's in-memory bytes are copied as they are, so the built files carry the host's byte
// order: 2 bytes for a uint16_t, 4 for a float.
template <class T> std::string raw(T value) {
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

// The length field counts the 6 header bytes as well as the body, so a 10-byte body gives a length
// of 16.
std::string chunk(uint16_t id, const std::string &body) {
    return raw(id) + raw(uint32_t(body.size() + 6)) + body;
}

std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (float v : values)
        out += raw(v);
    return out;
}

// A zero byte is appended because names in the file end at a terminator rather than at a stored
// length.
std::string cstring(const std::string &text) {
    return text + std::string(1, '\0');
}

// A square of two faces named `name`, in world space at x + 10, with its local axes there too.
std::string squareObject(const std::string &name, bool mapping, const std::string &material) {
    std::string vertices = raw(uint16_t(4)) + floats({10, 0, 0, 11, 0, 0, 11, 1, 0, 10, 1, 0});
    std::string faces = raw(uint16_t(2));
    // Each face is three vertex indices followed by a fourth value. The faces (0,1,2) and (0,2,3)
    // come out as 0,2,1 and 0,3,2 in the test below.
    for (uint16_t v : {0, 1, 2, 0, 0, 2, 3, 0})
        faces += raw(v);
    if (!material.empty())
        faces += chunk(0x4130, cstring(material) + raw(uint16_t(2)) + raw(uint16_t(0)) + raw(uint16_t(1)));
    std::string mesh = chunk(0x4110, vertices) + chunk(0x4120, faces);
    if (mapping)
        mesh += chunk(0x4140, raw(uint16_t(4)) + floats({0, 0, 1, 0, 1, 0.25f, 0, 1}));
    // The twelve floats are the identity axes followed by the origin (10, 0, 0), the same place
    // the vertices already sit.
    mesh += chunk(0x4160, floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0}));
    return chunk(0x4000, cstring(name) + chunk(0x4100, mesh));
}

std::string keyTrack(uint16_t id, const std::vector<std::pair<int32_t, std::vector<float>>> &keys) {
    // The header is a uint16_t and two uint32_t, all zero, then the key count. Each key is an
    // int32_t frame, a uint16_t zero and its values: three floats for a position or scale, four
    // for a rotation.
    std::string body = raw(uint16_t(0)) + raw(uint32_t(0)) + raw(uint32_t(0)) + raw(uint32_t(keys.size()));
    for (const auto &[frame, values] : keys) {
        body += raw(frame) + raw(uint16_t(0));
        for (float v : values)
            body += raw(v);
    }
    return chunk(id, body);
}

std::string node(const std::string &name, uint16_t id, uint16_t parent, const std::string &tracks) {
    // The node's id goes first. Its name is followed by two zero uint16_t and the parent's id,
    // then three floats and the tracks. The lid names parent 0, the box's id, while the box's
    // 0xFFFF matches no node.
    return chunk(0xB002, chunk(0xB030, raw(id)) +
                             chunk(0xB010, cstring(name) + raw(uint16_t(0)) + raw(uint16_t(0)) + raw(parent)) +
                             chunk(0xB013, floats({0, 0, 0})) + tracks);
}

std::string material(const std::string &name, const std::string &texture) {
    // The three colour bytes come out as 1.000000, 0.501961 (128 / 255) and 0.000000 in the
    // material the first test checks.
    std::string body = chunk(0xA000, cstring(name)) +
                       chunk(0xA020, chunk(0x0011, std::string("\xFF\x80\x00", 3))) +
                       chunk(0xA030, chunk(0x0010, floats({0.5f, 0.5f, 0.5f})));
    if (!texture.empty())
        body += chunk(0xA200, chunk(0xA300, cstring(texture)));
    return chunk(0xAFFF, body);
}

std::string sampleFile() {
    // Only Box 01 has mapping and a material, so the output holds exactly one MeshTextureCoords
    // block. The trailing chunk is the Ambient one named in the trace.
    const std::string editor = material("Rust Red", "skin.tga") + squareObject("Box 01", true, "Rust Red") +
                               squareObject("Lid", false, "") + chunk(0x2100, chunk(0x0010, floats({0, 0, 0})));
    const std::string keyframer =
        node("Box 01", 0, 0xFFFF,
             keyTrack(0xB020, {{0, {10, 0, 0}}, {30, {10, 5, 0}}}) + keyTrack(0xB022, {{0, {1, 1, 1}}}) +
                 keyTrack(0xB021, {{0, {0, 0, 0, 1}}, {30, {1.5707964f, 0, 0, 1}}})) +
        node("Lid", 1, 0, keyTrack(0xB022, {{0, {2, 2, 2}}, {10, {1, 1, 1}}}));
    return chunk(0x4D4D, chunk(0x3D3D, editor) + chunk(0xB000, keyframer));
}

std::string converted(const std::string &bytes, std::string *trace = nullptr) {
    std::string text;
    // Each trace line is appended to *trace when one is given and dropped otherwise. Every call
    // through this helper expects the status Converted.
    const ThreeDsStatus status = convertThreeDsToX(bytes, text, [trace](const std::string &line) {
        if (trace)
            *trace += line;
    });
    EXPECT_EQ(status, ThreeDsStatus::Converted);
    return text;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(ThreeDs, WritesNamesWindingMappingAndKeysAsTheXReaderWantsThem) {
    std::string trace;
    const std::string x = converted(sampleFile(), &trace);
    // rfind with a start of 0 can match only at the beginning, so this checks that the text opens
    // with the header.
    EXPECT_EQ(x.rfind("xof 0302txt 0064\nHeader {\n1;\n0;\n1;\n}\n", 0), 0u);
    EXPECT_TRUE(contains(x, "Material x3ds_mat_Rust_Red {\n1.000000, 0.501961, 0.000000, 1.000000;;\n"));
    EXPECT_TRUE(contains(x, "\"skin.tga\";"));
    EXPECT_TRUE(contains(x, "Frame x3ds_Box_01 {")) << "a space in a name becomes an underscore";
    EXPECT_TRUE(contains(x, "{x3ds_Box_01}")) << "the animation names the frame the same way";
    EXPECT_TRUE(contains(x, "3;0,2,1;,\n3;0,3,2;;")) << "faces turn their winding";
    EXPECT_TRUE(contains(x, "1.000000;0.750000;,")) << "v is flipped";
    EXPECT_TRUE(contains(x, "{x3ds_mat_Rust_Red}"));
    EXPECT_EQ(x.find("MeshTextureCoords"), x.rfind("MeshTextureCoords")) << "a mesh without mapping has no block";
    // The box's animation is taken as the text from its own block up to the lid's, so the checks
    // below see only the box's keys.
    const size_t boxAnimation = x.find("Animation x3ds_anim_0"), lidAnimation = x.find("Animation x3ds_anim_1");
    ASSERT_NE(lidAnimation, std::string::npos);
    const std::string box = x.substr(boxAnimation, lidAnimation - boxAnimation);
    EXPECT_FALSE(contains(box, "AnimationKey {\n1;")) << "a single unit scale key writes no scale block";
    EXPECT_TRUE(contains(box, "AnimationKey {\n2;\n2;\n0; 3; 10.000000, 0.000000, 0.000000;;,\n30; 3;"));
    // The rotation key's angle of 1.5707964 is halved to about 0.785, whose cosine and sine are
    // both 0.707107.
    EXPECT_TRUE(contains(box, "30; 4; 0.707107, 0.000000, 0.000000, 0.707107;;;"));
    EXPECT_TRUE(contains(x.substr(lidAnimation), "AnimationKey {\n1;\n2;"));

    for (const char *line : {"> Found Main chunk id of 4D4D\n", ">> Found *Editor* chunk id of 3D3D\n",
                             ">>> Found Materials chunk id of AFFF\n", ">>> Found Object chunk id of 4000\n",
                             "      Found (4) number of vertices\n", ">>> Found Ambient chunk id of 2100\n",
                             ">> Found *Keyframer* chunk id of B000\n"})
        EXPECT_TRUE(contains(trace, line)) << line;
}

TEST(ThreeDs, EveryMeshNameIsOneTheXReaderTakesAsAName) {
    const struct {
        const char *name, *written;
    } cases[] = {
        {"Box 01", "Mesh Box_01 {"},
        {"01 Box", "Mesh x3ds_01_Box {"},
        {"", "Mesh x3ds_ {"},
        {"template", "Mesh x3ds_template {"},
        {"Template", "Mesh Template {"},
    };
    for (const auto &c : cases) {
        const std::string bytes = chunk(0x4D4D, chunk(0x3D3D, squareObject(c.name, false, "")));
        const std::string x = converted(bytes);
        EXPECT_TRUE(contains(x, c.written)) << c.name;
        XDocument document;
        std::string error;
        EXPECT_TRUE(parseXDocument(x, document, error)) << c.name << ": " << error;
    }
}

TEST(ThreeDs, ConvertedModelLoadsWithEveryVertexWhereTheFilePutsIt) {
    XDocument document;
    std::string error;
    ASSERT_TRUE(parseXDocument(converted(sampleFile()), document, error)) << error;
    FrameTree tree;
    ModelCounts counts;
    buildFrameTree(document, tree, {}, &counts);
    EXPECT_EQ(counts.materials, 1);
    ASSERT_EQ(tree.nodes.size(), 3u);
    EXPECT_EQ(tree.nodes[2].parent, 1) << "the lid is the box's child in the keyframer";
    ASSERT_EQ(tree.meshes.size(), 2u);
    std::vector<Matrix> world;
    // The world matrices are built from identity matrices, so each vertex, moved by its node's
    // matrix, must land where squareObject put it. The local axes and the keyframer parent must
    // not add a second offset of 10.
    tree.combinedMatrices(Matrix{}, Matrix{}, world);
    const Vec3 expected[] = {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}};
    for (const MeshNode &mesh : tree.meshes) {
        ASSERT_EQ(mesh.geometry->vertices.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            const Vertex &v = mesh.geometry->vertices[k];
            const Vec3 p = transformPoint({v.x, v.y, v.z}, world[size_t(mesh.node)]);
            EXPECT_NEAR(p.x, expected[k].x, 1e-5f);
            EXPECT_NEAR(p.y, expected[k].y, 1e-5f);
            EXPECT_NEAR(p.z, expected[k].z, 1e-5f);
        }
    }
    ASSERT_EQ(tree.tracks.size(), 2u);
    EXPECT_EQ(tree.tracks[0].limb, 1);
    EXPECT_EQ(tree.tracks[1].limb, 2);
}

TEST(ThreeDs, DamagedFilesConvertWithoutReadingPastTheirBytes) {
    std::string text;
    EXPECT_EQ(convertThreeDsToX("", text), ThreeDsStatus::NotThreeDs);
    EXPECT_EQ(convertThreeDsToX(chunk(0x3D3D, ""), text), ThreeDsStatus::NotThreeDs) << "the main chunk comes first";

    const std::string whole = sampleFile();
    // Starting at 6 keeps at least one chunk header; stepping by 7 cuts the file at many different
    // points inside chunks and values, and each cut must still convert to parseable X text.
    for (size_t cut = 6; cut < whole.size(); cut += 7) {
        SCOPED_TRACE(cut);
        std::string x;
        ASSERT_EQ(convertThreeDsToX(whole.substr(0, cut), x), ThreeDsStatus::Converted);
        XDocument document;
        std::string error;
        EXPECT_TRUE(parseXDocument(x, document, error)) << "a cut file still converts to a readable X file: " << error;
    }
    // Counts that claim more than the chunk holds are refused before anything is allocated.
    const std::string hugeVertices = chunk(0x4110, raw(uint16_t(65535)) + floats({1, 2, 3}));
    // After the uint16_t and eight zero bytes, the key count of 0xFFFFFFFF is followed by no keys
    // at all.
    const std::string hugeKeys = chunk(0xB020, raw(uint16_t(0)) + raw(uint64_t(0)) + raw(uint32_t(0xFFFFFFFF)));
    const std::string file = chunk(
        0x4D4D, chunk(0x3D3D, chunk(0x4000, cstring("Big") + chunk(0x4100, hugeVertices))) +
                    chunk(0xB000, chunk(0xB002, chunk(0xB010, cstring("Big") + std::string(6, '\xFF')) + hugeKeys)));
    std::string x;
    ASSERT_EQ(convertThreeDsToX(file, x), ThreeDsStatus::Converted);
    EXPECT_TRUE(contains(x, "Mesh Big {\n0;\n"));
}

// A keyframer whose nodes name each other as parents must not send the conversion round in circles.
TEST(ThreeDs, ACircularHierarchyStillEnds) {
    const std::string editor = squareObject("A", false, "") + squareObject("B", false, "");
    // A names B's id as its parent and B names A's, so following parents from either node never
    // reaches a root.
    const std::string keyframer = node("A", 0, 1, "") + node("B", 1, 0, "");
    std::string x;
    ASSERT_EQ(convertThreeDsToX(chunk(0x4D4D, chunk(0x3D3D, editor) + chunk(0xB000, keyframer)), x),
              ThreeDsStatus::Converted);
    XDocument document;
    std::string error;
    ASSERT_TRUE(parseXDocument(x, document, error)) << error;
    FrameTree tree;
    buildFrameTree(document, tree, {});
    EXPECT_EQ(tree.meshes.size(), 2u) << "both objects are written once";
}

} // namespace
} // namespace engine3d::models
