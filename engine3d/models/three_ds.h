// 3D Studio files (.3ds) are converted into a text X file that the X reader then loads: materials,
// one frame per named object (nested as the keyframer's hierarchy nests them) holding its mesh
// with normals, mapping coordinates and materials, and the keyframer's tracks as an animation set.
//
// The chunk reader trusts no length: a chunk that claims more bytes than its parent holds ends the
// walk of that parent, and every count is checked against the chunk's bytes before anything is
// allocated for it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine3d::models {

enum class ThreeDsStatus { Converted = 0, NotThreeDs = -1 };

// Receives each trace line of the conversion (the chunks it meets), line feed included.
using ThreeDsTrace = std::function<void(const std::string &line)>;

// Converts a 3DS file held in memory; `xText` receives the X file. A file whose first chunk is not
// the main chunk converts to nothing (NotThreeDs).
ThreeDsStatus convertThreeDsToX(std::string_view bytes, std::string &xText, const ThreeDsTrace &trace = {});

} // namespace engine3d::models
