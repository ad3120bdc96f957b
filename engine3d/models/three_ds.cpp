/*
 * Converts a 3DS file's bytes into X text in two passes. Reader walks the nested chunks, each a
 * 16-bit id followed by a 32-bit length that includes the 6-byte header, and collects materials,
 * triangle meshes and keyframer nodes into a Model; a chunk it does not know is skipped whole by
 * its length. Writer then writes the X text from that Model: the header, the materials, one frame
 * per mesh nested by the keyframer's parent links, each with its mesh, normals, material list and
 * texture coordinates, and one animation set made from the node tracks. Every read goes through
 * Bytes and chunksIn, so a damaged length or count ends or drops a part instead of reading outside
 * the input.
 */
#include "engine3d/models/three_ds.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine3d/math3d.h"

namespace engine3d::models {
namespace {

// A chunk header is 2 bytes of id, then 4 bytes of length that count the header itself.
constexpr size_t kChunkHeader = 6;
// Meshes and keyframer nodes past this many are dropped.
constexpr size_t kMaxObjects = 5000;
// Frames nested deeper than this are not written, and keyframer reading returns at this depth.
constexpr int kMaxDepth = 32;
// The parent number a keyframer node has when it has no parent.
constexpr uint16_t kNoParent = 0xFFFF;

// A chunk's bytes after its header, read front to back; reads past the end give zeros and mark
// the chunk short, so a damaged chunk never reads outside the file.
class Bytes {
  public:
    explicit Bytes(std::string_view data) : data_(data) {}
    size_t left() const { return data_.size() - pos_; }
    bool shortRead() const { return short_; }
    std::string_view rest() const { return data_.substr(pos_); }
    // Skipping past the end stops at the end without marking a short read.
    void skip(size_t n) { pos_ += std::min(n, left()); }

    // Values are copied with memcpy in host byte order, which needs no alignment. A short read
    // also moves to the end, so each later read of the same chunk gives zero as well.
    template <class T> T read() {
        T value{};
        if (left() < sizeof(T)) {
            short_ = true;
            pos_ = data_.size();
            return value;
        }
        std::memcpy(&value, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }
    float real() { return read<float>(); }
    // The three reads happen in the order x, y, z.
    Vec3 vec3() {
        const float x = real(), y = real();
        return {x, y, real()};
    }
    // A string runs to its NUL, which is consumed; without one it takes the rest of the chunk.
    // "box\0..." gives "box" and leaves the position after the NUL.
    std::string cstring() {
        const size_t end = data_.find('\0', pos_);
        const size_t stop = end == std::string_view::npos ? data_.size() : end;
        std::string text(data_.substr(pos_, stop - pos_));
        pos_ = std::min(data_.size(), stop + 1);
        return text;
    }

  private:
    std::string_view data_;
    size_t pos_ = 0;
    bool short_ = false;
};

// `body` points into the input bytes, so a chunk is valid only while those bytes live.
struct Chunk {
    uint16_t id = 0;
    std::string_view body;
};

// The chunks inside `data` in order; stops at the first one whose length does not fit.
std::vector<Chunk> chunksIn(std::string_view data) {
    // A length of 6 is an empty chunk. A length below the header size or past the end of `data`
    // stops the scan and drops the rest, so one bad length hides the siblings after it but nothing
    // is read past `data`.
    std::vector<Chunk> chunks;
    size_t pos = 0;
    while (data.size() - pos >= kChunkHeader) {
        Bytes header(data.substr(pos, kChunkHeader));
        const auto id = header.read<uint16_t>();
        const auto length = header.read<uint32_t>();
        if (length < kChunkHeader || length > data.size() - pos)
            break;
        chunks.push_back({id, data.substr(pos + kChunkHeader, length - kChunkHeader)});
        pos += length;
    }
    return chunks;
}

// Byte colours give components from 0 to 1; float colours are kept as stored. The default is
// black.
struct Colour {
    float r = 0, g = 0, b = 0;
};

// A material without a diffuse colour chunk stays light grey (0.8); its specular colour stays
// black.
struct MaterialData {
    std::string name;
    Colour diffuse{0.8f, 0.8f, 0.8f}, specular;
    float power = 0;
    std::string texture;
};

// Faces index `vertices`; `mapping` holds one texture coordinate per vertex when present;
// `faceMaterials` pairs a material name with the faces it covers; `local` gets its first three
// columns from the 0x4160 chunk.
struct MeshData {
    std::string name;
    bool dummy = false;
    std::vector<Vec3> vertices;
    std::vector<std::array<uint16_t, 3>> faces;
    std::vector<std::array<float, 2>> mapping;
    std::vector<std::pair<std::string, std::vector<uint16_t>>> faceMaterials;
    Matrix local;
};

struct VectorKey {
    int32_t frame = 0;
    Vec3 value;
};
// Each rotation key is an angle and an axis applied on top of the keys before it, as
// writeAnimation composes them.
struct RotationKey {
    int32_t frame = 0;
    float angle = 0;
    Vec3 axis;
};

// `id` stays -1 without a 0xB030 chunk, and nodeById then finds the node by its place in the list.
struct NodeData {
    std::string name;
    int id = -1;
    uint16_t parent = kNoParent;
    Vec3 pivot;
    std::vector<VectorKey> positions, scales;
    std::vector<RotationKey> rotations;
};

struct Model {
    std::vector<MaterialData> materials;
    std::vector<MeshData> meshes;
    std::vector<NodeData> nodes;
};

// Upper-case hex without leading zeros: 0x3D3D gives "3D3D", and 0x0010 gives "10".
std::string hex(uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", unsigned(id));
    return text;
}

// Fills `model_` from the chunk tree. `trace_` is held by reference, so the callback must outlive
// the Reader.
class Reader {
  public:
    Reader(Model &model, const ThreeDsTrace &trace) : model_(model), trace_(trace) {}

