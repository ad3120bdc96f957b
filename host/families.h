// The command families outside the interpreter's core, in one list. Every host installs each of
// them on its machine when it is made, in this order, for the zorvane command and for every test
// alike. A new family is one line in the list in families.cpp and a folder of its own.
#pragma once

#include <span>

#include "vm/family.h"

namespace host {

std::span<const vm::Family> commandFamilies();

} // namespace host
