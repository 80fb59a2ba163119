// A stand-in for Windows Installer's msiexec on Linux, so that a chain with msi
// components runs and can be tested there. It installs nothing: it reads the
// package's Property table and summary with msitools' msiinfo and records the
// product where Windows Installer keeps per-machine products (the registry
// store of BRANTLOW_REGISTRY, see tamlib/installer.h), or removes it again.
//
//   msiexec /I PACKAGE|{PRODUCT-CODE} [options] [NAME=VALUE ...]
//   msiexec /X PACKAGE|{PRODUCT-CODE} [options] [NAME=VALUE ...]
//
// Options /q..., /passive, /quiet, /norestart, /promptrestart, /forcerestart
// and /l... FILE are accepted and ignored. Exit codes are Windows Installer's:
// 0; 3010 when REBOOT=Force is given or the package's InstallExecuteSequence
// has an unconditioned ScheduleReboot (nothing is ever rebooted); 1605 for a
// product code that is not installed; 1619 when the package cannot be opened;
// 1620 when it names no product code; 1639 for an invalid command line; 1603
// when the store cannot be written.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>

#include "standin.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/installer.h"
#include "tamlib/native_path.h"
#include "tamlib/posix/msiinfo.h"

extern char** environ;

namespace {

constexpr const char* kProgram = "msiexec";
constexpr uint32_t kInstallFailure = 1603;
constexpr uint32_t kUnknownProduct = 1605;
constexpr uint32_t kPackageOpenFailed = 1619;
constexpr uint32_t kPackageInvalid = 1620;
constexpr uint32_t kInvalidCommandLine = 1639;
constexpr uint32_t kRebootRequired = 3010;

const std::wstring kMachine = L"HKEY_LOCAL_MACHINE\\";
const std::wstring kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string& line : Tamlib::Split(text, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

struct Package {
  std::map<std::wstring, std::wstring> properties;
  std::wstring package_code;  // the summary's revision number
  bool is_64_bit = false;     // the summary's platform is not Intel
  bool schedules_reboot = false;
};

// The package's Property table and summary, or false when it cannot be read.
bool ReadPackage(const std::string& path, Package& package) {
  std::string output;
  if (!Tamlib::RunMsiInfo({"export", path, "Property"}, output)) return false;
  const std::vector<std::string> lines = Lines(output);
  // Three header lines: column names, column types, the table's name and key.
  for (size_t i = 3; i < lines.size(); ++i) {
    const size_t tab = lines[i].find('\t');
    if (tab == std::string::npos) continue;
    std::string value = lines[i].substr(tab + 1);
    // The export's escapes for line breaks and tabs inside a value.
    for (char& c : value) c = c == '\x11' ? '\r' : c == '\x19' ? '\n' : c == '\x15' ? '\t' : c;
    package.properties[Tamlib::ToWide(lines[i].substr(0, tab), Tamlib::CodePage::Utf8)] =
        Tamlib::ToWide(value, Tamlib::CodePage::Utf8);
  }
  // An unconditioned ScheduleReboot action asks for a reboot at the end.
  if (!Tamlib::RunMsiInfo({"export", path, "InstallExecuteSequence"}, output)) return false;
  for (const std::string& line : Lines(output))
    if (line.rfind("ScheduleReboot\t\t", 0) == 0) package.schedules_reboot = true;
  if (!Tamlib::RunMsiInfo({"suminfo", path}, output)) return false;
  for (const std::string& line : Lines(output)) {
    if (line.rfind("Revision number (UUID): ", 0) == 0) package.package_code = Tamlib::ToWide(line.substr(24));
    if (line.rfind("Template: ", 0) == 0) package.is_64_bit = line.rfind("Template: Intel;", 0) != 0;
  }
  return true;
}

std::wstring Property(const Package& package, const wchar_t* name) {
  auto found = package.properties.find(name);
  return found == package.properties.end() ? std::wstring() : found->second;
}

// ProductVersion "major.minor.build" as Windows Installer packs it into a number.
uint32_t PackedVersion(const std::wstring& version, uint32_t& major, uint32_t& minor) {
  uint32_t parts[3] = {0, 0, 0};
  size_t at = 0;
  for (uint32_t& part : parts) {
    size_t used = 0;
    try {
      part = static_cast<uint32_t>(std::stoul(version.substr(at), &used));
    } catch (const std::exception&) {
      break;
    }
    at += used;
    if (at >= version.size() || version[at] != L'.') break;
    ++at;
  }
  major = parts[0] & 0xFF;
  minor = parts[1] & 0xFF;
  return major << 24 | minor << 16 | (parts[2] & 0xFFFF);
}

std::wstring Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  wchar_t text[16];
  std::wcsftime(text, 16, L"%Y%m%d", &local);
  return text;
}

bool Set(Tamlib::RegistryStore& store, const std::wstring& key, Tamlib::RegistryValue value) {
  return store.SetValue(kMachine + key, std::move(value));
}

// Everything Windows Installer records for a per-machine product, in one change.
uint32_t RecordProduct(const Package& package, const Tamlib::Guid& product, const std::wstring& package_path) {
  const std::wstring code = Tamlib::GuidToText(product);
  const std::wstring packed = Tamlib::PackGuid(product);
  const std::wstring name = Property(package, L"ProductName");
  const std::wstring version = Property(package, L"ProductVersion");
  const std::wstring publisher = Property(package, L"Manufacturer");
  const std::wstring upgrade = Property(package, L"UpgradeCode");
  uint32_t major = 0, minor = 0;
  const uint32_t number = PackedVersion(version, major, minor);
  uint32_t language = 0;
  try {
    language = static_cast<uint32_t>(std::stoul(Property(package, L"ProductLanguage")));
  } catch (const std::exception&) {
  }
  return Tamlib::UpdateRegistryStore([&](Tamlib::RegistryStore& store) {
    using StandIn::DwordValue;
    using StandIn::StringValue;
    const std::wstring products = std::wstring(Tamlib::kInstallerProductsKey) + L"\\" + packed;
    Set(store, products, StringValue(L"ProductName", name));
    if (Tamlib::IsGuidText(package.package_code))
      Set(store, products, StringValue(L"PackageCode", Tamlib::PackGuid(Tamlib::TextToGuid(package.package_code))));
    Set(store, products, DwordValue(L"Language", language));
    Set(store, products, DwordValue(L"Version", number));
    Set(store, products, DwordValue(L"Assignment", 1));
    Set(store, products + L"\\SourceList", StringValue(L"PackageName", Tamlib::PathGetFileName(package_path)));

    const std::wstring properties =
        std::wstring(Tamlib::kInstallerUserDataProductsKey) + L"\\" + packed + L"\\InstallProperties";
    Set(store, properties, StringValue(L"DisplayName", name));
    Set(store, properties, StringValue(L"DisplayVersion", version));
    Set(store, properties, StringValue(L"Publisher", publisher));
    Set(store, properties, DwordValue(L"Version", number));
    Set(store, properties, DwordValue(L"VersionMajor", major));
    Set(store, properties, DwordValue(L"VersionMinor", minor));
    Set(store, properties, StringValue(L"InstallDate", Today()));
    Set(store, properties, StringValue(L"InstallSource", Tamlib::PathGetDirectory(package_path)));
    Set(store, properties, StringValue(L"UninstallString", L"MsiExec.exe /X" + code));

    if (Tamlib::IsGuidText(upgrade))
      for (const wchar_t* place : {Tamlib::kInstallerClassesUpgradeCodesKey, Tamlib::kInstallerUpgradeCodesKey})
        Set(store, std::wstring(place) + L"\\" + Tamlib::PackGuid(Tamlib::TextToGuid(upgrade)), StringValue(packed, L""));

    // Add or remove programs; a 32-bit package writes to the 32-bit view.
    const std::wstring uninstall = Tamlib::StorePath(Tamlib::RootKey::LocalMachine, kUninstallKey + code,
                                                     package.is_64_bit ? Tamlib::View64 : Tamlib::View32);
    store.SetValue(uninstall, StringValue(L"DisplayName", name));
    store.SetValue(uninstall, StringValue(L"DisplayVersion", version));
    store.SetValue(uninstall, StringValue(L"Publisher", publisher));
    store.SetValue(uninstall, StringValue(L"UninstallString", L"MsiExec.exe /X" + code));
    store.SetValue(uninstall, DwordValue(L"WindowsInstaller", 1));
    return true;
  });
}

bool IsRecorded(const Tamlib::Guid& product) {
  Tamlib::StorePtr store;
  if (Tamlib::ReadRegistryStore(store) != 0) return false;
  return store->KeyExists(kMachine + Tamlib::kInstallerProductsKey + L"\\" + Tamlib::PackGuid(product));
}

uint32_t RemoveProduct(const Tamlib::Guid& product) {
  const std::wstring packed = Tamlib::PackGuid(product);
  const std::wstring code = Tamlib::GuidToText(product);
  return Tamlib::UpdateRegistryStore([&](Tamlib::RegistryStore& store) {
    store.DeleteKey(kMachine + Tamlib::kInstallerProductsKey + L"\\" + packed);
    store.DeleteKey(kMachine + Tamlib::kInstallerUserDataProductsKey + L"\\" + packed);
    for (const wchar_t* place : {Tamlib::kInstallerClassesUpgradeCodesKey, Tamlib::kInstallerUpgradeCodesKey}) {
      const std::wstring upgrade_codes = kMachine + place;
      for (const std::wstring& upgrade : store.SubkeyNames(upgrade_codes)) {
        const std::wstring key = upgrade_codes + L"\\" + upgrade;
        if (store.DeleteValue(key, packed) && store.ValueNames(key).empty()) store.DeleteKey(key);
      }
    }
    for (uint32_t view : {Tamlib::View32, Tamlib::View64})
      store.DeleteKey(Tamlib::StorePath(Tamlib::RootKey::LocalMachine, kUninstallKey + code, view));
    return true;
  });
}

struct Request {
  enum { None, Install, Remove } action = None;
  std::wstring target;  // package path or product code
  bool force_reboot = false;
};

// The command line as msiexec takes it; false when it is not one.
bool ParseRequest(const std::vector<std::wstring>& arguments, Request& request) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    const bool install = StandIn::OptionIs(argument, "i") || StandIn::OptionIs(argument, "package");
    const bool remove = StandIn::OptionIs(argument, "x") || StandIn::OptionIs(argument, "uninstall");
    if (install || remove) {
      if (request.action != Request::None || i + 1 >= arguments.size()) return false;
      request.action = install ? Request::Install : Request::Remove;
      request.target = arguments[++i];
    } else if (StandIn::IsOption(argument)) {
      const std::string option = Tamlib::ToAnsi(argument.substr(1));
      const char first = static_cast<char>(std::tolower(option.empty() ? 0 : option[0]));
      if (first == 'l') {  // a log file follows
        if (++i >= arguments.size()) return false;
      } else if (first != 'q' && strcasecmp(option.c_str(), "passive") != 0 &&
                 strcasecmp(option.c_str(), "norestart") != 0 && strcasecmp(option.c_str(), "promptrestart") != 0 &&
                 strcasecmp(option.c_str(), "forcerestart") != 0) {
        return false;
      }
    } else if (argument.find(L'=') != std::wstring::npos && argument.find(L'=') > 0) {
      const std::wstring name = argument.substr(0, argument.find(L'='));
      const std::wstring value = argument.substr(argument.find(L'=') + 1);
      // REBOOT takes its first letter: F(orce), S(uppress), R(eallySuppress).
      if (name == L"REBOOT") request.force_reboot = !value.empty() && std::towupper(value[0]) == L'F';
    } else {
      return false;
    }
  }
  return request.action != Request::None;
}