    // Only the editor and keyframer chunks of the main chunk are read.
    void readMain(std::string_view body) {
        for (const Chunk &c : chunksIn(body)) {
            if (c.id == 0x3D3D) {
                say(">> Found *Editor* chunk id of " + hex(c.id) + "\n");
                readEditor(c.body);
            } else if (c.id == 0xB000) {
                say(">> Found *Keyframer* chunk id of " + hex(c.id) + "\n");
                readKeyframer(c.body, 0);
            }
        }
    }

    // Without a trace callback nothing is reported.
    void say(const std::string &line) const {
        if (trace_)
            trace_(line);
    }

  private:
    // Only materials and objects reach the model; the other chunks named here are only reported.
    void readEditor(std::string_view body) {
        for (const Chunk &c : chunksIn(body)) {
            if (c.id == 0xAFFF) {
                say(">>> Found Materials chunk id of " + hex(c.id) + "\n");
                readMaterial(c.body);
            } else if (c.id == 0x4000) {
                say(">>> Found Object chunk id of " + hex(c.id) + "\n");
                readObject(c.body);
            } else if (c.id == 0x1200) {
                say(">>> Found Background chunk id of " + hex(c.id) + "\n");
            } else if (c.id == 0x2100) {
                say(">>> Found Ambient chunk id of " + hex(c.id) + "\n");
            } else if (c.id == 0x7001) {
                say(">>> Found Viewport chunk id of " + hex(c.id) + "\n");
            }
            // The other editor settings (0x1100, 0x1201, 0x1300 ...) do not reach the model.
        }
    }

    // The first colour sub-chunk decides. Ids 0x0010 and 0x0013 hold three floats; ids 0x0011 and
    // 0x0012 hold three bytes scaled by 1/255, so 204 gives 0.8. With none the colour is black.
    static Colour colourOf(std::string_view body) {
        Colour colour;
        for (const Chunk &c : chunksIn(body)) {
            Bytes b(c.body);
            if (c.id == 0x0010 || c.id == 0x0013) {
                colour = {b.real(), b.real(), b.real()};
                return colour;
            }
            if (c.id == 0x0011 || c.id == 0x0012) {
                const auto r = b.read<uint8_t>(), g = b.read<uint8_t>(), bl = b.read<uint8_t>();
                return {r / 255.0f, g / 255.0f, bl / 255.0f};
            }
        }
        return colour;
    }

    // An integer percentage is kept as it stands (50 gives 50.0), not scaled to a fraction; the
    // result is 0 when neither chunk is present.
    static float percentOf(std::string_view body) {
        for (const Chunk &c : chunksIn(body)) {
            Bytes b(c.body);
            if (c.id == 0x0030)
                return float(b.read<int16_t>());
            if (c.id == 0x0031)
                return b.real();
        }
        return 0;
    }

