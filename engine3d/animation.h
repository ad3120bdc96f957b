// Keyframe animation: the pose of a track at a frame (quaternion interpolation of rotation keys,
// linear interpolation of scale and position keys), the per-frame update of playing, looping and
// blending objects, and recording keys from the limbs' current matrices.
#pragma once

#include "engine3d/frame_tree.h"
#include "engine3d/scene.h"

namespace engine3d {

using Pose = AnimationState::Pose;

// The pose of one track at a frame.
Pose poseAt(const AnimationTrack &track, float frame);
// The node matrix of a pose: Scale x Rotation x Translation.
Matrix poseMatrix(const Pose &pose);
// The largest key time of all tracks, truncated.
float lastKeyTime(const FrameTree &tree);

// Sets every track's node to its pose at the object's current frame, or to the blend of the
// transition that is running (one step of it).
void applyAnimation(ObjectRecord &o);
// One frame of an object in the animated list: advance, wrap or stop, then pose.
void updateAnimation(ObjectRecord &o);

// Records the limbs' current matrices as keys at `frame` (making a track per limb first when the
// object has none); total and end frame follow.
void setKeyframe(ObjectRecord &o, float frame);
// Removes the keys at `frame` from every track that keeps another key (frame 0 is kept).
void deleteKeyframe(ObjectRecord &o, float frame);

} // namespace engine3d
