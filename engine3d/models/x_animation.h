// An object's animation to and from X files: appending the tracks of a further file after the
// object's own keys, and writing the tracks as a text X file that the reader reads back to the same
// keys (times are whole frames in the file).
#pragma once

#include <string>
#include <vector>

#include "engine3d/frame_tree.h"

namespace engine3d::models {

// Adds the keys of `incoming` (tracks already bound to the tree's nodes) to the tracks of the same
// limb, each key shifted by `start`; where a track of the object ends before `total`, a key at
// `total` holds its last value first. Incoming tracks that match no track of the object are
// dropped, unless the object has no tracks at all: then every bound one is taken.
void appendTracks(FrameTree &tree, const std::vector<AnimationTrack> &incoming, float start, float total);

// The text X file of the tree's tracks: one animation set "xqx_animset_0" (empty without tracks).
std::string animationFileText(const FrameTree &tree);

} // namespace engine3d::models