    // A material is added even without a name chunk; when the map chunk names several files, the
    // last one wins.
    void readMaterial(std::string_view body) {
        MaterialData material;
        for (const Chunk &c : chunksIn(body)) {
            switch (c.id) {
            case 0xA000:
                material.name = Bytes(c.body).cstring();
                break;
            case 0xA020:
                material.diffuse = colourOf(c.body);
                break;
            case 0xA030:
                material.specular = colourOf(c.body);
                break;
            case 0xA040:
                material.power = percentOf(c.body);
                break;
            case 0xA200:
                for (const Chunk &map : chunksIn(c.body))
                    if (map.id == 0xA300)
                        material.texture = Bytes(map.body).cstring();
                break;
            default:
                break;
            }
        }
        model_.materials.push_back(std::move(material));
    }

    // The object's name comes first in the body and its sub-chunks follow it. Objects without a
    // triangle chunk, such as lights and cameras, are only reported, and meshes past kMaxObjects
    // are dropped; a dummy that has triangles is kept.
    void readObject(std::string_view body) {
        Bytes b(body);
        MeshData mesh;
        mesh.name = b.cstring();
        mesh.dummy = mesh.name == "$$$DUMMY";
        if (mesh.dummy)
            say(">>>>* Dummy Object found\n");
        bool hasMesh = false;
        for (const Chunk &c : chunksIn(b.rest())) {
            if (c.id == 0x4100) {
                hasMesh = true;
                readTriangles(c.body, mesh);
            } else if (c.id == 0x4600) {
                say(">>>> Found Light chunk id of " + hex(c.id) + "\n");
            } else if (c.id == 0x4700) {
                say(">>>> Found Camera chunk id of " + hex(c.id) + "\n");
            }
        }
        if (hasMesh && model_.meshes.size() < kMaxObjects)
            model_.meshes.push_back(std::move(mesh));
    }

    // Each count is checked against the bytes left before its list is sized, so an overstated
    // count leaves that list empty. A vertex takes 12 bytes, a face 8 (three indices and a flags
    // word), and a texture coordinate 8; 100 vertices need 1200 bytes.
    void readTriangles(std::string_view body, MeshData &mesh) {
        for (const Chunk &c : chunksIn(body)) {
            Bytes b(c.body);
            switch (c.id) {
            case 0x4110: {
                const auto count = b.read<uint16_t>();
                if (size_t(count) * 12 > b.left())
                    break;
                say("      Found (" + std::to_string(count) + ") number of vertices\n");
                mesh.vertices.resize(count);
                for (Vec3 &v : mesh.vertices)
                    v = b.vec3();
                break;
            }
            case 0x4120: {
                const auto count = b.read<uint16_t>();
                if (size_t(count) * 8 > b.left())
                    break;
                mesh.faces.resize(count);
                for (auto &face : mesh.faces) {
                    face = {b.read<uint16_t>(), b.read<uint16_t>(), b.read<uint16_t>()};
                    b.read<uint16_t>(); // edge visibility flags
                }
                // Face material chunks sit inside the face chunk, after the face list.
                for (const Chunk &sub : chunksIn(b.rest()))
                    if (sub.id == 0x4130)
                        readFaceMaterial(sub.body, mesh);
                break;
            }
            case 0x4140: {
                const auto count = b.read<uint16_t>();
                if (size_t(count) * 8 > b.left())
                    break;
                mesh.mapping.resize(count);
                for (auto &uv : mesh.mapping)
                    uv = {b.real(), b.real()};
                break;
            }
            // Twelve floats, four rows of three; the fourth column of `local` is left as it was.
            case 0x4160:
                if (b.left() < 48)
                    break;
                for (int row = 0; row < 4; ++row)
                    for (int col = 0; col < 3; ++col)
                        mesh.local.m[row][col] = b.real();
                break;
            default:
                break;
            }
        }
    }

    // A name, a count, then one 2-byte face index per entry; an overstated count drops the whole
    // group.
    static void readFaceMaterial(std::string_view body, MeshData &mesh) {
        Bytes b(body);
        std::string name = b.cstring();
        const auto count = b.read<uint16_t>();
        if (size_t(count) * 2 > b.left())
            return;
        std::vector<uint16_t> faces(count);
        for (uint16_t &f : faces)
            f = b.read<uint16_t>();
        mesh.faceMaterials.emplace_back(std::move(name), std::move(faces));
    }

