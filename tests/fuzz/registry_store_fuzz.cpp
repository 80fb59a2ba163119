// The Linux registry store reader, with its write-back: whatever parses must
// serialize to a store that parses again and serializes the same way, so a
// write never turns a store it read into one it cannot read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tamlib/posix/registry_store.h"
#include "tamlib/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tamlib::Bytes file(data, data + size);
  Tamlib::RegistryStore store;
  std::wstring error;
  if (!Tamlib::RegistryStore::Parse(file, store, error)) return 0;
  Tamlib::Bytes written = store.Serialize();
  Tamlib::RegistryStore again;
  if (!Tamlib::RegistryStore::Parse(written, again, error)) {
    std::fprintf(stderr, "a written store does not parse: %s\n", Tamlib::ToUtf8(error).c_str());
    std::abort();
  }
  if (again.Serialize() != written) {
    std::fprintf(stderr, "writing a store back changes it\n");
    std::abort();
  }
  return 0;
}
