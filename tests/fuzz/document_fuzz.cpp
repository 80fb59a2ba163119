// The configuration document as the program loads it: parsed, then read down
// to its configurations, components, checks and downloads, then listed.
// Every failure must be an exception with a message, never a crash.
#include <cstdint>
#include <exception>

#include "config/config_file.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::World::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::World& world = fuzz::World::Get();
  world.ResetProcessWide();
  std::wstring path = world.WriteInput(data, size, "configuration.xml");
  try {
    Brantlow::ConfigFile file;
    file.LoadFile(path);
    file.ToString();
  } catch (const std::exception&) {
  }
  return 0;
}
