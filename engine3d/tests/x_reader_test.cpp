// The X file reader on small files made here: the three encodings read alike, frames become limbs
// in depth-first order, meshes split by material and take their textures, broken files fail or
// are skipped without reading past their bytes, and animations append and save to files that read
// back to the same keys.
#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include "engine3d/models/model_loading.h"
#include "engine3d/models/x_animation.h"
#include "engine3d/models/x_model.h"

namespace engine3d::models {
namespace {

// A triangle and a quad (two triangles) over four corners, with texture coordinates.
const std::string kQuadMesh = R"(Mesh Quad {
 4;
 0.0; 0.0; 0.0;, 1.0; 0.0; 0.0;, 1.0; 1.0; 0.0;, 0.0; 1.0; 0.5;;
 2;
 3; 0, 1, 2;, 4; 0, 1, 2, 3;;
 MeshTextureCoords { 4; 0.0; 1.0;, 1.0; 1.0;, 1.0; 0.0;, 0.0; 0.0;; }
})";

// Prefixes the 16-byte header of a text file with 32-bit floats: "xof ", then version, format and
// float size in four bytes each. compressed() relies on this layout when it rewrites bytes 8 to
// 11.
std::string textFile(const std::string &body) {
    return "xof 0302txt 0032\n" + body + "\n";
}

// Parses into `document` and copies the parser's reason out only when `why` is given, after
// success as well as failure.
bool parse(const std::string &bytes, XDocument &document, std::string *why = nullptr) {
    std::string error;
    const bool ok = parseXDocument(bytes, document, error);
    if (why)
        *why = error;
    return ok;
}

// A failed parse is reported with EXPECT, not ASSERT, so the tree is still built from whatever the
// document holds. Textures and counts default to none.
FrameTree treeOf(const std::string &bytes, const MaterialTextures &textures = {}, ModelCounts *counts = nullptr) {
    XDocument document;
    std::string why;
    EXPECT_TRUE(parse(bytes, document, &why)) << why;
    FrameTree tree;
    buildFrameTree(document, tree, textures, counts);
    return tree;
}

// Binary X files token by token, as the published format lays them out.
class BinaryWriter {
  public:
    // Starts the output with the 64-bit float header when floatBits is 64, and with the 32-bit one
    // for any other value. Every later call appends to it.
    explicit BinaryWriter(int floatBits) : floatBits_(floatBits) {
        out_ = floatBits == 64 ? "xof 0302bin 0064" : "xof 0302bin 0032";
    }
    // A name is token 1 with a 4-byte length and the raw text. A string is the same under token 2,
    // closed by token 0x14.
    BinaryWriter &name(const std::string &text) { return counted(1, text); }
    BinaryWriter &string(const std::string &text) {
        counted(2, text);
        return token(0x14);
    }
    BinaryWriter &open() { return token(0x0a); }
    BinaryWriter &close() { return token(0x0b); }
    // An integer list is token 6, a 4-byte count, then each value in 4 bytes. The broken-file
    // cases write token and count alone through the public token and dword, with no data behind
    // them.
    BinaryWriter &integers(const std::vector<uint32_t> &values) {
        token(6);
        dword(uint32_t(values.size()));
        for (uint32_t v : values)
            dword(v);
        return *this;
    }
    // A float list is token 7 and a count, then each value in 8 bytes, or narrowed to float in 4,
    // as floatBits_ says.
    BinaryWriter &floats(const std::vector<double> &values) {
        token(7);
        dword(uint32_t(values.size()));
        for (double v : values) {
            if (floatBits_ == 64) {
                out_.append(reinterpret_cast<const char *>(&v), 8);
            } else {
                const auto f = float(v);
                out_.append(reinterpret_cast<const char *>(&f), 4);
            }
        }
        return *this;
    }
    // Values are copied as their raw bytes in the machine's own byte order.
    BinaryWriter &token(uint16_t code) {
        out_.append(reinterpret_cast<const char *>(&code), 2);
        return *this;
    }
    BinaryWriter &dword(uint32_t value) {
        out_.append(reinterpret_cast<const char *>(&value), 4);
        return *this;
    }
    const std::string &bytes() const { return out_; }

