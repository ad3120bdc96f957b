/*
 * Merges further animation into a frame tree's tracks and writes those tracks out as a text X
 * file. appendTracks matches each incoming track to an existing track by limb and extends its
 * three key lists through appendKeys. animationFileText writes one Animation per track, then one
 * key block each for rotations, scales and positions. The number and frame helpers keep every
 * written value something the text reader can parse.
 */
#include "engine3d/models/x_animation.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace engine3d::models {
namespace {

template <class Key> void appendKeys(std::vector<Key> &keys, const std::vector<Key> &added, float start, float total) {
    if (added.empty())
        return;
    // If the object's last key is not at `total`, a copy of it is placed there, so the value holds
    // until the appended keys begin. Example: last key at 30, total 40, start 40, added times 0
    // and 10 give keys at 40 (held), 40 and 50.
    if (!keys.empty() && keys.back().time != total) {
        Key held = keys.back();
        held.time = total;
        keys.push_back(held);
    }
    for (Key key : added) {
        key.time += start;
        keys.push_back(key);
    }
}

AnimationTrack *trackOfLimb(std::vector<AnimationTrack> &tracks, int limb) {
    for (AnimationTrack &track : tracks)
        if (track.limb == limb)
            return &track;
    return nullptr;
}

// Nine significant digits bring every float back unchanged. The text encoding has no spelling for
// infinities or NaN: they are written as 0, as the reader takes them.
std::string number(float value) {
    if (!std::isfinite(value))
        value = 0.0f;
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// Key times are whole frames in the file; a time no file could hold is written as frame 0.
long frameOf(float time) {
    // The bound keeps the value inside a 32-bit long. trunc rounds toward zero, so 2.7 becomes
    // frame 2 and -2.7 becomes frame -2.
    return std::isfinite(time) && std::fabs(time) < 2e9f ? long(std::trunc(time)) : 0;
}

template <class Key, class Values>
void writeKeyBlock(std::string &out, int type, int valueCount, const std::vector<Key> &keys, Values values) {
    // Layout: type, key count, then per key "frame;valueCount;values;;" with keys separated by
    // ",\n" and the last ended by ";\n". Example: one position key at frame 5 of (1,2,3) gives "
    // 5;3;1,2,3;;;".
    out += "  AnimationKey {\n   " + std::to_string(type) + ";\n   " + std::to_string(keys.size()) + ";\n";
    for (size_t k = 0; k < keys.size(); ++k) {
        out += "   " + std::to_string(frameOf(keys[k].time)) + ";" + std::to_string(valueCount) + ";";
        const std::vector<float> v = values(keys[k]);
        for (size_t i = 0; i < v.size(); ++i)
            out += number(v[i]) + (i + 1 < v.size() ? "," : ";;");
        out += k + 1 < keys.size() ? ",\n" : ";\n";
    }
    if (keys.empty())
        out += "   ;\n";
    out += "  }\n";
}

// Whether a name can be written as a reference of a text file: binary files may name frames with
// any bytes, which the text encoding cannot carry.
bool writableName(const std::string &name) {
    // The casts to unsigned char keep bytes above 127 from reaching the ctype functions as
    // negative values.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

} // namespace

void appendTracks(FrameTree &tree, const std::vector<AnimationTrack> &incoming, float start, float total) {
    // Taken before the loop, so tracks created during this call do not turn off the
    // take-everything rule for later incoming tracks.
    const bool hadTracks = !tree.tracks.empty();
    for (const AnimationTrack &added : incoming) {
        // A negative limb is a track that bindTracks could not match to any node.
        if (added.limb < 0)
            continue;
        AnimationTrack *own = trackOfLimb(tree.tracks, added.limb);
        if (!own) {
            if (hadTracks)
                continue;
            tree.tracks.push_back(AnimationTrack{added.limb, added.name, {}, {}, {}});
            // The pointer is used only within this iteration, before any later push_back can move
            // the vector.
            own = &tree.tracks.back();
        }
        appendKeys(own->rotations, added.rotations, start, total);
        appendKeys(own->scales, added.scales, start, total);
        appendKeys(own->positions, added.positions, start, total);
    }
}

std::string animationFileText(const FrameTree &tree) {
    std::string out = "xof 0302txt 0032\n\nHeader {\n 1;\n 0;\n 1;\n}\n\n";
    if (tree.tracks.empty())
        return out;
    out += "AnimationSet xqx_animset_0 {\n";
    for (size_t k = 0; k < tree.tracks.size(); ++k) {
        const AnimationTrack &track = tree.tracks[k];
        const int node = tree.nodeOf(track.limb);
        // A bound node's name is preferred; the track's own name is used when the limb has no node
        // or the node is unnamed.
        const std::string &name =
            node >= 0 && !tree.nodes[size_t(node)].name.empty() ? tree.nodes[size_t(node)].name : track.name;
        out += " Animation xqx_anim_" + std::to_string(k) + " {\n";
        // A name the text cannot carry is left out, so that Animation refers to no frame.
        if (writableName(name))
            out += "  { " + name + " }\n";
        // Key type 0 is rotation with four values (scalar first), 1 is scale and 2 is position,
        // each with three.
        writeKeyBlock(out, 0, 4, track.rotations, [](const AnimationTrack::RotationKey &key) {
            return std::vector<float>{key.value.s, key.value.v.x, key.value.v.y, key.value.v.z};
        });
        auto vector = [](const AnimationTrack::VectorKey &key) {
            return std::vector<float>{key.value.x, key.value.y, key.value.z};
        };
        writeKeyBlock(out, 1, 3, track.scales, vector);
        writeKeyBlock(out, 2, 3, track.positions, vector);
        out += " }\n";
    }
    out += "}\n";
    return out;
}

} // namespace engine3d::models
