// The packed program as it is written: in order, from memory and from ranges
// of other files, with the PE checksum (the 16-bit one's-complement sum of the
// file's words plus its length) taken along the way.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tamlib/strings.h"

namespace Brantlow::Pack {

class OutputFile {
 public:
  // Opens an existing (new, empty) file of ours.
  explicit OutputFile(const std::filesystem::path& path);
  uint64_t Position() const { return position_; }
  void Write(const unsigned char* data, size_t size);
  void Write(const Tamlib::Bytes& data) { Write(data.data(), data.size()); }
  void PadTo(uint64_t position);  // with zeros
  void Copy(const std::filesystem::path& from, uint64_t offset, uint64_t size);
  // Writes the checksum at `field`, whose four bytes were written as zeros.
  void FinishChecksum(uint64_t field);
  void Flush();

 private:
  std::fstream out_;
  uint64_t position_ = 0;
  uint64_t sum_ = 0;
};

}  // namespace Brantlow::Pack
