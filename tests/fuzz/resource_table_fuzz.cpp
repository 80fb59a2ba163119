// The resource table at the end of a Linux program file, as the program reads
// its own: a malformed table is "no table" or an error, never a read outside
// the file.
#include <cstdint>
#include <exception>

#include "fuzz_world.h"
#include "tamlib/files.h"
#include "tamlib/resource_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::World::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring path = fuzz::World::Get().WriteInput(data, size, "setup");
  try {
    for (const Tamlib::ResourceTable::Resource& resource : Tamlib::ResourceTable::Read(path)) (void)resource;
    Tamlib::ResourceFile file(path);
    for (const wchar_t* name : {L"RES_CONFIGURATION", L"RES_CAB_LIST", L"RES_BANNER"})
      if (Tamlib::ResourceExists(L"CUSTOM", name, file.module()))
        Tamlib::ResourceLoadBytes(file.module(), L"CUSTOM", name);
  } catch (const std::exception&) {
  }
  return 0;
}
