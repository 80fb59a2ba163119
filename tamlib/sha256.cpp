// SHA-256 as FIPS 180-4 defines it.
#include "tamlib/sha256.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tamlib/error.h"
#include "tamlib/platform/files_platform.h"
#include "tamlib/sha256_blocks.h"

namespace Tamlib {

namespace Sha256Blocks {

// The extern declaration in sha256_blocks.h gives this const array external linkage; without it
// the processor version in another source file could not link to it.
const uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

namespace {

// n must be 1 to 31, since a shift by 32 is undefined; the callers pass constants in that range.
inline uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Block(uint32_t* state, const unsigned char* block) {
  uint32_t w[64];
  // Words are big-endian. The casts come before the shifts because a byte would otherwise promote
  // to int, and 0x80 or more shifted by 24 does not fit there.
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
           uint32_t(block[4 * i + 3]);
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    // The e, f, g term takes f's bit where e has a 1 and g's where it has a 0; the a, b, c term in
    // t2 is the majority of the three bits.
    uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from h back to a so that each variable takes its neighbour's old value; t1
    // and t2 were computed beforehand for the same reason.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the incoming state, rather than replacing it, chains each block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

}  // namespace

void Portable(uint32_t* state, const unsigned char* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) Block(state, data);
}

}  // namespace Sha256Blocks

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

std::wstring Sha256DigestHex(const std::array<unsigned char, 32>& digest) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (unsigned char byte : digest) {
    // Both nibbles are always written, so 0x0a gives "0a" and the text keeps its 64 digits.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

Sha256::Sha256(Engine engine)
    : compress_(engine == Engine::Best && Sha256Blocks::Processor() ? Sha256Blocks::Processor()
                                                                     : &Sha256Blocks::Portable),
      state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

bool Sha256::UsesProcessorInstructions() { return Sha256Blocks::Processor() != nullptr; }

void Sha256::Update(const unsigned char* data, size_t size) {
  length_ += size;
  while (size > 0) {
    // Whole blocks skip the copy, but only when no earlier bytes are waiting, or they would be
    // hashed out of order. With 10 bytes buffered, an update of 200 first takes 54 to complete a
    // block, then compresses 128 directly and buffers the last 18.
    if (buffered_ == 0 && size >= 64) {
      const size_t blocks = size / 64;
      compress_(state_.data(), data, blocks);
      data += blocks * 64;
      size -= blocks * 64;
      continue;
    }
    size_t take = std::min(size, 64 - buffered_);
    std::memcpy(buffer_ + buffered_, data, take);
    buffered_ += take;
    data += take;
    size -= take;
    if (buffered_ == 64) {
      compress_(state_.data(), buffer_, 1);
      buffered_ = 0;
    }
  }
}

std::array<unsigned char, 32> Sha256::Finish() {
  // The length must be taken before the padding goes through Update, which adds to length_.
  const uint64_t bits = length_ * 8;
  unsigned char padding[72] = {0x80};
  // Padding runs up to byte 56 of a block, leaving 8 for the length. With 10 bytes buffered pad is
  // 46; with 60 there is no room, so it is 60 and spills into a second block. The longest case, 56
  // buffered, gives 64 + 8 = 72, the array's size.
  size_t pad = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) padding[pad + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Update(padding, pad + 8);
  std::array<unsigned char, 32> digest{};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (24 - 8 * j));
  return digest;
}

std::wstring Sha256Hex(const unsigned char* data, size_t size) {
  Sha256 hash;
  hash.Update(data, size);
  return Sha256DigestHex(hash.Finish());
}

std::wstring Sha256FileHex(const std::wstring& path) {
  uint32_t error = 0;
  std::unique_ptr<Platform::OpenedFile> file = Platform::OpenedFile::ForReading(path, error);
  if (!file) throw SystemError(static_cast<int32_t>(error), L"Error opening " + Quoted(path));
  Sha256 hash;
  std::vector<unsigned char> piece(1 << 16);
  for (;;) {
    size_t done = 0;
    if (!file->Read(piece.data(), piece.size(), done, error))
      throw SystemError(static_cast<int32_t>(error), L"Error reading " + Quoted(path));
    // Reads may be short, so only `done` bytes are hashed and zero marks the end. An empty file
    // yields the digest of no data.
    if (done == 0) break;
    hash.Update(piece.data(), done);
  }
  return Sha256DigestHex(hash.Finish());
}

}  // namespace Tamlib
