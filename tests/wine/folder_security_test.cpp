// The Windows folder rule on security descriptors made in memory: who owns the
// folder, and which rights the access list gives to whom.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <string>

#include "tamlib/win32/folder_security.h"

namespace {

using Tamlib::Unsafe;

// Hands RiskOfSecurity descriptors built in memory and checks its verdict for one fixed user, so
// neither a real folder nor a particular account is needed. RiskOf turns a line of SDDL into a
// descriptor, asks for the verdict and frees what it allocated. The table varies the owner and the
// access entries one at a time around a harmless base. A descriptor whose access list is present
// but null is put together separately.
constexpr const wchar_t* kUser = L"S-1-5-21-1-2-3-1001";

Unsafe RiskOf(const std::wstring& sddl) {
  PSID user = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSidToSidW(kUser, &user));
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      << GetLastError();
  // A text that cannot be converted has already failed the expectation above; the fallback just
  // avoids passing a null descriptor on.
  const Unsafe risk = descriptor ? Tamlib::RiskOfSecurity(descriptor, user) : Unsafe::None;
  // Both conversions allocate with LocalAlloc, so the caller must free them. The verdict is a
  // plain value and outlasts them.
  LocalFree(descriptor);
  LocalFree(user);
  return risk;
}

TEST(FolderSecurity, OwnerAndRightsOfOthers) {
  const std::wstring me = kUser;
  // Full access for the user, SYSTEM and the administrators. Appended to most cases, it must not
  // raise the risk, so the verdict comes from the owner or the entry in front.
  const std::wstring mine = L"(A;OICI;FA;;;" + me + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  struct Case {
    const char* name;
    // WD means two things here: as the last field of an entry it is Everyone, as the rights field
    // it is the right to change the access list.
    std::wstring sddl;
    Unsafe expected;
  };
  // The right 0x40, deleting children, is enough for OthersCanWrite. It is contained in 0x1301ff
  // but not in 0x1200a9 or in the 0x100026 of the temp folder.
  const Case cases[] = {
      // C:\Windows\Temp: Users may add files and folders, and own what they add.
      {"temp folder", L"O:SYD:P(A;OICIIO;GA;;;CO)(A;CI;0x100026;;;BU)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
       Unsafe::None},
      {"own user full", L"O:" + me + L"D:P" + mine, Unsafe::None},
      {"administrators own it", L"O:BAD:P" + mine, Unsafe::None},
      {"installer service owns it",
       L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:P" + mine, Unsafe::None},
      {"inherit-only entry ignored", L"O:" + me + L"D:P(A;OICIIO;GA;;;BU)" + mine, Unsafe::None},
      {"creator owner holds nothing here", L"O:" + me + L"D:P(A;OICI;GA;;;CO)" + mine, Unsafe::None},
      {"denial ignored", L"O:" + me + L"D:P(D;;FA;;;WD)" + mine, Unsafe::None},
      {"Wine's mode 755", L"O:" + me + L"D:P(A;;0x1200a9;;;WD)" + mine, Unsafe::None},
      {"Wine's mode 777", L"O:" + me + L"D:P(A;;0x1301ff;;;WD)" + mine, Unsafe::OthersCanWrite},
      {"Users delete children", L"O:" + me + L"D:P(A;;0x40;;;BU)" + mine, Unsafe::OthersCanWrite},
      {"Everyone generic all", L"O:" + me + L"D:P(A;;GA;;;WD)" + mine, Unsafe::OthersCanWrite},
      {"Everyone generic write", L"O:" + me + L"D:P(A;;GW;;;WD)" + mine, Unsafe::OthersCanWrite},
      {"Users delete", L"O:" + me + L"D:P(A;;SD;;;BU)" + mine, Unsafe::OthersCanWrite},
      {"Users change the access list", L"O:" + me + L"D:P(A;;WD;;;BU)" + mine, Unsafe::OthersCanWrite},
      {"Users take ownership", L"O:" + me + L"D:P(A;;WO;;;BU)" + mine, Unsafe::OthersCanWrite},
      {"no access list", L"O:" + me, Unsafe::OthersCanWrite},
      {"Users own it", L"O:BUD:P" + mine, Unsafe::ForeignOwner},
      {"anonymous owner (Wine: another Unix user)", L"O:AND:P" + mine, Unsafe::ForeignOwner},
      {"another user owns it", L"O:S-1-5-21-1-2-3-1002D:P" + mine, Unsafe::ForeignOwner},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, RiskOf(c.sddl)) << c.name;
}

// Made by hand: Wine reads "D:NO_ACCESS_CONTROL" as an empty list.
TEST(FolderSecurity, NullAccessListLetsEveryoneIn) {
  PSID user = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(kUser, &user));
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  // The descriptor keeps a pointer to the SID, not a copy, so user may be freed only after the
  // check.
  ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, user, FALSE));
  // TRUE marks the list as present and nullptr leaves it null, which grants everyone full access;
  // an empty list would grant nothing.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
  EXPECT_EQ(Unsafe::OthersCanWrite, Tamlib::RiskOfSecurity(&descriptor, user));
  LocalFree(user);
}

}  // namespace
