// SHA-256 of bytes and of files, for checking downloaded files before they run.
// Our own small implementation: the same code on both platforms, with no
// crypto library (the mingw build has none, and bcrypt.dll is missing from the
// older Windows versions the bootstrapper supports). Whole blocks go to the
// processor's SHA instructions when it has them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tamlib {

class Sha256 {
 public:
  // Best takes the processor's SHA instructions when it has them (x86
  // SHA-NI); Portable is the plain code, the reference for the other.
  enum class Engine { Best, Portable };
  explicit Sha256(Engine engine = Engine::Best);
  // Whether Best uses the processor's instructions on this machine.
  static bool UsesProcessorInstructions();
  void Update(const unsigned char* data, size_t size);
  // The digest; the object is spent afterwards.
  std::array<unsigned char, 32> Finish();

 private:
  void (*compress_)(uint32_t* state, const unsigned char* data, size_t blocks);
  std::array<uint32_t, 8> state_;
  unsigned char buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes hashed so far
};

// A digest as 64 lowercase hex digits.
std::wstring Sha256DigestHex(const std::array<unsigned char, 32>& digest);
// The digest of the bytes as 64 lowercase hex digits.
std::wstring Sha256Hex(const unsigned char* data, size_t size);
// The file's digest, read in pieces; file errors throw "Error opening " /
// "Error reading " + quoted path with the system error.
std::wstring Sha256FileHex(const std::wstring& path);

}  // namespace Tamlib
