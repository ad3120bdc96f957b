/*
 * Turns a StaticWorld into the static scenery byte stream and back. Writer appends little-endian
 * integers and raw float bits to a string. Reader walks a string_view with a cursor and refuses
 * any read past its end. encodeStaticFile writes the groups, each with its pieces, then the boxes,
 * framing every list with marker bytes. decodeStaticFile reads them in the same order, using
 * more() for each marker and readPiece for each piece, and builds the result in a local StaticFile
 * that reaches the caller only once the last byte is accounted for.
 */
#include "engine3d/collision/static_file.h"

#include <cstring>

namespace engine3d::collision {
namespace {

constexpr uint8_t kMore = 1, kEnd = 0;
// Eight floats per vertex (position, normal and texture coordinates) at four bytes each.
constexpr size_t kVertexBytes = 32;
// The fixed part of a piece record after its indexes: centre, radius, height, five flags, the
// eight corners and the box-test record.
constexpr size_t kPieceTailBytes = 12 + 4 + 4 + 5 + 96 + 24;

class Writer {
  public:
    std::string bytes;
    void byte(uint8_t b) { bytes.push_back(char(b)); }
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    void u32(uint32_t v) {
        for (int k = 0; k < 4; ++k)
            byte(uint8_t(v >> (8 * k)));
    }
    void u16(uint16_t v) {
        byte(uint8_t(v));
        byte(uint8_t(v >> 8));
    }
    // The float's bit pattern is stored as it is, so reading it back gives the same bits.
    void real(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
};

class Reader {
  public:
    explicit Reader(std::string_view b) : bytes_(b) {}
    // Bytes not yet consumed; at_ never passes the size because every read checks this first.
    size_t left() const { return bytes_.size() - at_; }
    // Each read returns false and leaves the value and the cursor untouched when too few bytes
    // remain.
    bool byte(uint8_t &b) {
        if (left() < 1)
            return false;
        b = uint8_t(bytes_[at_++]);
        return true;
    }
    bool u32(uint32_t &v) {
        if (left() < 4)
            return false;
        v = 0;
        for (int k = 0; k < 4; ++k)
            v |= uint32_t(uint8_t(bytes_[at_ + size_t(k)])) << (8 * k);
        at_ += 4;
        return true;
    }
    bool u16(uint16_t &v) {
        if (left() < 2)
            return false;
        v = uint16_t(uint8_t(bytes_[at_]) | uint8_t(bytes_[at_ + 1]) << 8);
        at_ += 2;
        return true;
    }
    bool real(float &f) {
        uint32_t v;
        if (!u32(v))
            return false;
        std::memcpy(&f, &v, 4);
        return true;
    }
    bool raw(uint8_t *to, size_t n) {
        if (left() < n)
            return false;
        std::memcpy(to, bytes_.data() + at_, n);
        at_ += n;
        return true;
    }

