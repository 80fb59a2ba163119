// The SHA-256 compression over whole 64-byte blocks, in its two forms: the
// portable one (tamlib/sha256.cpp) and the processor's (tamlib/sha256_x86.cpp).
// Internal to tamlib.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Tamlib::Sha256Blocks {

using Function = void (*)(uint32_t* state, const unsigned char* data, size_t blocks);

extern const uint32_t kRound[64];

void Portable(uint32_t* state, const unsigned char* data, size_t blocks);
// The processor's instructions, or null when it has none.
Function Processor();

}  // namespace Tamlib::Sha256Blocks