  private:
    // Shared by name and string: code, byte count, then the text with no terminator.
    BinaryWriter &counted(uint16_t code, const std::string &text) {
        token(code);
        dword(uint32_t(text.size()));
        out_ += text;
        return *this;
    }
    int floatBits_;
    std::string out_;
};

// The quad mesh in the binary encoding.
std::string binaryQuad(int floatBits) {
    BinaryWriter w(floatBits);
    // Each word of the text form becomes its own name token, and the 12 floats are the three
    // coordinates of each of the four corners.
    w.name("Mesh").name("Quad").open().integers({4});
    w.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5});
    // Face count and faces share one list: 2, then 3 corners 0, 1, 2, then 4 corners 0, 1, 2, 3.
    // The binary form needs none of the text's separators.
    w.integers({2, 3, 0, 1, 2, 4, 0, 1, 2, 3});
    w.name("MeshTextureCoords").open().integers({4}).floats({0, 1, 1, 1, 1, 0, 0, 0}).close();
    w.close();
    return w.bytes();
}

// A file's body packed as MSZIP blocks of at most `blockSize` bytes, each using the one before as
// its dictionary.
std::string compressed(const std::string &plain, size_t blockSize) {
    // Keeps the 16-byte header and swaps its format field (bytes 8 to 11) for bzip or tzip,
    // keeping the float size. It then writes the size of the whole plain file, header included, in
    // 4 bytes.
    std::string out = plain.substr(0, 16);
    out.replace(8, 4, plain.compare(8, 3, "bin") == 0 ? "bzip" : "tzip");
    const auto total = uint32_t(plain.size());
    out.append(reinterpret_cast<const char *>(&total), 4);
    z_stream z{};
    // Level 9, raw deflate (negative window bits) with no zlib header or checksum; each block
    // carries its own small header instead.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Blocks start after the header. With blockSize 40, a 100-byte file gives blocks of 40, 40 and
    // 4 bytes taken at offsets 16, 56 and 96.
    for (size_t at = 16; at < plain.size(); at += blockSize) {
        const std::string block = plain.substr(at, blockSize);
        // Leaves room beyond the block size for deflate's overhead; the unused tail is trimmed
        // after deflate.
        std::string packed(block.size() + 256, '\0');
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.data()));
        z.avail_in = uInt(block.size());
        z.next_out = reinterpret_cast<Bytef *>(packed.data());
        z.avail_out = uInt(packed.size());
        // Z_FINISH ends each block as a complete stream, so a reader can inflate it alone once
        // given the dictionary.
        deflate(&z, Z_FINISH);
        packed.resize(packed.size() - z.avail_out);
        // Both sizes are 16-bit, so a block must stay under 65536 bytes. The packed size counts
        // the two "CK" bytes written before the data.
        const auto inflatedSize = uint16_t(block.size()), packedSize = uint16_t(packed.size() + 2);
        out.append(reinterpret_cast<const char *>(&inflatedSize), 2);
        out.append(reinterpret_cast<const char *>(&packedSize), 2);
        out += "CK" + packed;
        // After the reset, the block just packed becomes the dictionary, so the next block may
        // refer back into it. A reader must set the same dictionary before inflating that block.
        deflateReset(&z);
        deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(block.data()), uInt(block.size()));
    }
    deflateEnd(&z);
    return out;
}