    // Only node chunks (0xB002) are read, up to kMaxObjects of them.
    void readKeyframer(std::string_view body, int depth) {
        if (depth > kMaxDepth)
            return;
        for (const Chunk &c : chunksIn(body))
            if (c.id == 0xB002 && model_.nodes.size() < kMaxObjects)
                readNode(c.body);
    }

    // Each node is added even when chunks are missing, and a later chunk of the same kind
    // overwrites an earlier one.
    void readNode(std::string_view body) {
        NodeData node;
        for (const Chunk &c : chunksIn(body)) {
            Bytes b(c.body);
            switch (c.id) {
            case 0xB030:
                node.id = b.read<uint16_t>();
                break;
            case 0xB010:
                node.name = b.cstring();
                // The two words between the name and the parent number are skipped.
                b.read<uint16_t>();
                b.read<uint16_t>();
                node.parent = b.read<uint16_t>();
                break;
            case 0xB013:
                node.pivot = b.vec3();
                break;
            case 0xB020:
                readVectorTrack(b, node.positions);
                break;
            case 0xB022:
                readVectorTrack(b, node.scales);
                break;
            case 0xB021:
                readRotationTrack(b, node.rotations);
                break;
            default:
                break;
            }
        }
        model_.nodes.push_back(std::move(node));
    }

    // The track header (flags, two reserved words, key count), checked against the bytes left:
    // each key needs at least its frame, its spline flags and `valueBytes` of values.
    static uint32_t keyCount(Bytes &b, size_t valueBytes) {
        // The 10 header bytes before the count are skipped. A key needs at least 6 bytes (4 of
        // frame, 2 of flags) plus its values, so 10 position keys need 180 bytes; a larger count
        // than the bytes allow yields no keys at all.
        b.read<uint16_t>();
        b.read<uint32_t>();
        b.read<uint32_t>();
        const auto count = b.read<uint32_t>();
        return size_t(count) * (6 + valueBytes) > b.left() ? 0 : count;
    }

    // A key's frame, then one float per spline setting its flags name (tension, continuity, bias,
    // ease to, ease from), which the conversion does not use.
    static int32_t keyFrame(Bytes &b) {
        // Each of the five low flag bits adds one float to skip, so flags 0x0003 skip two.
        const auto frame = b.read<int32_t>();
        const auto flags = b.read<uint16_t>();
        for (int bit = 0; bit < 5; ++bit)
            if (flags & (1u << bit))
                b.real();
        return frame;
    }

    static void readVectorTrack(Bytes &b, std::vector<VectorKey> &keys) {
        const uint32_t count = keyCount(b, 12);
        keys.reserve(count);
        for (uint32_t k = 0; k < count && !b.shortRead(); ++k) {
            const int32_t frame = keyFrame(b);
            keys.push_back({frame, b.vec3()});
        }
        // A key finished by a short read holds zeros, so it is dropped.
        if (b.shortRead() && !keys.empty())
            keys.pop_back();
    }

    static void readRotationTrack(Bytes &b, std::vector<RotationKey> &keys) {
        const uint32_t count = keyCount(b, 16);
        keys.reserve(count);
        for (uint32_t k = 0; k < count && !b.shortRead(); ++k) {
            RotationKey key;
            key.frame = keyFrame(b);
            key.angle = b.real();
            key.axis = b.vec3();
            keys.push_back(key);
        }
        if (b.shortRead() && !keys.empty())
            keys.pop_back();
    }

    Model &model_;
    const ThreeDsTrace &trace_;
};

// Names written into headers and references keep letters and digits; everything else becomes "_".
std::string sanitised(const std::string &name) {
    // Each byte that is not an ASCII letter or digit becomes "_", so "Box 01" gives "Box_01".
    std::string out = name;
    for (char &c : out)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            c = '_';
    return out;
}

// A mesh's own name, which the X reader would take for a number if it began with a digit, and for a
// template declaration if it were the keyword.
std::string meshName(const std::string &name) {
    // "01box" gives "x3ds_01box", and an empty name gives "x3ds_".
    std::string out = sanitised(name);
    if (out.empty() || (out[0] >= '0' && out[0] <= '9') || out == "template")
        out = "x3ds_" + out;
    return out;
}

// "%5.6f" (six decimals; never shorter than five characters), with 0 for what is not a finite
// number, which the X reader could not read back.
void appendNumber(std::string &out, float value) {
    // 64 characters hold any finite float in fixed form: at most 39 integer digits, a sign, the
    // point and six decimals. 1.5 gives "1.500000".
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, std::isfinite(value) ? value : 0.0f, std::chars_format::fixed, 6);
    out.append(text, result.ptr);
}

std::string num(float value) {
    std::string text;
    appendNumber(text, value);
    return text;
}

// Builds the X text from a finished Model. write() moves the text out, so each Writer is used
// once.
class Writer {
  public:
    explicit Writer(const Model &model) : model_(model) {}

