// Administrator rights on Windows: membership of the built-in Administrators
// group in the process token, and, under User Account Control, in the linked
// (unfiltered) token of a limited process.
#include <windows.h>

#include "tamlib/elevation.h"
#include "tamlib/error.h"
#include "tamlib/process.h"
#include "tamlib/sysinfo.h"

namespace Tamlib {
namespace {

// Owns one token handle and closes it on scope exit, including when a later call throws. Put()
// hands out the slot without closing what it holds, so fill a Token only while it is empty.
// Copying is deleted because two owners would close the same handle twice.
class Token {
 public:
  Token() = default;
  ~Token() {
    if (handle_) CloseHandle(handle_);
  }
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;
  HANDLE* Put() { return &handle_; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

class AdministratorsSid {
 public:
  AdministratorsSid() {
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    // The count 2 makes only the first two sub-authorities count, giving S-1-5-32-544; the six
    // zeros are ignored.
    if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                  0, 0, 0, &sid_))
      throw LastSystemError(L"AllocateAndInitializeSid");
  }
  ~AdministratorsSid() { FreeSid(sid_); }
  AdministratorsSid(const AdministratorsSid&) = delete;
  AdministratorsSid& operator=(const AdministratorsSid&) = delete;
  PSID Get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

// A null token means the calling thread's effective identity; any other must be an impersonation
// token. Only an enabled group counts, so one marked deny-only, as in a UAC-filtered token, gives
// false.
bool IsMember(HANDLE token, PSID sid) {
  BOOL member = FALSE;
  if (!CheckTokenMembership(token, sid, &member)) throw LastSystemError(L"CheckTokenMembership");
  return member != FALSE;
}

using CreateWellKnownSidFunction = BOOL(WINAPI*)(WELL_KNOWN_SID_TYPE, PSID, PSID, DWORD*);

}  // namespace

bool IsRunAsAdmin() {
  AdministratorsSid administrators;
  return IsMember(nullptr, administrators.Get());
}

// Unlike IsRunAsAdmin, this also answers true for an administrator whose process runs unelevated,
// because it then tests the linked token.
bool IsUserInAdminGroup() {
  Token process_token;
  // TOKEN_QUERY serves the GetTokenInformation calls, TOKEN_DUPLICATE the DuplicateToken fallback.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, process_token.Put()))
    throw LastSystemError(L"OpenProcessToken");

  // Fails with the context "GetVersionEx".
  const bool vista_or_later = GetOsVersionInfo().major >= 6;

  Token check_token;
  if (vista_or_later) {
    // Elevation types exist from version 6.0 on; asking an older system would fail and throw.
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    if (!GetTokenInformation(process_token.Get(), TokenElevationType, &type, sizeof type, &size))
      throw LastSystemError(L"GetTokenInformation");
    if (type == TokenElevationTypeLimited) {
      TOKEN_LINKED_TOKEN linked{};
      if (!GetTokenInformation(process_token.Get(), TokenLinkedToken, &linked, sizeof linked, &size))
        throw LastSystemError(L"GetTokenInformation");
      *check_token.Put() = linked.LinkedToken;
    }
  }
  // Still empty when the process is not limited or the system predates UAC. The process token is a
  // primary token, which CheckTokenMembership rejects, so an impersonation copy is tested;
  // identification level is enough for that.
  if (!check_token.Get() && !DuplicateToken(process_token.Get(), SecurityIdentification, check_token.Put()))
    throw LastSystemError(L"DuplicateToken");

  // CreateWellKnownSid came with Windows XP; before it the same SID is built by hand.
  auto create_well_known_sid = reinterpret_cast<CreateWellKnownSidFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"Advapi32"), "CreateWellKnownSid")));
  if (!create_well_known_sid) {
    AdministratorsSid administrators;
    return IsMember(check_token.Get(), administrators.Get());
  }
  BYTE sid[SECURITY_MAX_SID_SIZE];
  // Passed in as the buffer's capacity, overwritten with the SID's length.
  DWORD sid_size = sizeof sid;
  if (!create_well_known_sid(WinBuiltinAdministratorsSid, nullptr, sid, &sid_size))
    throw LastSystemError(L"CreateWellKnownSid");
  return IsMember(check_token.Get(), sid);
}

}  // namespace Tamlib
