// The generation of what the information objects show: one counter that every
// change of a company's properties or named values, of an information list's items,
// or of a declaration's tax number, period or form bumps once the change is made.
// A text derived from them stays true while the counter stands: read the counter
// before reading the objects, and keep the text with the number read.
#pragma once

#include <cstdint>

namespace ktrx {

uint64_t InfoGeneration();
void BumpInfoGeneration();

}  // namespace ktrx