    // index() must fill the lookup maps before the world matrices and parents are worked out; the
    // materials are written before the frames whose meshes name them.
    std::string write() {
        size_t elements = 0;
        for (const MeshData &mesh : model_.meshes)
            elements += mesh.vertices.size() + 4 * mesh.faces.size();
        out_.reserve(4096 + 40 * elements);
        // This line with its newline is 17 bytes, the header length that appendAnimationFromPair
        // strips from a second file.
        line("xof 0302txt 0064");
        for (const char *text : {"Header {", "1;", "0;", "1;", "}"})
            line(text);
        for (const MaterialData &m : model_.materials)
            writeMaterial(m);
        index();
        worlds_.resize(model_.meshes.size());
        for (size_t k = 0; k < model_.meshes.size(); ++k)
            worlds_[k] = frameWorld(k);
        std::vector<int> parents(model_.meshes.size(), -1);
        for (size_t k = 0; k < model_.meshes.size(); ++k)
            parents[k] = parentMesh(k);
        for (size_t k = 0; k < model_.meshes.size(); ++k)
            if (parents[k] < 0)
                writeFrame(int(k), parents, 0);
        writeAnimation();
        return std::move(out_);
    }

  private:
    void line(const std::string &text) {
        out_ += text;
        out_ += '\n';
    }

    // Three numbers with a separator between them and an ending, as one line.
    void vectorLine(const Vec3 &v, const char *between, const char *ending) {
        appendNumber(out_, v.x);
        out_ += between;
        appendNumber(out_, v.y);
        out_ += between;
        appendNumber(out_, v.z);
        out_ += ending;
        out_ += '\n';
    }

    // The face colour with alpha 1, the power, the specular colour and an emissive colour of zero,
    // then the texture file with each double quote changed to "_" so the quoted string stays
    // closed.
    void writeMaterial(const MaterialData &m) {
        line("Material x3ds_mat_" + sanitised(m.name) + " {");
        line(num(m.diffuse.r) + ", " + num(m.diffuse.g) + ", " + num(m.diffuse.b) + ", " + num(1) + ";;");
        line(num(m.power) + ";");
        line(num(m.specular.r) + ", " + num(m.specular.g) + ", " + num(m.specular.b) + ";;");
        line(num(0) + ", " + num(0) + ", " + num(0) + ";;");
        if (!m.texture.empty()) {
            line("TextureFilename {");
            std::string escaped;
            for (char c : m.texture)
                escaped += c == '"' ? '_' : c;
            line("\"" + escaped + "\";");
            line("}");
        }
        line("}");
    }

    // With duplicate names, the first node added wins.
    const NodeData *nodeOf(const std::string &name) const {
        const auto found = nodeByName_.find(name);
        return found == nodeByName_.end() ? nullptr : found->second;
    }

    // The mesh the keyframer makes this mesh's parent (through dummies), -1 for none.
    int parentMesh(size_t mesh) const {
        // Walks up the keyframer parents, passing over nodes that name no mesh, such as dummies,
        // to the first other mesh; the guard ends a cycle after as many steps as there are nodes.
        // A parent that would also sit below this mesh gives -1, which makes this mesh a root.
        const NodeData *node = nodeOf(model_.meshes[mesh].name);
        for (size_t guard = 0; node && node->parent != kNoParent && guard < model_.nodes.size(); ++guard) {
            const NodeData *parent = nodeById(node->parent);
            if (!parent)
                return -1;
            const auto found = meshByName_.find(parent->name);
            if (found != meshByName_.end() && found->second != mesh)
                return isAncestor(mesh, found->second) ? -1 : int(found->second);
            node = parent;
        }
        return -1;
    }

