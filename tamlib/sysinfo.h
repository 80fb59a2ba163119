// What the running system is: operating system code, processor, locale.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace Tamlib {

// The numeric order is the order of the document's OS filters.
enum OperatingSystem : int32_t {
  winNone = 0,
  win95 = 5, win95osr2 = 10, win98 = 15, win98se = 20, winME = 25,
  winNT4 = 30, winNT4sp6 = 35, winNT4sp6a = 40,
  win2000 = 45, win2000sp1 = 50, win2000sp2 = 55, win2000sp3 = 60, win2000sp4 = 65,
  winXP = 75, winXPsp1 = 80, winXPsp2 = 82, winXPsp3 = 84,
  winServer2003 = 90, winServer2003R2 = 91, winServer2003sp1 = 92, winServer2003R2sp1 = 93,
  winServer2003sp2 = 94, winServer2003R2sp2 = 95,
  winVista = 100, winVistaSp1 = 102, winVistaSp2 = 103,
  winServer2008 = 110, winServer2008R2 = 111,
  win7 = 120,
};

enum ProcessorArchitecture : int32_t {
  ProcessorX86 = 0, ProcessorMips = 1, ProcessorAlpha = 2, ProcessorPpc = 3, ProcessorShx = 4,
  ProcessorArm = 5, ProcessorIa64 = 6, ProcessorAlpha64 = 7, ProcessorMsil = 8, ProcessorX64 = 9,
  ProcessorIa32OnWin64 = 10,
};

enum LcidType : int32_t { LcidUserExe = 0, LcidSystem = 1, LcidUser = 2 };

// What the platform reports about its version (GetVersionExW's extended record).
struct OsVersionInfo {
  bool nt = true;  // false: Windows 9x
  uint32_t major = 0, minor = 0, build = 0;
  uint32_t sp_major = 0, sp_minor = 0;
  std::wstring csd;  // service-pack text
  uint32_t product_type = 1;  // 1 workstation
  bool server_r2 = false;     // GetSystemMetrics(SM_SERVERR2)
};

OsVersionInfo GetOsVersionInfo();
// The decision table of GetOperatingSystem over a version record; the hotfix
// test (NT 4 SP6a's Q246009 key) is asked only for NT 4 with Service Pack 6.
// Throws "Unsupported operating system, , version=..." for other versions.
OperatingSystem DecideOperatingSystem(const OsVersionInfo& info, const std::function<bool()>& nt4_hotfix_installed);
OperatingSystem GetOperatingSystem();
std::wstring GetOperatingSystemName(int32_t code);
std::wstring GetOperatingSystemBuildText();
ProcessorArchitecture GetProcessorArchitecture();
ProcessorArchitecture ParseProcessorArchitecture(const std::wstring& name);
std::wstring GetProcessorArchitectureName(int32_t value);
LcidType ParseLcidType(const std::wstring& text);
uint32_t GetLcid(LcidType type);

// The names of the top-level windows' classes that a window search finds
// (FindWindowW by class).
bool TopLevelWindowExists(const std::wstring& class_name);

}  // namespace Tamlib