uint32_t Run(const std::vector<std::wstring>& arguments) {
  Request request;
  if (!ParseRequest(arguments, request)) {
    StandIn::Say(kProgram, L"usage: msiexec /I|/X package-or-product-code [options] [NAME=VALUE ...]");
    return kInvalidCommandLine;
  }
  Tamlib::Guid product;
  Package package;
  std::wstring package_path;
  if (Tamlib::IsGuidText(request.target)) {
    product = Tamlib::TextToGuid(request.target);
    // Reinstalling a product code needs the product; removing one too.
    if (!IsRecorded(product)) return kUnknownProduct;
    if (request.action == Request::Install) return request.force_reboot ? kRebootRequired : 0;
  } else {
    package_path = Tamlib::DirectoryCombine(Tamlib::CurrentDirectory(), request.target);
    if (!ReadPackage(Tamlib::NativePath(package_path), package)) {
      StandIn::Say(kProgram, L"cannot open the package " + package_path + L" (msiinfo of msitools reads it)");
      return kPackageOpenFailed;
    }
    const std::wstring code = Property(package, L"ProductCode");
    if (!Tamlib::IsGuidText(code)) {
      StandIn::Say(kProgram, L"the package " + package_path + L" names no ProductCode");
      return kPackageInvalid;
    }
    product = Tamlib::TextToGuid(code);
  }
  uint32_t result;
  if (request.action == Request::Install) {
    result = RecordProduct(package, product, package_path);
  } else {
    if (!IsRecorded(product)) return kUnknownProduct;
    result = RemoveProduct(product);
  }
  if (result != 0) {
    StandIn::Say(kProgram,
                 Tamlib::FormatSystemError(static_cast<int32_t>(result), L"the registry store (BRANTLOW_REGISTRY)"));
    return kInstallFailure;
  }
  return request.force_reboot || package.schedules_reboot ? kRebootRequired : 0;
}

}  // namespace

int main(int argc, char** argv) { return StandIn::Main(argc, argv, kProgram, kInstallFailure, Run); }