    // True when `candidate` would sit below `mesh` (a cycle in a damaged hierarchy).
    bool isAncestor(size_t mesh, size_t candidate) const {
        const NodeData *node = nodeOf(model_.meshes[candidate].name);
        for (size_t guard = 0; node && node->parent != kNoParent && guard < model_.nodes.size(); ++guard) {
            node = nodeById(node->parent);
            if (node && node->name == model_.meshes[mesh].name)
                return true;
        }
        return false;
    }

    // Nodes are named by their node id, or by their place in the keyframer when they carry none.
    const NodeData *nodeById(uint16_t id) const {
        // Without an id match, a parent number of 2 falls back to the third node in the list.
        const auto found = nodeById_.find(id);
        if (found != nodeById_.end())
            return found->second;
        return id < model_.nodes.size() ? &model_.nodes[id] : nullptr;
    }

    // With duplicate names or ids, emplace keeps the first.
    void index() {
        for (const NodeData &n : model_.nodes) {
            nodeByName_.emplace(n.name, &n);
            if (n.id >= 0)
                nodeById_.emplace(uint16_t(n.id), &n);
        }
        for (size_t k = 0; k < model_.meshes.size(); ++k)
            meshByName_.emplace(model_.meshes[k].name, k);
    }

    // Zero when no node has the mesh's name.
    Vec3 pivotOf(size_t mesh) const {
        const NodeData *node = nodeOf(model_.meshes[mesh].name);
        return node ? node->pivot : Vec3{};
    }

    // Where the frame's space lies in the world: the pivot, then the mesh's local axes.
    Matrix frameWorld(size_t mesh) const {
        const Vec3 p = pivotOf(mesh);
        return Matrix::translation(p.x, p.y, p.z) * model_.meshes[mesh].local;
    }

    void writeMatrix(const Matrix &m) {
        line("FrameTransformMatrix {");
        for (int row = 0; row < 4; ++row)
            line(num(m.m[row][0]) + ", " + num(m.m[row][1]) + ", " + num(m.m[row][2]) + ", " + num(m.m[row][3]) +
                 (row == 3 ? ";;" : ","));
        line("}");
    }

    // A frame's matrix is its world matrix times the inverse of its parent's world matrix; when
    // that inverse cannot be formed, the world matrix is written as it stands. Children are found
    // by scanning all meshes, and those past kMaxDepth are left out.
    void writeFrame(int mesh, const std::vector<int> &parents, int depth) {
        const MeshData &data = model_.meshes[size_t(mesh)];
        line("Frame x3ds_" + sanitised(data.name) + " {");
        Matrix relative = worlds_[size_t(mesh)];
        Matrix parentInverse;
        if (parents[size_t(mesh)] >= 0 && inverseAffine(worlds_[size_t(parents[size_t(mesh)])], parentInverse))
            relative = relative * parentInverse;
        writeMatrix(relative);
        writeMesh(size_t(mesh));
        if (depth < kMaxDepth)
            for (size_t k = 0; k < model_.meshes.size(); ++k)
                if (parents[k] == mesh)
                    writeFrame(int(k), parents, depth + 1);
        line("}");
    }

    // Vertices are taken into the frame's space by the inverse of the local matrix, then moved by
    // minus the pivot; a local matrix without an inverse is replaced by a default Matrix.
    void writeMesh(size_t mesh) {
        const MeshData &data = model_.meshes[mesh];
        Matrix toFrame;
        if (!inverseAffine(data.local, toFrame))
            toFrame = Matrix{};
        const Vec3 pivot = pivotOf(mesh);
        std::vector<Vec3> points;
        points.reserve(data.vertices.size());
        for (const Vec3 &v : data.vertices)
            points.push_back(transformPoint(v, toFrame) - pivot);
        // Faces naming a vertex the mesh does not have are left out.
        std::vector<std::array<uint16_t, 3>> faces;
        std::vector<size_t> sourceFace;
        for (size_t f = 0; f < data.faces.size(); ++f) {
            const auto &face = data.faces[f];
            if (face[0] < points.size() && face[1] < points.size() && face[2] < points.size()) {
                // Corners 2 and 3 swap, which reverses the winding; `sourceFace` keeps each
                // written face's index in the file for the material list.
                faces.push_back({face[0], face[2], face[1]});
                sourceFace.push_back(f);
            }
        }
        line("Mesh " + meshName(data.name) + " {");
        line(std::to_string(points.size()) + ";");
        for (size_t k = 0; k < points.size(); ++k)
            vectorLine(points[k], "; ", k + 1 == points.size() ? ";;" : ";,");
        writeFaces(faces);
        writeMaterialList(data, faces.size(), sourceFace);
        writeNormals(points, faces);
        // Texture coordinates are written only when there is exactly one per vertex, with v
        // flipped: 0.25 becomes 0.75.
        if (!data.mapping.empty() && data.mapping.size() == points.size()) {
            line("MeshTextureCoords {");
            line(std::to_string(points.size()) + ";");
            for (size_t k = 0; k < data.mapping.size(); ++k)
                line(num(data.mapping[k][0]) + ";" + num(1 - data.mapping[k][1]) +
                     (k + 1 == data.mapping.size() ? ";;" : ";,"));
            line("}");
        }
        line("}");
    }

