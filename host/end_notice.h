// What a development run in a window shows once its program has ended by itself: the last frame,
// with a bar across its foot saying how to go on.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

inline constexpr const char *kEndNotice = "program ended, press a key or close the window";

// Draws the notice over the foot of a frame of kScreenWidth x kScreenHeight pixels (0x00RRGGBB).
void drawEndNotice(std::vector<uint32_t> &frame);

} // namespace host
