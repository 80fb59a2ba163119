/*
 * Writes the output front to back while tracking its length and a sum of its little-endian 16-bit
 * words, so the checksum needs no second pass. PadTo and Copy go through Write, which keeps both
 * in step with the bytes. FinishChecksum must come last, because it moves the stream back to the
 * checksum field.
 */
#include "tools/output_file.h"

#include <algorithm>
#include <vector>

#include "tamlib/error.h"
#include "tools/fs_path.h"

namespace Brantlow::Pack {

namespace {

constexpr size_t kCopyChunk = 1 << 20;

[[noreturn]] void WriteFailed() { throw Tamlib::Error(L"Error writing the packed program"); }

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path)
    : out_(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) {
  if (!out_) WriteFailed();
}

void OutputFile::Write(const unsigned char* data, size_t size) {
  // Parity comes from the file position, not from i, so a word split over two calls still adds up:
  // 01 then 02 gives 0x0001 + 0x0200 = 0x0201.
  for (size_t i = 0; i < size; ++i, ++position_) sum_ += (position_ & 1) ? uint32_t{data[i]} << 8 : data[i];
  // Adding the carry back in leaves the final 16-bit fold unchanged and keeps the sum from growing
  // with the file.
  sum_ = (sum_ & 0xFFFFFFFF) + (sum_ >> 32);
  out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out_) WriteFailed();
}

void OutputFile::PadTo(uint64_t position) {
  static const unsigned char zeros[512] = {};
  while (position_ < position) Write(zeros, static_cast<size_t>(std::min<uint64_t>(sizeof zeros, position - position_)));
}

void OutputFile::Copy(const std::filesystem::path& from, uint64_t offset, uint64_t size) {
  std::ifstream in(from, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<unsigned char> buffer(static_cast<size_t>(std::min<uint64_t>(size, kCopyChunk)));
  while (size > 0) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(take));
    // A range reaching past the end of the source fails here, before any of that chunk is written.
    if (!in) throw Tamlib::Error(L"Error reading '" + WideOf(from) + L"'");
    Write(buffer.data(), take);
    size -= take;
  }
}

void OutputFile::FinishChecksum(uint64_t field) {
  // One fold may carry again: 0x1FFFF becomes 0x10000, then 1.
  uint64_t sum = sum_;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  const auto checksum = static_cast<uint32_t>(sum + position_);
  const unsigned char bytes[4] = {static_cast<unsigned char>(checksum), static_cast<unsigned char>(checksum >> 8),
                                  static_cast<unsigned char>(checksum >> 16), static_cast<unsigned char>(checksum >> 24)};
  out_.seekp(static_cast<std::streamoff>(field));
  out_.write(reinterpret_cast<const char*>(bytes), 4);
  Flush();
}

void OutputFile::Flush() {
  out_.flush();
  if (!out_) WriteFailed();
}

}  // namespace Brantlow::Pack