    // For normals, a face's indices are its own three corner normals, so face 2 writes "3;6,7,8".
    void writeFaces(const std::vector<std::array<uint16_t, 3>> &faces, bool normals = false) {
        line(std::to_string(faces.size()) + ";");
        for (size_t f = 0; f < faces.size(); ++f) {
            const auto &c = faces[f];
            const size_t first = 3 * f;
            const std::string corners =
                normals ? std::to_string(first) + "," + std::to_string(first + 1) + "," + std::to_string(first + 2)
                        : std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
            line("3;" + corners + (f + 1 == faces.size() ? ";;" : ";,"));
        }
    }

    // The first material of that name, or -1.
    int materialIndex(const std::string &name) const {
        for (size_t k = 0; k < model_.materials.size(); ++k)
            if (model_.materials[k].name == name)
                return int(k);
        return -1;
    }

    // Every material the mesh's faces name, in the order first named; faces naming none take the
    // first.
    void writeMaterialList(const MeshData &data, size_t faceCount, const std::vector<size_t> &sourceFace) {
        // A face named by several groups takes the last one, and groups naming an unknown material
        // are skipped. No list is written without a known material or without faces.
        std::vector<int> used;
        std::vector<int> ofFace(data.faces.size(), 0);
        for (const auto &[name, faces] : data.faceMaterials) {
            if (materialIndex(name) < 0)
                continue;
            used.push_back(materialIndex(name));
            for (uint16_t f : faces)
                if (f < ofFace.size())
                    ofFace[f] = int(used.size()) - 1;
        }
        if (used.empty() || faceCount == 0)
            return;
        line("MeshMaterialList {");
        line(std::to_string(used.size()) + ";");
        line(std::to_string(faceCount) + ";");
        for (size_t f = 0; f < faceCount; ++f)
            line(std::to_string(ofFace[sourceFace[f]]) + (f + 1 == faceCount ? ";;" : ","));
        for (int m : used)
            line("{x3ds_mat_" + sanitised(model_.materials[size_t(m)].name) + "}");
        line("}");
    }

    // Three normals per face, one at each corner in the written order.
    void writeNormals(const std::vector<Vec3> &points, const std::vector<std::array<uint16_t, 3>> &faces) {
        // Each corner's normal is the normalised cross product of the two edges leaving it, so all
        // three corners of a flat triangle get the same direction; a degenerate face gives a zero
        // normal.
        if (faces.empty())
            return;
        line("MeshNormals {");
        line(std::to_string(faces.size() * 3) + ";");
        for (size_t f = 0; f < faces.size(); ++f) {
            for (int j = 0; j < 3; ++j) {
                const Vec3 &p0 = points[faces[f][size_t(j)]], &p1 = points[faces[f][size_t((j + 1) % 3)]],
                           &p2 = points[faces[f][size_t((j + 2) % 3)]];
                Vec3 n = cross(p1 - p0, p2 - p0);
                if (length(n) != 0)
                    n = n * (1 / length(n));
                const bool last = f + 1 == faces.size() && j == 2;
                vectorLine(n, "; ", last ? ";;" : ";,");
            }
        }
        writeFaces(faces, true);
        line("}");
    }

