// Little-endian integers in byte buffers: the byte order of every Windows
// format read or written here (cabinets, executable images, version blocks,
// the resource table). Readers do not check bounds; the caller has.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tamlib/strings.h"

namespace Tamlib {

inline uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadU32(const unsigned char* p) { return ReadU16(p) | static_cast<uint32_t>(ReadU16(p + 2)) << 16; }
inline uint64_t ReadU64(const unsigned char* p) { return ReadU32(p) | static_cast<uint64_t>(ReadU32(p + 4)) << 32; }

inline uint16_t ReadU16(const Bytes& data, size_t at) { return ReadU16(data.data() + at); }
inline uint32_t ReadU32(const Bytes& data, size_t at) { return ReadU32(data.data() + at); }
inline uint64_t ReadU64(const Bytes& data, size_t at) { return ReadU64(data.data() + at); }

inline void AppendU16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}
inline void AppendU32(Bytes& out, uint32_t value) {
  AppendU16(out, static_cast<uint16_t>(value));
  AppendU16(out, static_cast<uint16_t>(value >> 16));
}
inline void AppendU64(Bytes& out, uint64_t value) {
  AppendU32(out, static_cast<uint32_t>(value));
  AppendU32(out, static_cast<uint32_t>(value >> 32));
}

}  // namespace Tamlib