  private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// The layout must match readPiece field for field: vertex count, vertices, index count, indexes,
// then the fixed tail that kPieceTailBytes measures.
void writePiece(Writer &w, const StaticPiece &p) {
    w.u32(uint32_t(p.vertices.size()));
    for (const Vertex &v : p.vertices)
        for (const float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v})
            w.real(f);
    w.u32(uint32_t(p.indices.size()));
    for (const uint16_t i : p.indices)
        w.u16(i);
    for (const float f : p.centre)
        w.real(f);
    w.real(p.radius);
    w.real(p.height);
    for (const uint8_t flag : {p.inView, p.collidable, p.flagTwo, p.hidden, p.flagThree})
        w.byte(flag);
    for (const float f : p.corners)
        w.real(f);
    for (const uint8_t b : p.boxTestRecord)
        w.byte(b);
}

bool readPiece(Reader &r, StaticPiece &p, std::string &why) {
    uint32_t vertexCount = 0, indexCount = 0;
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. For example,
    // 100 bytes left allow at most 3 vertices, so a count of 4 fails before resize allocates
    // anything.
    if (!r.u32(vertexCount) || vertexCount > r.left() / kVertexBytes) {
        why = "a piece has more vertices than the file holds";
        return false;
    }
    p.vertices.resize(vertexCount);
    // These unchecked reads cannot fail, because the count check guarantees 32 bytes for each
    // vertex.
    for (Vertex &v : p.vertices)
        for (float *f : {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.u, &v.v})
            r.real(*f);
    // Two bytes per index, checked the same way as the vertices.
    if (!r.u32(indexCount) || indexCount > r.left() / 2) {
        why = "a piece has more indexes than the file holds";
        return false;
    }
    p.indices.resize(indexCount);
    for (uint16_t &i : p.indices) {
        r.u16(i);
        // Checked as each index arrives, so a piece that has indexes but no vertices fails on its
        // first index.
        if (i >= vertexCount) {
            why = "a triangle names a vertex its piece does not have";
            return false;
        }
    }
    // One check covers the whole 145-byte tail, so every unchecked read below succeeds.
    if (r.left() < kPieceTailBytes) {
        why = "a piece record is cut short";
        return false;
    }
    for (float &f : p.centre)
        r.real(f);
    r.real(p.radius);
    r.real(p.height);
    for (uint8_t *flag : {&p.inView, &p.collidable, &p.flagTwo, &p.hidden, &p.flagThree})
        r.byte(*flag);
    for (float &f : p.corners)
        r.real(f);
    r.raw(p.boxTestRecord.data(), p.boxTestRecord.size());
    return true;
}

// Reads the marker before a record: true for another record, false at the end of the list.
bool more(Reader &r, bool &ok, std::string &why) {
    uint8_t marker = 0;
    // ok becomes false only here; callers need it because a false return also means a normal end
    // of the list.
    if (!r.byte(marker) || (marker != kMore && marker != kEnd)) {
        why = "a list marker is missing or is neither 0 nor 1";
        ok = false;
        return false;
    }
    return marker == kMore;
}

} // namespace

// Each piece record costs 4 + 32·vertices + 4 + 2·indexes + 145 bytes after its marker; two
// vertices and three indexes take 223 bytes.
std::string encodeStaticFile(const StaticWorld &world) {
    Writer w;
    for (const TextureGroup &g : world.groups) {
        w.byte(kMore);
        w.u32(uint32_t(g.texture));
        for (const StaticPiece &p : g.pieces) {
            w.byte(kMore);
            writePiece(w, p);
        }
        w.byte(kEnd);
    }
    w.byte(kEnd);
    // Box corners are narrowed from double to float, so a reloaded box may differ slightly from
    // the one saved.
    for (const Aabb &b : world.boxes) {
        w.byte(kMore);
        for (const double v : {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z})
            w.real(float(v));
    }
    w.byte(kEnd);
    return std::move(w.bytes);
}

bool decodeStaticFile(std::string_view bytes, StaticFile &out, std::string &why) {
    // Cleared first, so every failing return below leaves out empty.
    out = StaticFile{};
    StaticFile read;
    Reader r(bytes);
    bool ok = true;
    // A false from more means either the end of the group list or a bad marker; ok tells the two
    // apart after the loop.
    while (more(r, ok, why)) {
        StaticFile::Group group;
        uint32_t texture = 0;
        if (!r.u32(texture)) {
            why = "a texture group is cut short";
            return false;
        }
        group.textureNumber = int32_t(texture);
        while (more(r, ok, why)) {
            StaticPiece piece;
            if (!readPiece(r, piece, why))
                return false;
            group.pieces.push_back(std::move(piece));
        }
        // A bad marker inside a group ends its piece loop with ok false.
        if (!ok)
            return false;
        read.groups.push_back(std::move(group));
    }
    // ok is already false when the group loop stopped on a bad marker, and the check then skips
    // reading boxes.
    while (ok && more(r, ok, why)) {
        std::array<float, 6> box{};
        for (float &f : box)
            if (!r.real(f)) {
                why = "a static box is cut short";
                return false;
            }
        read.boxes.push_back(box);
    }
    if (!ok)
        return false;
    // Trailing bytes reject the whole file rather than being ignored.
    if (r.left() != 0) {
        why = "bytes follow the end of the static boxes";
        return false;
    }
    // Only a fully read file replaces out.
    out = std::move(read);
    return true;
}

} // namespace engine3d::collision
