// Writes Microsoft cabinets for the packager: MSZIP blocks made with zlib (or
// stored blocks), split into a set of cabinets at a segment size, with files
// spanning cabinets in the layout that both Cabinet.dll and libmspack read:
//   - the last data block of a full cabinet is split, its first part carrying
//     an uncompressed size of 0 and the rest opening the next cabinet;
//   - only one file has data in a split block; it is listed as continued
//     (0xFFFE / 0xFFFF / 0xFFFD) in every cabinet it touches;
//   - the continued folder holds that file alone: files after it start a new
//     folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tamlib/strings.h"

namespace Brantlow::Pack {

enum class CabCompression { Mszip, Stored };

struct CabOptions {
  CabCompression compression = CabCompression::Mszip;
  uint32_t segment_size = 32768000;  // the largest cabinet file; the last one is shorter
  uint16_t set_id = 0x4252;
  // The file name of cabinet n (from 1), which each cabinet names as its next.
  std::function<std::wstring(int)> cabinet_name = [](int n) { return L"SETUP_" + std::to_wstring(n) + L".CAB"; };
};

// A DOS date and time as cabinets store them (local time).
struct DosStamp {
  uint16_t date = 0x21;  // 1980-01-01
  uint16_t time = 0;
};
DosStamp DosStampOfFile(const std::filesystem::path& path);

class CabWriter {
 public:
  explicit CabWriter(CabOptions options = {});
  ~CabWriter();
  CabWriter(const CabWriter&) = delete;
  CabWriter& operator=(const CabWriter&) = delete;

  // `stored_name` is the name inside the cabinet ("\" separates folders).
  // Files are read by Finish. Throws on unreadable files, names longer than
  // 255 bytes, files of 4 GiB or more and a segment size below 4 blocks.
  void AddFile(const std::wstring& stored_name, const std::filesystem::path& source);
  void AddData(const std::wstring& stored_name, const Tamlib::Bytes& data, DosStamp stamp = {},
               uint16_t attributes = 0x20);
  // The cabinets of the set, in order; throws when no file was added.
  std::vector<Tamlib::Bytes> Finish();
  // The same, each cabinet handed over as soon as it is complete (number
  // from 1), so that only one is held at a time.
  void Finish(const std::function<void(int, Tamlib::Bytes)>& take);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Brantlow::Pack
