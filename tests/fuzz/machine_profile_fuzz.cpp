// The machine profile reader: every key of an arbitrary profile is a value,
// a default or an error with the line, never a crash.
#include <stdlib.h>

#include <cstdint>
#include <exception>

#include "fuzz_world.h"
#include "tamlib/posix/machine_profile.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::World::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring path = fuzz::World::Get().WriteInput(data, size, "machine.profile");
  setenv("BRANTLOW_MACHINE", Tamlib::ToAnsi(path).c_str(), 1);
  for (const wchar_t* key : {L"os_platform", L"os_version", L"os_build", L"os_service_pack", L"os_csd",
                             L"os_product_type", L"os_server_r2", L"processor", L"lcid_user", L"lcid_system",
                             L"lcid_userexe", L"system_directory", L"windows_directory",
                             L"system_windows_directory", L"admin", L"windows"}) {
    try {
      Tamlib::MachineProfile::Value(key);
    } catch (const std::exception&) {
    }
  }
  try {
    Tamlib::GetOperatingSystem();
  } catch (const std::exception&) {
  }
  unsetenv("BRANTLOW_MACHINE");
  return 0;
}
