// The packager's payload: folders and files put into an MSZIP cabinet set,
// or existing cabinet files taken unchanged, as the resources "SETUP_1",
// "SETUP_2", ... of type "RES_CAB", with the table of contents "RES_CAB_LIST"
// of type "CUSTOM" (UTF-16LE, CR LF: the total size, an empty line, then
// "name - size" per file).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tamlib/resource_writer.h"
#include "tools/cab_writer.h"
#include "tools/stub_writer.h"

namespace Brantlow::Pack {

struct PayloadOptions {
  // Folders (packed with their contents, names relative to the folder) and
  // files (packed under their file name).
  std::vector<std::wstring> inputs;
  // Cabinet files embedded unchanged, in set order; each must name the next
  // as "SETUP_" + n + ".CAB", as extraction writes them out.
  std::vector<std::wstring> cabinets;
  uint32_t segment_size = 32768000;
  CabCompression compression = CabCompression::Mszip;
};

// Keeps cabinet `number` (from 1) until the output is written: in memory, or
// in a file whose ResourceData it returns.
using CabinetStore = std::function<ResourceData(int number, Tamlib::Bytes cabinet)>;

// The resources of the payload; none when there is nothing to pack. Throws
// on unreadable inputs, duplicate names and cabinets that do not form a set.
// One cabinet at a time is held in memory; given cabinets stay in their files.
std::vector<PackedResource> PackPayload(const PayloadOptions& options, const CabinetStore& store);
// The same, all in memory.
std::vector<Tamlib::ResourceEntry> PackPayload(const PayloadOptions& options);

// The table of contents as the resource stores it.
Tamlib::Bytes CabListText(const std::vector<std::pair<std::wstring, uint64_t>>& files);

}  // namespace Brantlow::Pack
