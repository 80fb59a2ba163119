// Writing resources into a copy of an executable: the packager's one platform
// service. Windows: real PE resources (UpdateResourceW); Linux: the resource
// table appended to the ELF file, which the resource lookups read.
#pragma once
#include <string>
#include <vector>

#include "tamlib/strings.h"

namespace Tamlib {

struct ResourceEntry {
  std::wstring type;
  std::wstring name;
  Bytes data;
};

// Writes output as a copy of executable that also carries the entries (an entry
// of the same type and name as an existing resource replaces it). The output
// appears complete or not at all: it is written under a temporary name first.
void WriteResources(const std::wstring& executable, const std::wstring& output,
                    const std::vector<ResourceEntry>& entries);

}  // namespace Tamlib
