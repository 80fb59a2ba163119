// The product table's questions over one set of Windows Installer keys, so
// that both builds answer them on the same keys: "write" puts the keys into the
// Windows registry (the Windows build, run under Wine), "remove" takes them
// out again, and "answer FILE" writes one line per question with what the
// product queries said (the text, or the start of the error message: the
// result code).
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tamlib/command_line.h"
#include "tamlib/guid.h"
#include "tamlib/installer.h"
#include "tamlib/strings.h"

namespace {

// Products: full (every key), bare (no install properties, no source list),
// split (its Version only under the install properties), and one not installed.
const wchar_t* const kFull = L"{B17A0001-0000-4000-8000-00000000F011}";
const wchar_t* const kBare = L"{B17A0002-0000-4000-8000-00000000BA3E}";
const wchar_t* const kSplit = L"{B17A0003-0000-4000-8000-00000005B117}";
const wchar_t* const kGone = L"{B17A0004-0000-4000-8000-0000000060E0}";
// Besides naming the upgrade code key, this GUID in packed form serves as the PackageCode text of
// the full product.
const wchar_t* const kUpgrade = L"{B17A00F0-0000-4000-8000-0000000000F0}";

std::wstring Packed(const wchar_t* code) { return Tamlib::PackGuid(Tamlib::TextToGuid(code)); }

// Held as std::wstring so that the key paths below can be put together with +.
const std::wstring kProducts = Tamlib::kInstallerProductsKey;
const std::wstring kUserData = Tamlib::kInstallerUserDataProductsKey;

// One registry value. The type is the plain registry number (1 REG_SZ, 2 REG_EXPAND_SZ, 3
// REG_BINARY, 4 REG_DWORD), so the table compiles without windows.h.
struct Value {
  std::wstring key, name;
  uint32_t type;
  std::vector<unsigned char> data;
};

// Text as the registry stores it: UTF-16, low byte first, with the closing zero counted in. "AB"
// becomes 41 00 42 00 00 00, and an empty text is two zero bytes rather than no data.
std::vector<unsigned char> Text(const std::wstring& text) {
  std::vector<unsigned char> data;
  for (char16_t unit : Tamlib::ToUtf16(text + L'\0')) {
    data.push_back(static_cast<unsigned char>(unit));
    data.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return data;
}

// The four bytes of a REG_DWORD, lowest first whatever the host's byte order: 0x01020003 becomes
// 03 00 02 01.
std::vector<unsigned char> Number(uint32_t n) {
  return {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n >> 16),
          static_cast<unsigned char>(n >> 24)};
}

[[maybe_unused]] std::vector<Value> Fixture() {
  const std::wstring full = kProducts + L"\\" + Packed(kFull);
  const std::wstring full_properties = kUserData + L"\\" + Packed(kFull) + L"\\InstallProperties";
  const std::wstring split_properties = kUserData + L"\\" + Packed(kSplit) + L"\\InstallProperties";
  const std::wstring upgrade = std::wstring(Tamlib::kInstallerUpgradeCodesKey) + L"\\" + Packed(kUpgrade);
  // Some values are odd on purpose: VersionMajor has all bits set, Publisher is binary instead of
  // text, and the split product's DisplayVersion is empty. The upgrade key also names kGone, which
  // has no product key, so the related list is asked about a product that is not there.
  return {
      {full, L"ProductName", 1, Text(L"Full Product")},
      {full, L"Version", 4, Number(0x01020003)},
      {full, L"Language", 4, Number(1033)},
      {full, L"PackageCode", 1, Text(Packed(kUpgrade))},
      {full, L"Transforms", 2, Text(L"%TEMP%")},
      {full + L"\\SourceList", L"PackageName", 1, Text(L"full.msi")},
      {full_properties, L"DisplayVersion", 1, Text(L"1.2.3")},
      {full_properties, L"InstallLocation", 1, Text(L"C:\\Full\\")},
      {full_properties, L"VersionMajor", 4, Number(0xFFFFFFFF)},
      {full_properties, L"Publisher", 3, {'A', 0, 0, 0}},
      {kProducts + L"\\" + Packed(kBare), L"ProductName", 1, Text(L"Bare Product")},
      {kProducts + L"\\" + Packed(kSplit), L"ProductName", 1, Text(L"Split Product")},
      {split_properties, L"Version", 4, Number(0x01020003)},
      {split_properties, L"DisplayVersion", 1, Text(L"")},
      {upgrade, Packed(kFull), 1, Text(L"")},
      {upgrade, Packed(kGone), 1, Text(L"")},
  };
}

// Turns a question's outcome into text, so a failure is an answer like any other and the remaining
// questions still run. "= abc" is a result, a bare "=" an empty one, and "! 1605" an error.
std::wstring Answer(const std::function<std::wstring()>& question) {
  try {
    const std::wstring text = question();
    return text.empty() ? L"=" : L"= " + text;
  } catch (const std::exception& error) {
    const std::string message = error.what();
    // Keeps the message up to its first blank: "1605 some text" gives "1605". Without a blank,
    // find returns npos and the whole message stays.
    return L"! " + Tamlib::ToWide(message.substr(0, message.find(' ')));
  }
}

// The questions run in a fixed order and each gives one line, such as "full Language = 1033", so
// the answers of two builds can be compared line by line.
std::vector<std::wstring> Answers() {
  std::vector<std::wstring> lines;
  const auto info = [&](const wchar_t* label, const wchar_t* code, const wchar_t* property) {
    lines.push_back(std::wstring(label) + L" " + property + L" " +
                    Answer([&] { return Tamlib::GetProductInfo(Tamlib::TextToGuid(code), property); }));
  };
  for (const wchar_t* property : {L"ProductName", L"VersionString", L"InstallLocation", L"Version", L"Language",
                                  L"VersionMajor", L"Publisher", L"PackageName", L"PackageCode", L"Transforms",
                                  L"HelpLink", L"Bogus"})
    info(L"full", kFull, property);
  for (const wchar_t* property : {L"ProductName", L"VersionString", L"InstallLocation", L"PackageName", L"Bogus"})
    info(L"bare", kBare, property);
  for (const wchar_t* property : {L"Version", L"VersionString"}) info(L"split", kSplit, property);
  for (const wchar_t* property : {L"Bogus", L"VersionString", L"ProductName", L"PackageName"})
    info(L"gone", kGone, property);
  for (const wchar_t* code : {kFull, kBare, kGone})
    lines.push_back(std::wstring(L"installed ") + code + L" " +
                    Answer([&] { return Tamlib::IsProductInstalled(Tamlib::TextToGuid(code)) ? L"yes" : L"no"; }));
  // The products are joined with blanks in the order the query returns them, so a different order
  // counts as a different answer.
  lines.push_back(L"related " + Answer([] {
    std::wstring list;
    for (const Tamlib::Guid& product : Tamlib::EnumRelatedProducts(Tamlib::TextToGuid(kUpgrade)))
      list += (list.empty() ? L"" : L" ") + Tamlib::GuidToText(product);
    return list;
  }));
  return lines;
}

#ifdef _WIN32
int Write(bool remove) {
  HKEY software = nullptr;
  // KEY_WOW64_64KEY picks the 64-bit view, so a 32-bit build would reach the same keys.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &software) != 0) return 1;
  // Drops the first path part, because the open handle already stands for SOFTWARE: "SOFTWARE\A\B"
  // becomes "A\B".
  const auto below = [](const std::wstring& key) { return key.substr(key.find(L'\\') + 1); };
  LONG result = 0;
  if (remove) {
    // kGone has no keys of its own; its one value goes away with the upgrade key below. The delete
    // results are not looked at, so removing keys that are absent still exits with 0.
    for (const wchar_t* code : {kFull, kBare, kSplit}) {
      RegDeleteTreeW(software, below(kProducts + L"\\" + Packed(code)).c_str());
      RegDeleteTreeW(software, below(kUserData + L"\\" + Packed(code)).c_str());
    }
    RegDeleteTreeW(software, below(std::wstring(Tamlib::kInstallerUpgradeCodesKey) + L"\\" + Packed(kUpgrade)).c_str());
  }
  // When removing, the loop runs over an empty list and result stays 0.
  for (const Value& value : remove ? std::vector<Value>() : Fixture()) {
    HKEY key = nullptr;
    // Creates missing parent keys too and opens a key that exists, so the order of the fixture
    // does not matter and a second "write" overwrites the first.
    result = RegCreateKeyExW(software, below(value.key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                             nullptr, &key, nullptr);
    if (result != 0) break;
    result = RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                            static_cast<DWORD>(value.data.size()));
    // Closed before the result is checked, so a failed value does not leave the handle open.
    RegCloseKey(key);
    if (result != 0) break;
  }
  RegCloseKey(software);
  return result == 0 ? 0 : 1;
}
#else
int Write(bool) { return 1; }  // the Linux build reads an export of the keys
#endif

// Exit codes: 0 when done, 1 when the keys could not be written, 2 for arguments that fit no mode.
int Run() {
  const std::vector<std::wstring> arguments = Tamlib::ProgramArguments();
  if (arguments.size() == 1 && (arguments[0] == L"write" || arguments[0] == L"remove"))
    return Write(arguments[0] == L"remove");
  if (arguments.size() == 2 && arguments[0] == L"answer") {
    std::string text;
    for (const std::wstring& line : Answers()) text += Tamlib::ToUtf8(line) + "\n";
    // Binary mode keeps "\n" as one byte on Windows, so line ends do not differ between the
    // builds' answers.
    std::ofstream(std::string(Tamlib::ToUtf8(arguments[1])), std::ios::binary) << text;
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before Run, which reads its mode and file name through ProgramArguments.
  Tamlib::SetProgramArguments(argc, argv);
  return Run();
}

int wmain(int, wchar_t**) { return Run(); }
