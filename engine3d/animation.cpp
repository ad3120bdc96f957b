/*
 * Turns each track's rotation, scale and position keys into node matrices of the object's frame
 * tree, either at the current frame or as one step of a blend between captured source and target
 * pose sets. updateAnimation advances the frame and calls applyAnimation, which runs poseAt and
 * poseMatrix per track and writes the result through setNode; both paths then mark the world cache
 * stale. putKey keeps every key list sorted by time, and bracket and lastKeyTime depend on that
 * order; setKeyframe and deleteKeyframe recompute totalFrames from the keys.
 */
#include "engine3d/animation.h"

#include <algorithm>
#include <cmath>

namespace engine3d {
namespace {

// The keys k, k + 1 with time(k) <= f < time(k + 1) for the truncated frame f (times truncated);
// both the last key when none match.
template <class Key> void bracket(const std::vector<Key> &keys, float frame, size_t &a, size_t &b) {
    // Only whole frames are compared, so keys at 0 and 10 bracket a frame of 9.7; the callers
    // still interpolate with the untruncated frame.
    const float f = std::trunc(frame);
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        if (std::trunc(keys[k].time) <= f && f < std::trunc(keys[k + 1].time)) {
            a = k;
            b = k + 1;
            return;
        }
    }
    // Reached past the last key; both callers guarantee a non-empty list here.
    a = b = keys.size() - 1;
}

Vec3 vectorAt(const std::vector<AnimationTrack::VectorKey> &keys, float frame, const Vec3 &none) {
    if (keys.empty())
        return none;
    // A single key, or a frame before the first key, gives the first key's value.
    if (keys.size() == 1 || std::trunc(frame) < std::trunc(keys.front().time))
        return keys.front().value;
    size_t a = 0, b = 0;
    bracket(keys, frame, a, b);
    const float span = keys[b].time - keys[a].time;
    // Keys at 0 and 10 with frame 5 give 100 / 10 * 5 = 50 percent, halfway; a zero span (both
    // indices on the last key) gives 100, that key's value.
    const float percent = span != 0.0f ? 100.0f / span * (frame - keys[a].time) : 100.0f;
    return keys[a].value + (keys[b].value - keys[a].value) * (0.01f * percent);
}

Vec3 lerp(const Vec3 &a, const Vec3 &b, float t) {
    return a + (b - a) * t;
}

void setNode(FrameTree &tree, const AnimationTrack &track, const Matrix &m) {
    // Node 0 is the root, whose pose is held apart from the node list; a negative node means the
    // limb has no node and is ignored.
    const int node = tree.nodeOf(track.limb);
    if (node == 0)
        tree.rootPose = m;
    else if (node > 0)
        tree.nodes[size_t(node)].local = m;
}

} // namespace

Pose poseAt(const AnimationTrack &track, float frame) {
    Pose pose;
    const auto &rotations = track.rotations;
    if (rotations.size() == 1) {
        pose.rotation = rotations.front().value;
    } else if (rotations.size() > 1) {
        size_t a = 0, b = 0;
        bracket(rotations, frame, a, b);
        const float span = rotations[b].time - rotations[a].time;
        // The same fraction as vectorAt, as 0..1 for slerp; with no rotation keys the Pose default
        // rotation stays.
        const float t = span != 0.0f ? (frame - rotations[a].time) / span : 1.0f;
        pose.rotation = slerp(rotations[a].value, rotations[b].value, t);
    }
    pose.scale = vectorAt(track.scales, frame, {1, 1, 1});
    pose.position = vectorAt(track.positions, frame, {});
    return pose;
}

Matrix poseMatrix(const Pose &pose) {
    // Row vectors: a point is scaled, then rotated, then moved.
    return Matrix::scaling(pose.scale.x, pose.scale.y, pose.scale.z) * matrixFromQuaternion(pose.rotation) *
           Matrix::translation(pose.position.x, pose.position.y, pose.position.z);
}

float lastKeyTime(const FrameTree &tree) {
    // Starts at 0, so an empty tree gives 0 and negative key times never lower it.
    float last = 0;
    for (const AnimationTrack &track : tree.tracks) {
        for (const auto &k : track.rotations)
            last = std::max(last, std::trunc(k.time));
        for (const auto &k : track.scales)
            last = std::max(last, std::trunc(k.time));
        for (const auto &k : track.positions)
            last = std::max(last, std::trunc(k.time));
    }
    return last;
}

