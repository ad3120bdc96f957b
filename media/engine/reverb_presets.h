// The reverb environments by number, in the published order of the classic environment presets
// (0 generic, 1 padded cell, ... 25 psychotic), as OpenAL Soft's EFX presets describe them.
#pragma once

#include <AL/al.h>
#include <AL/efx-presets.h>

namespace media::engine {

constexpr int kReverbEnvironments = 26;

// nullptr outside 0..25.
const EFXEAXREVERBPROPERTIES *reverbPreset(int environment);

} // namespace media::engine
