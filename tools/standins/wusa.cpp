// A stand-in for wusa.exe (the Windows update standalone installer) on Linux,
// so that a chain with msu components runs and can be tested there. It applies
// nothing: it records the update package as installed in the registry store of
// BRANTLOW_REGISTRY, under
//
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing\Packages\<name>
//
// where <name> is the package's file name without its extension; the key holds
// "CurrentState" (REG_DWORD 0x70, installed, as Windows' servicing stack marks
// it) and "InstallLocation" (the package's full path), so an installed check
// can look for it.
//
//   wusa.exe PACKAGE [/quiet] [/norestart] [/warnrestart] [/promptrestart] [/forcerestart] [/log:FILE]
//
// Exit codes: 0; 2 when the package file does not exist; 87 when no package
// or more than one is given; 5 when the store cannot be written.
#include "standin.h"
#include "tamlib/files.h"

namespace {

constexpr const char* kProgram = "wusa.exe";
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kInstalledState = 0x70;

const std::wstring kPackagesKey =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\Packages\\";

bool IsAcceptedOption(const std::wstring& argument) {
  for (const char* name : {"quiet", "norestart", "warnrestart", "promptrestart", "forcerestart"})
    if (StandIn::OptionIs(argument, name)) return true;
  const std::string option = Tamlib::ToAnsi(argument.substr(1));
  return option.size() > 4 && strncasecmp(option.c_str(), "log:", 4) == 0;
}

uint32_t Run(const std::vector<std::wstring>& arguments) {
  std::wstring package;
  // A Linux path begins with "/" too: whatever is no known option is the package.
  for (const std::wstring& argument : arguments) {
    if (StandIn::IsOption(argument) && IsAcceptedOption(argument)) continue;
    if (package.empty()) {
      package = argument;
    } else {
      return kInvalidParameter;
    }
  }
  if (package.empty()) {
    StandIn::Say(kProgram, L"usage: wusa.exe package.msu [/quiet] [/norestart]");
    return kInvalidParameter;
  }
  if (!Tamlib::FileExists(package)) {
    StandIn::Say(kProgram, L"no such package: " + package);
    return kFileNotFound;
  }
  package = Tamlib::DirectoryCombine(Tamlib::CurrentDirectory(), package);
  std::wstring name = Tamlib::PathGetFileName(package);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  const std::wstring key = kPackagesKey + name;
  const uint32_t result = Tamlib::UpdateRegistryStore([&](Tamlib::RegistryStore& store) {
    store.SetValue(key, StandIn::DwordValue(L"CurrentState", kInstalledState));
    store.SetValue(key, StandIn::StringValue(L"InstallLocation", package));
    return true;
  });
  if (result != 0) {
    StandIn::Say(kProgram,
                 Tamlib::FormatSystemError(static_cast<int32_t>(result), L"the registry store (BRANTLOW_REGISTRY)"));
    return kAccessDenied;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return StandIn::Main(argc, argv, kProgram, kAccessDenied, Run); }
