/*
 * Expands the variables of a text in three passes, each working on the result of the one before,
 * so a registry reference may itself be built from environment and # variables. The # pass and the
 * registry pass both edit a working copy from left to right and continue behind each inserted
 * value, which keeps a value that contains its own marker from looping. An unknown # name or a
 * malformed reference ends the whole expansion with an exception.
 */
#include "base/variables.h"

#include <vector>

#include "base/session.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/native_path.h"
#include "tamlib/process.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"

namespace Brantlow {

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Names are matched with case, so "#pid" throws. The text parameter serves only the error message.
std::wstring VariableValue(const std::wstring& name, const std::wstring& text) {
  if (name == L"CABPATH") {
    InstallerSession& session = Session();
    return Tamlib::NativeSeparators(session.cab_path.empty() ? session.GetTempDirectory() : session.cab_path);
  }
  if (name == L"APPPATH") return Tamlib::ModuleDirectory();
  if (name == L"SYSTEMPATH") return Tamlib::SystemDirectory();
  if (name == L"WINDOWSPATH") return Tamlib::WindowsDirectory();
  if (name == L"SYSTEMWINDOWSPATH") return Tamlib::SystemWindowsDirectory();
  if (name == L"TEMPPATH") return Tamlib::NativeSeparators(Tamlib::TemporaryDirectory());
  if (name == L"GUID") return Session().guid;
  if (name == L"PID") return std::to_wstring(Tamlib::CurrentProcessId());
  throw Tamlib::Error(L"Invalid variable #" + name + L" in '" + text + L"'");
}

std::wstring ExpandHashVariables(const std::wstring& text) {
  std::wstring out = text;
  size_t pos = 0;
  while ((pos = out.find(L'#', pos)) != std::wstring::npos) {
    // The name takes in every ASCII letter that follows: "#PID.log" reads PID, but "#PIDlog" asks
    // for an unknown variable and throws.
    size_t end = pos + 1;
    while (end < out.size() && IsAsciiLetter(out[end])) ++end;
    if (end == pos + 1) {  // a "#" that names nothing stays
      ++pos;
      continue;
    }
    std::wstring value = VariableValue(out.substr(pos + 1, end - pos - 1), text);
    out.replace(pos, end - pos, value);
    // With process id 4321, "x#PID.log" becomes "x4321.log" and the search resumes at index 5, the
    // dot.
    pos += value.size();
  }
  return out;
}

// One "@[root[:WOW option]\\key\\value[,default]]" reference; text is the
// whole text as this pass received it, quoted by the errors.
std::wstring ReadRegistryReference(const std::wstring& reference, const std::wstring& text) {
  auto parts = Tamlib::Split(reference, L",", 2);
  const std::wstring& path = parts[0];
  bool has_default = parts.size() == 2;

  auto pieces = Tamlib::Split(path, L"\\");
  // A reference needs at least a root and a key.
  if (pieces.size() < 2)
    throw Tamlib::Error(L"Invalid registry path '" + reference + L"' in '" + text + L"'");

  auto root_parts = Tamlib::Split(pieces[0], L":", 2);
  Tamlib::RootKey root = Tamlib::RootKeyFromName(root_parts[0]);
  uint32_t view = Tamlib::ViewDefault;
  // Registry views exist from Windows XP on; older systems ignore the option.
  if (root_parts.size() == 2 && Tamlib::GetOperatingSystem() > 74) {
    const std::wstring& option = root_parts[1];
    if (option == L"WOW64_64")
      view = Tamlib::View64;
    else if (option == L"WOW64_32")
      view = Tamlib::View32;
    else
      throw Tamlib::Error(L"Invalid WOW option '" + option + L"' in '" + text + L"'");
  }

  std::wstring key, value;
  // With two pieces the value name stays empty. With more, the last piece is always the value
  // name: "HKLM\SOFTWARE\App" reads the value App of the key SOFTWARE, not the key SOFTWARE\App.
  if (pieces.size() == 2) {
    key = pieces[1];
  } else {
    value = pieces.back();
    key = Tamlib::Join(std::vector<std::wstring>(pieces.begin() + 1, pieces.end() - 1), L"\\");
  }

  // The default covers absence only; a value that exists with an unsupported type still throws
  // below. The default is returned as written, after the earlier passes have expanded it.
  if (has_default && !Tamlib::KeyOrValueExists(root, key, value, view)) return parts[1];
  uint32_t type = Tamlib::GetValueType(root, key, value, view);
  switch (type) {
    case Tamlib::RegSz: return Tamlib::ReadStringValue(root, key, value, view);
    case Tamlib::RegDword: return std::to_wstring(Tamlib::ReadDwordNumber(root, key, value, view));
    case Tamlib::RegMultiSz: return Tamlib::Join(Tamlib::ReadMultiStringValue(root, key, value, view), L",");
    default:
      throw Tamlib::Error(L"Registry value '" + reference + L"' is of unsupported type " + std::to_wstring(type));
  }
}

std::wstring ExpandRegistryReferences(const std::wstring& text) {
  std::wstring out = text;
  size_t pos = 0;
  while ((pos = out.find(L"@[", pos)) != std::wstring::npos) {
    size_t close = out.find(L']', pos + 2);
    // An unclosed "@[" leaves the rest of the text unchanged. The first "]" ends a reference, so
    // neither its path nor its default can contain one.
    if (close == std::wstring::npos) break;
    if (close == pos + 2) {  // "@[]" is not a reference
      pos = close + 1;
      continue;
    }
    std::wstring value = ReadRegistryReference(out.substr(pos + 2, close - pos - 2), text);
    out.replace(pos, close + 1 - pos, value);
    pos += value.size();
  }
  return out;
}

}  // namespace

// The calls run from the inside out. The order matters: a registry value holding "%TEMP%" or
// "#PID" is inserted literally, since the passes for those are already over.
std::wstring ExpandVariables(const std::wstring& text) {
  // Each pass sees the previous pass's result once; nothing inserted is expanded again
  // by the same pass.
  return ExpandRegistryReferences(ExpandHashVariables(Tamlib::ExpandEnvironmentVariables(text)));
}

}  // namespace Brantlow
