// The handlers of load static objects (file name) and save static objects (file name).
#pragma once

#include "vm/machine.h"

namespace engine3d {

void loadStaticObjects(vm::Machine &m);
void saveStaticObjects(vm::Machine &m);

} // namespace engine3d
