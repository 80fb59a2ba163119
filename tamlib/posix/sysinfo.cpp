// What Windows would report about the machine, from the machine profile
// (posix/machine_profile.h) and its defaults.
#include "tamlib/error.h"
#include "tamlib/platform/sysinfo_platform.h"
#include "tamlib/posix/machine_profile.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"

namespace Tamlib {
namespace {

// Answers questions about the Windows version, processor, open windows and locale by looking up
// named keys in MachineProfile and parsing their text on each call; nothing is cached here. The
// numeric version fields go through Decimal, directly or by way of MajorMinor, so malformed text
// ends in ThrowInvalidValue instead of a wrong number.
constexpr int32_t kUnknownProcessor = 0xFFFF;  // PROCESSOR_ARCHITECTURE_UNKNOWN

uint32_t Decimal(const std::wstring& key, const std::wstring& text) {
  // Nine digits at most keep the value within 999999999, which fits 32 bits, so stoul cannot
  // overflow. The digit test also rejects the signs and leading blanks that stoul would accept.
  if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
    MachineProfile::ThrowInvalidValue(key, text);
  return static_cast<uint32_t>(std::stoul(text));
}

// "major.minor"; a bare "major" means minor 0.
void MajorMinor(const std::wstring& key, uint32_t& major, uint32_t& minor) {
  const std::wstring text = MachineProfile::Value(key);
  const size_t dot = text.find(L'.');
  // Without a dot, substr(0, npos) is the whole text. "6.1" gives 6 and 1; "6." and "6.1.2" are
  // rejected, since the part after the first dot is empty or holds another dot.
  major = Decimal(key, text.substr(0, dot));
  minor = dot == std::wstring::npos ? 0 : Decimal(key, text.substr(dot + 1));
}

}  // namespace

OsVersionInfo GetOsVersionInfo() {
  OsVersionInfo info;
  const std::wstring platform = MachineProfile::Value(L"os_platform");
  if (platform != L"nt" && platform != L"9x") MachineProfile::ThrowInvalidValue(L"os_platform", platform);
  info.nt = platform == L"nt";
  MajorMinor(L"os_version", info.major, info.minor);
  MajorMinor(L"os_service_pack", info.sp_major, info.sp_minor);
  info.build = Decimal(L"os_build", MachineProfile::Value(L"os_build"));
  info.csd = MachineProfile::Value(L"os_csd");
  info.product_type = Decimal(L"os_product_type", MachineProfile::Value(L"os_product_type"));
  info.server_r2 = MachineProfile::Flag(L"os_server_r2");
  return info;
}

ProcessorArchitecture GetProcessorArchitecture() {
  const std::wstring name = MachineProfile::Value(L"processor");
  if (name.empty()) return static_cast<ProcessorArchitecture>(kUnknownProcessor);
  return ParseProcessorArchitecture(name);
}

bool TopLevelWindowExists(const std::wstring& class_name) {
  for (const std::wstring& window : Split(MachineProfile::Value(L"windows"), L","))
    if (!class_name.empty() && EqualsIgnoreCase(Trim(window), class_name)) return true;
  return false;
}

uint32_t Platform::DefaultLcid(LcidType type) {
  return MachineProfile::Number(type == LcidSystem ? L"lcid_system" : L"lcid_user");
}

bool Platform::StatedUserExeLanguage(uint32_t& lcid) {
  // With no language stated, lcid keeps the caller's value.
  if (MachineProfile::Value(L"lcid_userexe").empty()) return false;
  lcid = MachineProfile::Number(L"lcid_userexe");
  return true;
}

}  // namespace Tamlib
