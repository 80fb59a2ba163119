// The folder rule on Windows. Every level of a path is refused when it is a
// reparse point. Owner and access list are asked of the folder the program
// creates files in only, not of its ancestors: Wine makes up a descriptor
// from the Unix mode, in which a sticky 1777 folder (/tmp) shows as writable
// by Everyone and a folder of another Unix user (root's /, for a plain user)
// as owned by ANONYMOUS LOGON, so asking every level would refuse everything.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include "tamlib/win32/folder_security.h"

namespace Tamlib {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The full path, and where its first level below the root starts ("C:\",
// "\\server\share\").
bool FullPath(const std::wstring& path, std::wstring& full, size_t& first, uint32_t& error) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    error = GetLastError();
    return false;
  }
  full.assign(size, L'\0');
  size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  full.resize(size);
  for (wchar_t& c : full)
    if (c == L'/') c = L'\\';
  first = 3;
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
    size_t share = full.find(L'\\', 2);
    share = share == std::wstring::npos ? full.size() : full.find(L'\\', share + 1);
    first = share == std::wstring::npos ? full.size() : share + 1;
  }
  return true;
}

// The running user, the system account, the administrators and the
// installer service: those a setup trusts with its files.
bool Trusted(PSID sid, PSID user) {
  if (user && EqualSid(sid, user)) return true;
  if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) return true;
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return false;
  const bool installer =
      CompareStringOrdinal(text, -1, L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", -1, TRUE) ==
      CSTR_EQUAL;
  LocalFree(text);
  return installer;
}

// Rights that let the holder remove, rename or replace entries someone else
// made, or take the folder over. Adding files and folders alone is Windows'
// form of the sticky bit (C:\Windows\Temp grants Users just that).
bool ChangesOthersEntries(ACCESS_MASK mask) {
  if (mask & (GENERIC_ALL | GENERIC_WRITE)) return true;
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  MapGenericMask(&mask, &mapping);
  return (mask & (FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER)) != 0;
}

// The process's user, read once: the token's user does not change, and
// extraction asks for it at every file.
PSID ProcessUser() {
  static const std::vector<unsigned char> user = CurrentUser();
  return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

// The folder's own owner and access list, asked through a handle of the
// folder itself (never what a reparse point leads to).
bool FolderRisk(const std::wstring& folder, Unsafe& risk, uint32_t& error) {
  HANDLE handle = CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, nullptr, nullptr, &descriptor);
  CloseHandle(handle);
  if (result != ERROR_SUCCESS) {
    error = result;
    return false;
  }
  const PSID user = ProcessUser();
  risk = user ? RiskOfSecurity(descriptor, user) : Unsafe::ForeignOwner;
  LocalFree(descriptor);
  return true;
}

// The path the system resolves an open handle to (links followed, short
// names long), in one form for every handle.
std::wstring FinalPath(const std::wstring& path, bool folder) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring final(MAX_PATH, L'\0');
  DWORD size = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
  if (size >= final.size()) {
    final.assign(size + 1, L'\0');
    size = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  CloseHandle(handle);
  final.resize(size < final.size() ? size : 0);
  return final;
}

}  // namespace

std::vector<unsigned char> CurrentUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size ? size : 1);
  const bool got = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!got) {
    SetLastError(error);
    return {};
  }
  return buffer;
}

Unsafe RiskOfSecurity(PSECURITY_DESCRIPTOR descriptor, PSID user) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner || !Trusted(owner, user))
    return Unsafe::ForeignOwner;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl)
    return Unsafe::OthersCanWrite;  // no access list lets everyone do everything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return Unsafe::OthersCanWrite;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    // Denials only take rights away; an inherit-only entry is for what is made inside.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) continue;
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    // Both types lay out the mask and the SID alike.
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = &allowed->SidStart;
    // CREATOR OWNER and CREATOR GROUP stand for someone only in what inherits them.
    if (IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorGroupSid)) continue;
    if (ChangesOthersEntries(allowed->Mask) && !Trusted(sid, user)) return Unsafe::OthersCanWrite;
  }
  return Unsafe::None;
}

bool ResolvesInPlace(const std::wstring& path) {
  size_t split = path.find_last_of(L"\\/");
  if (split == std::wstring::npos) return true;
  std::wstring folder = FinalPath(path.substr(0, split + 1), true), file = FinalPath(path, false);
  if (folder.empty() || file.empty()) return false;
  if (!IsSeparator(folder.back())) folder += L'\\';
  return CompareStringOrdinal(file.c_str(), -1, (folder + path.substr(split + 1)).c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool CheckFolder(const std::wstring& folder, bool create, SafetyProblem& problem, uint32_t& error,
                 const std::function<void(const std::wstring&)>& created) {
  problem = {};
  error = 0;
  std::wstring full, level;
  size_t start = 0;
  if (!FullPath(folder, full, start, error)) return false;
  while (start < full.size()) {
    size_t end = full.find(L'\\', start);
    if (end == std::wstring::npos) end = full.size();
    if (end == start) {  // a doubled separator
      start = end + 1;
      continue;
    }
    level = full.substr(0, end);
    start = end + 1;
    DWORD attributes = GetFileAttributesW(level.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD missing = GetLastError();
      if ((missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) || !create) {
        error = missing == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : missing;
        return false;
      }
      if (CreateDirectoryW(level.c_str(), nullptr)) {
        if (created) created(level);
      } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        error = GetLastError();
        return false;
      }
      attributes = GetFileAttributesW(level.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return false;
      }
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      problem = {Unsafe::Link, level};
      return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error = ERROR_PATH_NOT_FOUND;
      return false;
    }
  }
  if (level.empty()) level = full;  // a root
  Unsafe risk = Unsafe::None;
  if (!FolderRisk(level, risk, error)) return false;
  if (risk == Unsafe::None) return true;
  problem = {risk, level};
  return false;
}

bool IsTrustedFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return false;
  const size_t split = path.find_last_of(L"\\/");
  SafetyProblem problem;
  uint32_t error = 0;
  if (!CheckFolder(split == std::wstring::npos ? L"." : path.substr(0, split + 1), false, problem, error)) return false;
  if (!ResolvesInPlace(path)) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const bool trusted = owner && ProcessUser() && Trusted(owner, ProcessUser());
  LocalFree(descriptor);
  return trusted;
}

}  // namespace Tamlib
