// What a process of ours that was killed leaves behind: temporary files beside the files it was
// replacing, and the private folder a standalone game extracted its files into. A killed process
// cannot clean up, so the next one that works in the same place does, and it must never take what
// a live process still uses. The rule for "left behind": the file or folder belongs to this user,
// has not changed for over a minute, and nobody holds the lock its maker takes at creation and
// holds while it lives (the system drops the lock when the process ends, however it ends).
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Our random names end in this many letters or digits (as mkdtemp's do).
inline constexpr size_t kRandomLetters = 6;

// Whether `name` is `stem` followed by six letters or digits (what our random names end in).
bool endsInRandomLetters(std::string_view name, std::string_view stem);

// Takes the maker's lock on a file or folder it has just created; it is held until the last
// descriptor of this open goes away. Returns false where the file system has no locks (the age
// rule alone protects the file then).
bool holdMakersLock(int fd);

// Whether the open file (`folder` false) or folder (`folder` true) was left by a process that has
// ended; takes the maker's lock when it was, so no other cleaner works on it at the same time.
bool leftBehind(int fd, bool folder);

} // namespace platform