    // The quaternion product with scalar `s` and vector `v`: s = a.s b.s - a.v·b.v, and v = a.s
    // b.v + b.s a.v + a.v × b.v.
    static Quaternion multiply(const Quaternion &a, const Quaternion &b) {
        return {a.s * b.s - dot(a.v, b.v), b.v * a.s + a.v * b.s + cross(a.v, b.v)};
    }

    // `type` is 0 for rotations, 1 for scales and 2 for positions, as called below; `valueCount`
    // is the count of numbers per key, and `values(k)` gives key k's numbers.
    template <class Key, class Values>
    void writeKeys(int type, int valueCount, const std::vector<Key> &keys, Values values) {
        line("AnimationKey {");
        line(std::to_string(type) + ";");
        line(std::to_string(keys.size()) + ";");
        for (size_t k = 0; k < keys.size(); ++k)
            line(std::to_string(keys[k].frame) + "; " + std::to_string(valueCount) + "; " + values(k) +
                 (k + 1 == keys.size() ? ";" : ","));
        line("}");
    }

    // One animation for each node that is not a dummy, numbered in order, naming its frame by the
    // same "x3ds_" name that writeFrame gives the mesh.
    void writeAnimation() {
        if (model_.nodes.empty())
            return;
        line("AnimationSet x3ds_animset_0 {");
        int number = 0;
        for (const NodeData &node : model_.nodes) {
            if (node.name == "$$$DUMMY")
                continue;
            line("Animation x3ds_anim_" + std::to_string(number++) + " {");
            line("{x3ds_" + sanitised(node.name) + "}");
            if (!node.rotations.empty()) {
                std::vector<Quaternion> absolute;
                Quaternion q{1, {}};
                // Each key's angle and axis are composed onto the keys before it, so the written
                // quaternion is absolute: two keys of 90 degrees about z give a second key of 180
                // degrees, written as 0, 0, 0, 1 (s, x, y, z).
                for (const RotationKey &key : node.rotations) {
                    const float half = key.angle / 2;
                    const Vec3 axis = normalised(key.axis);
                    q = multiply(q, Quaternion{std::cos(half), axis * std::sin(half)});
                    absolute.push_back(q);
                }
                writeKeys(0, 4, node.rotations, [&absolute](size_t k) {
                    const Quaternion &r = absolute[k];
                    return num(r.s) + ", " + num(r.v.x) + ", " + num(r.v.y) + ", " + num(r.v.z) + ";;";
                });
            }
            auto vector = [](const std::vector<VectorKey> &keys) {
                return [&keys](size_t k) {
                    return num(keys[k].value.x) + ", " + num(keys[k].value.y) + ", " + num(keys[k].value.z) + ";;";
                };
            };
            // A single unit scale key changes nothing, so it is left out.
            const bool unitScaleOnly = node.scales.size() == 1 && node.scales[0].value == Vec3{1, 1, 1};
            if (!node.scales.empty() && !unitScaleOnly)
                writeKeys(1, 3, node.scales, vector(node.scales));
            if (!node.positions.empty())
                writeKeys(2, 3, node.positions, vector(node.positions));
            line("}");
        }
        line("}");
    }

    const Model &model_;
    // Lookup maps that index() fills from the model; `worlds_` holds each mesh's world matrix by
    // mesh index.
    std::unordered_map<std::string, const NodeData *> nodeByName_;
    std::unordered_map<uint16_t, const NodeData *> nodeById_;
    std::unordered_map<std::string, size_t> meshByName_;
    std::vector<Matrix> worlds_;
    std::string out_;
};

} // namespace

ThreeDsStatus convertThreeDsToX(std::string_view bytes, std::string &xText, const ThreeDsTrace &trace) {
    // Anything that starts with the main chunk id counts as converted, even when nothing usable is
    // found inside it.
    Bytes header(bytes.substr(0, kChunkHeader));
    if (bytes.size() < kChunkHeader || header.read<uint16_t>() != 0x4D4D)
        return ThreeDsStatus::NotThreeDs;
    // A main chunk longer than the file (a file cut short) is read as far as it goes.
    const size_t length = std::clamp<size_t>(header.read<uint32_t>(), kChunkHeader, bytes.size());
    Model model;
    Reader reader(model, trace);
    reader.say("> Found Main chunk id of 4D4D\n");
    reader.readMain(bytes.substr(kChunkHeader, length - kChunkHeader));
    xText = Writer(model).write();
    return ThreeDsStatus::Converted;
}

} // namespace engine3d::models
