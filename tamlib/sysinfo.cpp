// Operating system, processor and locale: the decision table, the names and
// the messages both platforms share.
#include "tamlib/sysinfo.h"

#include <iterator>

#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/platform/sysinfo_platform.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"
#include "tamlib/version.h"

namespace Tamlib {
namespace {

// GetOperatingSystemName returns the name of the first row whose code matches. winNone has no row,
// so asking for its name throws.
struct OsName {
  OperatingSystem code;
  const wchar_t* name;
};

// In the order the names are searched.
constexpr OsName kOsNames[] = {
    {win95, L"Windows 95"},
    {win95osr2, L"Windows 95 OSR2"},
    {win98, L"Windows 98"},
    {win98se, L"Windows 98 Second Edition"},
    {winME, L"Windows ME"},
    {winNT4, L"Windows NT 4"},
    {winNT4sp6, L"Windows NT 4 Sp6"},
    {winNT4sp6a, L"Windows NT 4 Sp6a"},
    {win2000, L"Windows 2000"},
    {win2000sp1, L"Windows 2000 Sp1"},
    {win2000sp2, L"Windows 2000 Sp2"},
    {win2000sp3, L"Windows 2000 Sp3"},
    {win2000sp4, L"Windows 2000 Sp4"},
    {winXP, L"Windows XP"},
    {winXPsp1, L"Windows XP Sp1"},
    {winXPsp2, L"Windows XP Sp2"},
    {winXPsp3, L"Windows XP Sp3"},
    {winServer2003, L"Windows Server 2003"},
    {winServer2003sp1, L"Windows Server 2003 Sp1"},
    {winServer2003sp2, L"Windows Server 2003 Sp2"},
    {winServer2003R2, L"Windows Server 2003 R2"},
    {winServer2003R2sp1, L"Windows Server 2003 R2 Sp1"},
    {winServer2003R2sp2, L"Windows Server 2003 R2 Sp2"},
    {winServer2008, L"Windows Server 2008"},
    {winServer2008R2, L"Windows Server 2008 R2"},
    {winVista, L"Windows Vista"},
    {winVistaSp1, L"Windows Vista Sp1"},
    {winVistaSp2, L"Windows Vista Sp2"},
    {win7, L"Windows 7"},
};

// The position is the ProcessorArchitecture value, and both lookups below rely on it: L"x64"
// stands at index 9, which is ProcessorX64. A name added or moved here must keep in step with the
// enum.
constexpr const wchar_t* kProcessorNames[] = {
    L"x86", L"mips", L"alpha", L"ppc", L"shx", L"arm", L"ia64", L"alpha64", L"msil", L"x64", L"ia32onwin64",
};

constexpr uint32_t kWorkstation = 1;

// Picks by service-pack major: codes[0] for none, the last code for that many or more.
template <size_t N>
OperatingSystem ByServicePack(const OsVersionInfo& info, const OperatingSystem (&codes)[N]) {
  // N comes from the braced list at the call, and the clamp keeps the index inside it: Windows XP
  // has four codes, so service pack 5 takes codes[3], winXPsp3.
  return codes[info.sp_major < N ? info.sp_major : N - 1];
}

// Text shorter than two characters gives zero, which equals none of the letters the callers test,
// so they choose the plain release.
wchar_t SecondCsdCharacter(const OsVersionInfo& info) { return info.csd.size() > 1 ? info.csd[1] : L'\0'; }

[[noreturn]] void ThrowUnsupported(const OsVersionInfo& info) {
  throw Error(FormatString(L"Unsupported operating system, , version=%u.%u, sp=%u.%u, type=%u", info.major,
                           info.minor, info.sp_major, info.sp_minor, info.product_type));
}

}  // namespace

// The decision rests on the arguments alone; GetOperatingSystem supplies the live record and the
// registry test. Each path returns a code or ends in ThrowUnsupported, which is [[noreturn]], so
// no return follows the last call.
OperatingSystem DecideOperatingSystem(const OsVersionInfo& info, const std::function<bool()>& nt4_hotfix_installed) {
  if (!info.nt) {
    if (info.major == 4 && info.minor == 90) return winME;
    if (info.major == 4 && info.minor == 10) return SecondCsdCharacter(info) == L'A' ? win98se : win98;
    if (info.major == 4 && info.minor == 0) {
      const wchar_t c = SecondCsdCharacter(info);
      return c == L'C' || c == L'B' ? win95osr2 : win95;
    }
    ThrowUnsupported(info);
  }
  if (info.major == 4) {
    // The whole text must match apart from ASCII case, so NT 4 with any other service-pack text
    // gives plain winNT4 without the hotfix test.
    if (!EqualsIgnoreCase(info.csd, L"Service Pack 6")) return winNT4;
    return nt4_hotfix_installed() ? winNT4sp6a : winNT4sp6;
  }
  if (info.major == 5) {
    if (info.minor == 0) return ByServicePack(info, {win2000, win2000sp1, win2000sp2, win2000sp3, win2000sp4});
    if (info.minor == 1) return ByServicePack(info, {winXP, winXPsp1, winXPsp2, winXPsp3});
    if (info.minor == 2)
      return info.server_r2 ? ByServicePack(info, {winServer2003R2, winServer2003R2sp1, winServer2003R2sp2})
                            : ByServicePack(info, {winServer2003, winServer2003sp1, winServer2003sp2});
    ThrowUnsupported(info);
  }
  if (info.major == 6) {
    // The product type is decided before the service pack: anything but a workstation is
    // winServer2008 whatever its service pack, and only Vista goes on to ByServicePack.
    if (info.minor == 0)
      return info.product_type != kWorkstation ? winServer2008
                                               : ByServicePack(info, {winVista, winVistaSp1, winVistaSp2});
    if (info.minor == 1) return info.product_type == kWorkstation ? win7 : winServer2008R2;
    // Minor versions from 2 up give win7, the highest code, for servers too: a 6.3 server is win7,
    // not winServer2008R2. Major versions from 7 up are treated alike below.
    return win7;
  }
  if (info.major >= 7) return win7;
  ThrowUnsupported(info);
}

OperatingSystem GetOperatingSystem() {
  // The registry is read only if the decision calls the lambda.
  return DecideOperatingSystem(GetOsVersionInfo(), [] {
    return KeyOrValueExists(RootKey::LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009",
                            L"", ViewDefault);
  });
}

std::wstring GetOperatingSystemName(int32_t code) {
  for (const OsName& entry : kOsNames)
    if (entry.code == code) return entry.name;
  throw Error(FormatString(L"Unsupported operating system, os=%d", code));
}

std::wstring GetOperatingSystemBuildText() {
  const OsVersionInfo info = GetOsVersionInfo();
  return FormatString(L"Operating system build: %u.%u, ServicePack: %u.%u ProductType: %u", info.major, info.minor,
                      info.sp_major, info.sp_minor, info.product_type);
}

ProcessorArchitecture ParseProcessorArchitecture(const std::wstring& name) {
  // The comparison is exact, letter case included: "X64" is refused.
  for (size_t i = 0; i < std::size(kProcessorNames); ++i)
    if (name == kProcessorNames[i]) return static_cast<ProcessorArchitecture>(i);
  throw Error(L"Invalid processor architecture: " + name);
}

std::wstring GetProcessorArchitectureName(int32_t value) {
  // Both bounds are tested before the value is used as an index; 0 to 10 are valid.
  if (value < 0 || static_cast<size_t>(value) >= std::size(kProcessorNames))
    throw Error(FormatString(L"Invalid processor architecture: %d", value));
  return kProcessorNames[value];
}

LcidType ParseLcidType(const std::wstring& text) {
  // Empty text counts as "User"; the names must match in letter case.
  if (text.empty() || text == L"User") return LcidUser;
  if (text == L"UserExe") return LcidUserExe;
  if (text == L"System") return LcidSystem;
  throw Error(L"Invalid LCID type: " + text);
}

uint32_t GetLcid(LcidType type) {
  // Only LcidUserExe goes further: a language stated by the platform wins, and otherwise it is
  // read from the version resource of user.exe, where a failed read throws.
  if (type != LcidUserExe) return Platform::DefaultLcid(type);
  uint32_t lcid = 0;
  if (Platform::StatedUserExeLanguage(lcid)) return lcid;
  const FileVersionInfo info = ReadFileVersionInfo(DirectoryCombine(SystemDirectory(), L"user.exe"));
  // Element 13 is the Translation entry that ReadFileVersionInfo adds after the 13 fixed words.
  // Its low half is the language and its high half the code page, so 0x04B00409 gives 0x0409.
  return info[13] & 0xFFFF;
}

}  // namespace Tamlib