void applyAnimation(ObjectRecord &o) {
    FrameTree &tree = *o.tree;
    AnimationState &a = o.animation;
    if (!a.transition) {
        for (const AnimationTrack &track : tree.tracks)
            setNode(tree, track, poseMatrix(poseAt(track, a.currentFrame)));
        o.worldCacheValid = false;
        return;
    }
    // The first step of a transition captures every track's pose at the current and target frames,
    // then moves the frame to the target so the plain path resumes there once the blend ends.
    if (a.transitionProgress == 0.0f) {
        a.source.clear();
        a.target.clear();
        for (const AnimationTrack &track : tree.tracks) {
            a.source.push_back(poseAt(track, a.currentFrame));
            a.target.push_back(poseAt(track, a.transitionTarget));
        }
        a.currentFrame = a.transitionTarget;
    }
    // The first step already blends by one step: with 0.25 the blends are 0.25, 0.5 and 0.75, then
    // 0.75 + 0.25 reaches 1, the transition ends and the next call poses the target frame itself.
    const float blend = a.transitionProgress + a.interpolationStep;
    // Stops at the shortest of the three lists, so tracks added after the capture are left alone.
    for (size_t k = 0; k < tree.tracks.size() && k < a.source.size() && k < a.target.size(); ++k) {
        Pose pose;
        pose.rotation = slerp(a.source[k].rotation, a.target[k].rotation, blend);
        pose.scale = lerp(a.source[k].scale, a.target[k].scale, blend);
        pose.position = lerp(a.source[k].position, a.target[k].position, blend);
        setNode(tree, tree.tracks[k], poseMatrix(pose));
    }
    a.transitionProgress += a.interpolationStep;
    if (a.transitionProgress + a.interpolationStep >= 1.0f) {
        a.transitionProgress = 0;
        a.transition = false;
    }
    o.worldCacheValid = false;
}

void updateAnimation(ObjectRecord &o) {
    AnimationState &a = o.animation;
    if (a.playing)
        a.currentFrame += a.speed;
    if (a.looping) {
        if (a.speed >= 0 && a.currentFrame > a.endFrame)
            a.currentFrame = a.startFrame;
        else if (a.speed < 0 && a.currentFrame < a.startFrame)
            a.currentFrame = a.endFrame;
    } else if (a.currentFrame > a.endFrame) {
        // Only overrunning the end stops a one-shot play, which then rests on endFrame.
        a.playing = false;
        a.currentFrame = a.endFrame;
    }
    applyAnimation(o);
}

namespace {

template <class Key, class Value> void putKey(std::vector<Key> &keys, float time, const Value &value) {
    // The first key not earlier than `time` is overwritten when its time is equal; otherwise the
    // new key goes before it, keeping the list sorted.
    auto at = std::find_if(keys.begin(), keys.end(), [&](const Key &k) { return k.time >= time; });
    if (at != keys.end() && at->time == time) {
        at->value = value;
        return;
    }
    Key key;
    key.time = time;
    key.value = value;
    keys.insert(at, key);
}

template <class Key> void removeKey(std::vector<Key> &keys, float time) {
    // A list's only key is never removed, so poses always have a value; only the first key at
    // exactly `time` goes.
    if (keys.size() <= 1)
        return;
    auto at = std::find_if(keys.begin(), keys.end(), [&](const Key &k) { return k.time == time; });
    if (at != keys.end())
        keys.erase(at);
}

const Matrix &currentMatrix(const FrameTree &tree, int limb) {
    const int node = tree.nodeOf(limb);
    // The caller must pass a limb whose node is not negative.
    return node == 0 ? tree.rootPose : tree.nodes[size_t(node)].local;
}

} // namespace

void setKeyframe(ObjectRecord &o, float frame) {
    FrameTree &tree = *o.tree;
    if (tree.tracks.empty()) {
        // Limb 0 and nodes at or below 0 are skipped, so the root gets no track; each new track is
        // seeded with a frame-0 key from its node's local matrix, without scale keys.
        for (size_t limb = 1; limb < o.limbs.size(); ++limb) {
            const int node = o.limbs[limb].exists ? tree.nodeOf(int(limb)) : -1;
            if (node <= 0)
                continue;
            AnimationTrack track;
            track.limb = int(limb);
            track.name = tree.nodes[size_t(node)].name;
            const Matrix &m = tree.nodes[size_t(node)].local;
            track.rotations.push_back({0.0f, keyQuaternion(m)});
            track.positions.push_back({0.0f, m.translationRow()});
            tree.tracks.push_back(std::move(track));
        }
    }
    for (AnimationTrack &track : tree.tracks) {
        if (tree.nodeOf(track.limb) < 0)
            continue;
        const Matrix &m = currentMatrix(tree, track.limb);
        putKey(track.positions, frame, m.translationRow());
        putKey(track.rotations, frame, keyQuaternion(m));
    }
    // Recording past the last key lengthens the animation and moves the end frame with it.
    o.animation.totalFrames = lastKeyTime(tree);
    o.animation.endFrame = o.animation.totalFrames;
}

void deleteKeyframe(ObjectRecord &o, float frame) {
    if (frame == 0.0f)
        return;
    for (AnimationTrack &track : o.tree->tracks) {
        removeKey(track.rotations, frame);
        removeKey(track.positions, frame);
    }
    o.animation.totalFrames = lastKeyTime(*o.tree);
}

} // namespace engine3d