TEST(XReader, EveryEncodingReadsTheSameMesh) {
    const std::string text = textFile(kQuadMesh);
    const struct {
        const char *encoding;
        std::string bytes;
    } cases[] = {
        {"text", text},
        {"binary, 32-bit floats", binaryQuad(32)},
        {"binary, 64-bit floats", binaryQuad(64)},
        {"compressed text in small blocks", compressed(text, 40)},
        {"compressed binary", compressed(binaryQuad(32), 64)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        const FrameTree tree = treeOf(c.bytes);
        ASSERT_EQ(tree.meshes.size(), 1u);
        const Geometry &g = *tree.meshes[0].geometry;
        ASSERT_EQ(g.vertices.size(), 4u);
        // The triangle's 0, 1, 2 comes first, then the quad 0, 1, 2, 3 fans into 0, 1, 2 and 0, 2,
        // 3: nine indices in all.
        EXPECT_EQ(g.indices, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2, 0, 2, 3})) << "faces as triangle fans";
        EXPECT_FLOAT_EQ(g.vertices[3].z, 0.5f);
        EXPECT_FLOAT_EQ(g.vertices[1].u, 1.0f);
        EXPECT_FLOAT_EQ(g.vertices[2].v, 0.0f);
        EXPECT_NEAR(length(Vec3{g.vertices[0].nx, g.vertices[0].ny, g.vertices[0].nz}), 1.0f, 1e-5f)
            << "normals computed from the faces";
    }
}

TEST(XReader, FramesBecomeLimbsInDepthFirstOrder) {
    // Template and Header make no nodes. The tree opens with a root node of limb 0, then frames in
    // the order met, depth first: A, B and C nested under it, D, then E.
    const FrameTree tree = treeOf(textFile(R"(
template Frame { <3D82AB46-62DA-11CF-AB39-0020AF71E433> [...] }
Header { 1; 0; 1; }
Frame A {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1;; }
  Frame B { Frame C { } }
  Frame D { FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 1,1,1,1, 9;; } }
}
Frame E { )" + kQuadMesh + " }"));
    const std::vector<std::pair<std::string, int>> expected = {{"root", 0}, {"A", 1}, {"B", 2},
                                                               {"C", 3},    {"D", 4}, {"E", 5}};
    ASSERT_EQ(tree.nodes.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(tree.nodes[k].name, expected[k].first);
        EXPECT_EQ(tree.nodes[k].limb, expected[k].second);
    }
    // nodeOf maps a limb to its node index; C, limb 3, hangs under B, limb 2.
    EXPECT_EQ(tree.nodes[tree.nodeOf(3)].parent, tree.nodeOf(2));
    // The last row of A's matrix, 5, 6, 7, 1, carries its translation.
    EXPECT_EQ(tree.nodes[1].loaded.translationRow(), (Vec3{5, 6, 7}));
    // D's list holds 16 + 1 = 17 numbers, so D keeps the default Matrix.
    EXPECT_EQ(tree.nodes[4].loaded, Matrix{}) << "a matrix of 17 numbers is not a frame matrix";
    ASSERT_EQ(tree.meshes.size(), 1u);
    // The mesh inside frame E goes to E's limb, 5.
    EXPECT_EQ(tree.meshes[0].limb, 5);
}

TEST(XReader, ATopLevelMeshIsOneLimb) {
    const FrameTree tree = treeOf(textFile(kQuadMesh));
    EXPECT_EQ(tree.nodes.size(), 1u);
    ASSERT_EQ(tree.meshes.size(), 1u);
    // With no frames only the root node exists, and the mesh is put on it.
    EXPECT_EQ(tree.meshes[0].node, 0);
}

