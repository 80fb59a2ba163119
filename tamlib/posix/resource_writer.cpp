// The resources of a Linux build live in the table appended to its ELF file:
// the executable's own entries are kept unless an entry of the same type and
// name replaces them, and the table is written anew.
#include "tamlib/resource_table.h"
#include "tamlib/resource_writer.h"

namespace Tamlib {

void WriteResources(const std::wstring& executable, const std::wstring& output,
                    const std::vector<ResourceEntry>& entries) {
  std::vector<ResourceTable::Resource> resources = ResourceTable::Read(executable);
  for (const ResourceEntry& entry : entries) {
    std::erase_if(resources, [&](const ResourceTable::Resource& existing) {
      return EqualsIgnoreCase(existing.type, entry.type) && EqualsIgnoreCase(existing.name, entry.name);
    });
    resources.push_back({entry.type, entry.name, entry.data});
  }
  ResourceTable::Write(executable, resources, output);
}

}  // namespace Tamlib
