// The Windows side of the folder rule (tamlib/folder_safety.h): the security
// descriptor check, and what the extraction's file creates share with it.
// Internal to tamlib/win32.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tamlib/folder_safety.h"

namespace Tamlib {

// The running user's TOKEN_USER record (empty when the token cannot be read).
std::vector<unsigned char> CurrentUser();

// Why a folder with this security descriptor is no place to create files in
// for `user`, or Unsafe::None.
Unsafe RiskOfSecurity(PSECURITY_DESCRIPTOR descriptor, PSID user);

// Whether the name resolves to a file of its own folder under its own name:
// a link does not, even where the system does not show it as a reparse point
// (Wine shows a Unix link to a file as the file itself).
bool ResolvesInPlace(const std::wstring& path);

}  // namespace Tamlib