// Three materials by reference and inline: red with a texture that is not found (so its colour),
// white (untextured), blue with a texture that is found.
TEST(XReader, AMeshSplitsByMaterialAndTakesTexturesAndColours) {
    // MeshMaterialList gives 3 materials and 3 faces, with face k using material k. The first
    // entry refers by name to Red above; the other two are inline.
    const std::string file = textFile(R"(
Material Red { 1.0; 0.0; 0.0; 1.0;; 5.0; 0;0;0;; 0;0;0;; TextureFilename { "missing.tga"; } }
Mesh M {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
 3; 3;0,1,2;, 3;0,2,3;, 3;1,2,3;;
 MeshMaterialList { 3; 3; 0, 1, 2;;
  { Red }
  Material { 1.0; 1.0; 1.0; 1.0;; 0.0; 0;0;0;; 0;0;0;; }
  Material { 0.0; 0.0; 1.0; 1.0;; 0.0; 0;0;0;; 0;0;0;; TextureFilename { "skin.png"; } }
 }
})");
    std::vector<std::string> asked;
    MaterialTextures textures;
    // Records every file asked for and reports only skin.png as found, as 77; 0 stands for not
    // found.
    textures.file = [&asked](const std::string &name) {
        asked.push_back(name);
        return name == "skin.png" ? 77 : 0;
    };
    // Gives 55 for pure red and 66 for any other colour, so the expected values show which route
    // each material took.
    textures.colour = [](uint32_t rgb) { return int32_t(rgb == 0xFF0000 ? 55 : 66); };
    ModelCounts counts;
    const FrameTree tree = treeOf(file, textures, &counts);
    ASSERT_EQ(tree.meshes.size(), 3u);
    // Red's file is missing, so it falls back to its colour, 55. White has no file and gets 0, not
    // the 66 a colour texture would give. Blue's file is found, 77.
    const int32_t expectedTextures[] = {55, 0, 77};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Geometry &g = *tree.meshes[k].geometry;
        EXPECT_EQ(g.vertices.size(), 4u) << "each part keeps the whole vertex array";
        EXPECT_EQ(g.indices.size(), 3u) << "each part holds the faces of its material";
        EXPECT_EQ(tree.meshes[k].texture, expectedTextures[k]);
    }
    // The third face keeps its corners as written, against the shared vertex array.
    EXPECT_EQ(tree.meshes[2].geometry->indices, (std::vector<uint32_t>{1, 2, 3}));
    // Only materials with a TextureFilename make the reader ask for a file, in material order.
    EXPECT_EQ(asked, (std::vector<std::string>{"missing.tga", "skin.png"}));
    EXPECT_EQ(counts.materials, 3);
}

