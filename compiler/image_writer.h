// The ProgramImage file: header, constants, DATA, owner tables, code and line table.
#pragma once

#include "compiler/compiler_core.h"

#include <cstdint>
#include <string>
#include <vector>

namespace compiler {

constexpr int kImageHeaderWords = 1024;

std::vector<uint8_t> buildImage(const CompiledProgram &program);
// Writes the same bytes as buildImage() to `path` through a platform::AtomicFile, without holding
// the whole image in memory: on failure the old file stays, no temporary file is left and `error`
// says why.
bool writeImageAtomically(const std::string &path, const CompiledProgram &program, std::string *error = nullptr);

} // namespace compiler
