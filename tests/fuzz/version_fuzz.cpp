// The PE/NE version reader on arbitrary files: the version or an error.
#include <cstdint>
#include <exception>

#include "fuzz_world.h"
#include "tamlib/version.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::World::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring path = fuzz::World::Get().WriteInput(data, size, "file.dll");
  try {
    Tamlib::ReadFileVersionInfo(path);
  } catch (const std::exception&) {
  }
  try {
    Tamlib::GetFileVersion(path);
  } catch (const std::exception&) {
  }
  return 0;
}