// Broken files: each fails with a reason or leaves out what is broken, and never reads, allocates
// or recurses as far as the file claims.
TEST(XReader, BrokenFilesFailOrSkipWhatIsBroken) {
    // `parses` is the expected parse result; `meshes` and `triangles` are what the built tree must
    // hold when parsing succeeds.
    const struct {
        const char *what;
        std::string bytes;
        bool parses;
        size_t meshes;
        size_t triangles;
    } cases[] = {
        {"no header", "xof 0302", false, 0, 0},
        {"unknown format", "xof 0302abc 0032 Mesh {}", false, 0, 0},
        {"brace never closed", textFile("Frame A { Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; "), false, 0, 0},
        {"string never closed", textFile("Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"a.bmp }"), false,
         0, 0},
        {"nested without end", textFile(std::string(20000, '{')), false, 0, 0},
        {"frames nested too deeply", textFile([] {
             // The braces balance, so only the depth of 5000 frames can make this fail.
             std::string s;
             for (int k = 0; k < 5000; ++k)
                 s += "Frame F {";
             return s + std::string(5000, '}');
         }()),
         false, 0, 0},
        {"a vertex count far beyond the data", textFile("Mesh M { 1000000000; 0;0;0;; 1; 3;0,0,0;; }"), true, 0, 0},
        {"a face past the vertices", textFile("Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,1,7;; }"), true, 1,
         1},
        {"faces with negative and NaN-like corners",
         textFile("Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 3; 3;0,1,2;, 3;0,-1.5,2;, 3;0,1,-4000000000;; }"), true, 1, 1},
        {"a face count beyond the data", textFile("Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 99999999; 3;0,1,2;; }"), true, 1,
         0},
        {"a corner count beyond the data", textFile("Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 4000000000;0,1,2;; }"),
         true, 1, 0},
        {"a binary list longer than the file", BinaryWriter(32).name("Mesh").open().token(6).dword(0xFFFFFFF0).bytes(),
         false, 0, 0},
        {"a binary name longer than the file", BinaryWriter(32).token(1).dword(1u << 30).bytes(), false, 0, 0},
        {"an unknown binary token", BinaryWriter(32).token(0x99).bytes(), false, 0, 0},
        {"a compressed block cut short", compressed(textFile(kQuadMesh), 4096).substr(0, 40), false, 0, 0},
        {"a compressed block that is not deflate",
         [] {
             // Offset 26 is the first byte of deflate data: 16 bytes of header, 4 of total size, 2
             // + 2 of block sizes and 2 of "CK".
             std::string bytes = compressed(textFile(kQuadMesh), 4096);
             bytes.replace(26, 8, "garbage!");
             return bytes;
         }(),
         false, 0, 0},
        {"a compressed file claiming 4 GB",
         [] {
             // Bytes 16 to 19 hold the plain file's total size, here raised to 0xFFFFFFFF.
             std::string bytes = compressed(textFile(kQuadMesh), 4096);
             bytes.replace(16, 4, "\xFF\xFF\xFF\xFF");
             return bytes;
         }(),
         false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        XDocument document;
        std::string why;
        // ASSERT ends the loop at the first wrongly parsed case, since the checks after it assume
        // the expected result.
        ASSERT_EQ(parse(c.bytes, document, &why), c.parses) << why;
        if (!c.parses) {
            EXPECT_FALSE(why.empty()) << "a failure needs a reason";
            continue;
        }
        FrameTree tree;
        buildFrameTree(document, tree, {});
        // A bad face is dropped rather than the mesh: a corner 7 past three vertices, or corners
        // -1.5 and -4000000000, leaves one triangle. A face count beyond the data keeps the mesh
        // with none.
        ASSERT_EQ(tree.meshes.size(), c.meshes);
        // Triangles are counted through indices, three per triangle.
        if (c.meshes)
            EXPECT_EQ(tree.meshes[0].geometry->indices.size(), 3 * c.triangles);
    }
}

// Gathers key times in order, so one comparison checks both order and values.
std::vector<float> timesOf(const std::vector<AnimationTrack::VectorKey> &keys) {
    std::vector<float> times;
    for (const auto &key : keys)
        times.push_back(key.time);
    return times;
}

AnimationTrack trackWithPositions(int limb, const std::string &name, std::vector<float> times) {
    // Each position key's x equals its time, so a shifted key still shows which pose it carries.
    AnimationTrack track{limb, name, {}, {}, {}};
    for (float t : times)
        track.positions.push_back({t, Vec3{t, 0, 0}});
    return track;
}

TEST(XAnimation, AppendedKeysFollowTheHeldEndOfTheOldOnes) {
    FrameTree tree;
    tree.addNode(0, 1, "Arm", Matrix{});
    tree.tracks.push_back(trackWithPositions(1, "Arm", {0, 60}));
    const std::vector<AnimationTrack> incoming = {trackWithPositions(1, "Arm", {0, 25, 50}),
                                                  trackWithPositions(7, "Leg", {0, 50})};
    // Old Arm keys end at 60. The held end of 100 adds a key at 100 repeating the last pose (x
    // 60), and the new keys 0, 25 and 50 shift by 101 to 101, 126 and 151.
    appendTracks(tree, incoming, 101, 100);
    // Leg names limb 7, which this tree lacks.
    ASSERT_EQ(tree.tracks.size(), 1u) << "a track the object does not have is dropped";
    EXPECT_EQ(timesOf(tree.tracks[0].positions), (std::vector<float>{0, 60, 100, 101, 126, 151}));
    EXPECT_EQ(tree.tracks[0].positions[2].value, (Vec3{60, 0, 0})) << "the last pose is held to the old end";

    FrameTree bare;
    bare.addNode(0, 1, "Arm", Matrix{});
    // The keys shift by 5 to 5, 30 and 55. With no old keys there is no pose to hold, so no extra
    // key is added.
    appendTracks(bare, incoming, 5, 0);
    ASSERT_EQ(bare.tracks.size(), 2u) << "an object without tracks takes every bound track";
    EXPECT_EQ(timesOf(bare.tracks[0].positions), (std::vector<float>{5, 30, 55}));
}

TEST(XAnimation, SavedAnimationReadsBackToTheSameKeys) {
    FrameTree tree;
    tree.addNode(0, 1, "Body", Matrix{});
    tree.addNode(1, 2, "Arm", Matrix{});
    AnimationTrack arm = trackWithPositions(2, "Arm", {0, 10, 20});
    // Keys at 0 and 20: no turn, then 0.70710677 in the scalar and in y, a quarter turn about y.
    arm.rotations = {{0, Quaternion{1, {0, 0, 0}}}, {20, Quaternion{0.70710677f, {0, 0.70710677f, 0}}}};
    AnimationTrack body{1, "Body", {}, {{0, Vec3{1, 2, 3}}, {5, Vec3{0.1f, 0.25f, 1e-7f}}}, {}};
    tree.tracks = {arm, body};

    // animationFileText writes the tracks as text; the lines that follow check that these blocks
    // appear in it.
    const std::string text = animationFileText(tree);
    EXPECT_NE(text.find("AnimationSet xqx_animset_0"), std::string::npos);
    EXPECT_NE(text.find("Animation xqx_anim_1"), std::string::npos);
    EXPECT_NE(text.find("AnimationKey {\n   1;\n   0;"), std::string::npos) << "no scale keys still writes the block";

    XDocument document;
    ASSERT_TRUE(parse(text, document));
    // Reads the tracks of the last AnimationSet. bindTracks then sets limbs from names against the
    // tree, which the limb check depends on.
    std::vector<AnimationTrack> back = readLastAnimationSet(document);
    bindTracks(tree, back);
    ASSERT_EQ(back.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(back[k].limb, tree.tracks[k].limb);
        EXPECT_EQ(back[k].name, tree.tracks[k].name);
        ASSERT_EQ(back[k].rotations.size(), tree.tracks[k].rotations.size());
        for (size_t r = 0; r < back[k].rotations.size(); ++r) {
            EXPECT_EQ(back[k].rotations[r].time, tree.tracks[k].rotations[r].time);
            EXPECT_EQ(back[k].rotations[r].value, tree.tracks[k].rotations[r].value);
        }
        ASSERT_EQ(back[k].scales.size(), tree.tracks[k].scales.size());
        for (size_t s = 0; s < back[k].scales.size(); ++s)
            EXPECT_EQ(back[k].scales[s].value, tree.tracks[k].scales[s].value);
        EXPECT_EQ(timesOf(back[k].positions), timesOf(tree.tracks[k].positions));
    }

    FrameTree still;
    XDocument empty;
    // A tree with no tracks still gives a file that parses and reads back no tracks.
    ASSERT_TRUE(parse(animationFileText(still), empty)) << "an object without tracks saves a readable file";
    EXPECT_TRUE(readLastAnimationSet(empty).empty());
}

// Matrix keys, which many exporters write, come back as the pose of the same matrix.
TEST(XAnimation, MatrixKeysBecomeScaleRotationAndPosition) {
    // Key type 4 marks matrix keys: one key at time 7 with 16 values.
    XDocument document;
    ASSERT_TRUE(parse(textFile(R"(AnimationSet S { Animation { { Arm }
      AnimationKey { 4; 1; 7; 16; 0,2,0,0, -2,0,0,0, 0,0,2,0, 3,4,5,1;;; } } })"),
                      document));
    const std::vector<AnimationTrack> tracks = readLastAnimationSet(document);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(tracks[0].positions.size(), 1u);
    EXPECT_EQ(tracks[0].positions[0].time, 7.0f);
    EXPECT_EQ(tracks[0].positions[0].value, (Vec3{3, 4, 5}));
    // Each of the first three rows has length 2, so the scale is 2, 2, 2. Dividing it out leaves
    // rows 0,1,0, then -1,0,0, then 0,0,1: a quarter turn about z, which the rebuilt matrix must
    // match.
    EXPECT_EQ(tracks[0].scales[0].value, (Vec3{2, 2, 2}));
    const Matrix turned = matrixFromQuaternion(tracks[0].rotations[0].value);
    EXPECT_NEAR(turned.m[0][1], 1.0f, 1e-5f);
    EXPECT_NEAR(turned.m[1][0], -1.0f, 1e-5f);
}

} // namespace
} // namespace engine3d::models
