// The cabinet engine on arbitrary bytes: it may refuse them, but it must not
// crash, and whatever it writes stays inside the folder it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz_world.h"
#include "payload/cabinet_extract.h"
#include "tamlib/strings.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::World::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::World& world = fuzz::World::Get();
  std::wstring cabinet = world.WriteInput(data, size, "SETUP_1.CAB");
  fs::path out = world.FreshFolder("out");
  {
    Cabinet::CExtract engine;
    if (!engine.CreateContext()) std::abort();
    engine.ExtractFile(cabinet, Tamlib::ToWide(out.string()) + L"/", nullptr);
    engine.CleanUp();
  }
  const std::set<std::string> expected{"input", "out", "tmp", "fuzz.log"};
  for (const auto& entry : fs::directory_iterator(world.root()))
    if (!expected.count(entry.path().filename().string())) {
      std::fprintf(stderr, "the engine wrote outside its folder: %s\n", entry.path().c_str());
      std::abort();
    }
  for (const auto& entry : fs::directory_iterator(world.root() / "input"))
    if (entry.path().filename() != "SETUP_1.CAB") {
      std::fprintf(stderr, "the engine wrote beside the cabinet: %s\n", entry.path().c_str());
      std::abort();
    }
  return 0;
}
