// Windows Installer queries. On Linux the product table is a registry export
// (tests/data/registry/products.reg) holding the keys Windows Installer keeps;
// under Wine the real msi.dll answers for products that do not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tamlib/error.h"
#include "tamlib/guid.h"
#include "tamlib/installer.h"
#include "tamlib/process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;
using Tamlib::Guid;
using Tamlib::TextToGuid;

// The tests compare whole messages, so the context passed here must match the library's wording
// down to the commas and spaces. The numbers used below are Windows system codes: 1605 for an
// unknown product and 1608 for an unknown property.
std::wstring SystemText(uint32_t code, const std::wstring& context) {
  return Tamlib::FormatSystemError(static_cast<int32_t>(code), context);
}

TEST(PackedGuid, ReversesTheGroupsAndSwapsThePairs) {
  // The first three groups are reversed digit by digit, and the last sixteen digits are swapped
  // two by two. In the second pair 12345678 becomes 87654321, 9ABC becomes CBA9 and DEF0 becomes
  // 0FED, while 1234 becomes 2143 and 56789ABCDEF0 becomes 6587A9CBED0F.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"{90120000-0030-0000-0000-0000000FF1CE}", L"00002109030000000000000000F01FEC"},
      {L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", L"87654321CBA90FED21436587A9CBED0F"},
  };
  // Each pair is checked in both directions, so an error made alike in packing and unpacking still
  // shows against the literal text.
  for (const auto& [text, packed] : cases) {
    EXPECT_EQ(Tamlib::PackGuid(TextToGuid(text)), packed);
    Guid guid;
    ASSERT_TRUE(Tamlib::UnpackGuid(packed, guid));
    EXPECT_EQ(Tamlib::GuidToText(guid), text);
  }
  Guid guid;
  // Unpacking accepts lower-case digits and gives the same value as the upper-case form.
  EXPECT_TRUE(Tamlib::UnpackGuid(L"87654321cba90fed21436587a9cbed0f", guid));
  EXPECT_EQ(guid, TextToGuid(L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}"));
  // Four refusals: no digits, 31 digits, 32 characters ending in a G that is not hexadecimal, and
  // the braced form that belongs to TextToGuid.
  for (const wchar_t* bad : {L"", L"87654321CBA90FED21436587A9CBED0", L"87654321CBA90FED21436587A9CBED0G",
                             L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}"})
    EXPECT_FALSE(Tamlib::UnpackGuid(bad, guid)) << bad;
}

TEST(ProductProperties, StandardNamesMapToTheirRegistryValues) {
  struct Case {
    const wchar_t* property;
    // Tells which of the product's registry keys holds the value. The property name alone does
    // not, since ProductName and InstalledProductName are read from different keys.
    Tamlib::ProductPropertyKey key;
    const wchar_t* value;
  };
  const Case cases[] = {
      {L"ProductName", Tamlib::ProductPropertyKey::Products, L"ProductName"},
      {L"VersionString", Tamlib::ProductPropertyKey::InstallProperties, L"DisplayVersion"},
      {L"InstalledProductName", Tamlib::ProductPropertyKey::InstallProperties, L"DisplayName"},
      {L"AssignmentType", Tamlib::ProductPropertyKey::Products, L"Assignment"},
      {L"PackageName", Tamlib::ProductPropertyKey::SourceList, L"PackageName"},
  };
  for (const Case& c : cases) {
    // The lookup answers with a null pointer for a name it does not know, so the ASSERT must stop
    // the test before the fields are read.
    const Tamlib::ProductPropertyPlace* place = Tamlib::FindProductProperty(c.property);
    ASSERT_NE(place, nullptr) << c.property;
    EXPECT_EQ(place->key, c.key);
    // EXPECT_STREQ compares the characters. EXPECT_EQ on two wchar_t pointers would compare
    // addresses.
    EXPECT_STREQ(place->value_name, c.value);
  }
  EXPECT_EQ(Tamlib::FindProductProperty(L"versionstring"), nullptr);  // names are exact
  EXPECT_EQ(Tamlib::FindProductProperty(L"DisplayVersion"), nullptr);
}

// Codes nobody has installed, fresh for each run.
TEST(InstallerQueries, UnknownCodesAreNotInstalledAndHaveNoProperties) {
  const Guid unknown = TextToGuid(Tamlib::NewGuidText());
  const std::wstring text = Tamlib::GuidToText(unknown);
  EXPECT_FALSE(Tamlib::IsProductInstalled(unknown));
  EXPECT_TRUE(Tamlib::EnumRelatedProducts(unknown).empty());
  // The convenience getters report the property they ask for, so the version getter's message
  // names VersionString and not the registry value DisplayVersion.
  EXPECT_EQ(ErrorOf([&] { Tamlib::GetProductName(unknown); }),
            SystemText(1605, L"MsiGetProductInfo (" + text + L", ProductName)"));
  EXPECT_EQ(ErrorOf([&] { Tamlib::GetProductVersion(unknown); }),
            SystemText(1605, L"MsiGetProductInfo (" + text + L", VersionString)"));
}

#ifdef _WIN32

// A real product under Wine: installed by msiexec from a package wixl built
// (tests/data/registry/sample.wxs), asked for through msi.dll, removed again.
TEST(InstallerQueries, AnInstalledPackageIsSeenThroughMsiDll) {
  const std::wstring package = test_support::HostPath("BRANTLOW_BUILD", L"installer/sample.msi");
  // Without the package the test is skipped, not failed, and this happens before anything is
  // installed.
  if (GetFileAttributesW(package.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no package: wixl is missing";
  const std::wstring code = L"{7D1E5C3A-2B4F-4A6E-9C8D-0F1E2D3C4B5A}";
  const Guid product = TextToGuid(code);
  // The quotes keep a path with spaces in one argument, and /qn runs msiexec without any window
  // that would wait for a user. A nonzero exit code ends the test here, before the uninstaller
  // below exists.
  ASSERT_EQ(Tamlib::RunAndWait(L"msiexec /i \"" + package + L"\" /qn"), 0u);
  // The destructor removes the product however the test body is left, by a failed check or by an
  // exception. It must be declared after the installation succeeded, and its own exit code is
  // ignored.
  struct Uninstall {
    std::wstring code;
    ~Uninstall() { Tamlib::RunAndWait(L"msiexec /x " + code + L" /qn"); }
  } uninstall{code};

  EXPECT_TRUE(Tamlib::IsProductInstalled(product));
  // The argument is the package's upgrade code, not its product code. The answer must hold this
  // one product and nothing else.
  EXPECT_EQ(Tamlib::EnumRelatedProducts(TextToGuid(L"{E4D3C2B1-A098-4765-B432-10FEDCBA9876}")),
            std::vector<Guid>{product});
  EXPECT_EQ(Tamlib::GetProductName(product), L"Brantlow Query Sample");
  EXPECT_EQ(Tamlib::GetProductVersion(product), L"3.1.4");
  EXPECT_EQ(Tamlib::GetProductInfo(product, L"Publisher"), L"Brantlow Tests");
  // The product is found here, so the bad property name gives 1608, where an unknown product would
  // give 1605.
  EXPECT_EQ(ErrorOf([&] { Tamlib::GetProductInfo(product, L"Bogus"); }),
            SystemText(1608, L"MsiGetProductInfo (" + code + L", Bogus)"));
}

#else

const Guid kSample = TextToGuid(L"{6F3B1B9C-0D44-4F55-9F6A-1C2D3E4F5A6B}");
const Guid kEmptyVersion = TextToGuid(L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
const Guid kUpgrade = TextToGuid(L"{D5E6F7A8-B9C0-4D1E-8F2A-3B4C5D6E7F80}");
// Has product data only in the 32-bit tree of the export, so the queries must treat it as unknown.
const Guid kOnly32 = TextToGuid(L"{D0D0D0D0-1111-2222-3333-444455556666}");
// Listed under kUpgrade but without a product entry of its own, which makes it related yet not
// installed.
const Guid kUninstalled = TextToGuid(L"{C0C0C0C0-1111-2222-3333-444455556666}");

// A registry export of a machine with two installed products, an upgrade code
// and some debris, on a 64-bit machine (the product keys are read natively).
class ProductTableTest : public ::testing::Test {
 protected:
  // Each test gets its own copy of the export, so a test may overwrite registry.reg without
  // changing the data for the others.
  void SetUp() override {
    // Without the variable the path is relative, so the tests must then be started from the folder
    // that contains tests/data.
    const char* data = std::getenv("BRANTLOW_TEST_DATA");
    fs::copy_file(fs::path(data ? data : "tests/data") / "registry" / "products.reg", folder_ / "registry.reg");
    test_support::WriteText(folder_ / "machine.txt", "processor = x64\n");
    test_support::SetEnv("BRANTLOW_REGISTRY", (folder_ / "registry.reg").string());
    test_support::SetEnv("BRANTLOW_MACHINE", (folder_ / "machine.txt").string());
  }
  // The variables belong to the whole process and would otherwise still name this test's folder
  // when the next test runs. They are removed, not set back to an earlier value.
  void TearDown() override {
    test_support::UnsetEnv("BRANTLOW_REGISTRY");
    test_support::UnsetEnv("BRANTLOW_MACHINE");
  }
  test_support::ScratchDir folder_;
};

TEST_F(ProductTableTest, ProductsAndRelatedProducts) {
  // A subkey that is no packed code is skipped; the 32-bit tree is not msi's.
  EXPECT_EQ(Tamlib::EnumProducts(), (std::vector<Guid>{kSample, kEmptyVersion}));
  EXPECT_TRUE(Tamlib::IsProductInstalled(kSample));
  // The same code as kSample in lower case: the query works on the parsed value, so the case of
  // the text does not matter.
  EXPECT_TRUE(Tamlib::IsProductInstalled(TextToGuid(L"{6f3b1b9c-0d44-4f55-9f6a-1c2d3e4f5a6b}")));
  EXPECT_FALSE(Tamlib::IsProductInstalled(kOnly32));
  EXPECT_FALSE(Tamlib::IsProductInstalled(kUninstalled));

  // Every related product listed, installed or not, as msi.dll answers; a
  // stray value name is skipped.
  EXPECT_EQ(Tamlib::EnumRelatedProducts(kUpgrade),
            (std::vector<Guid>{kSample, TextToGuid(L"{C0C0C0C0-1111-2222-3333-444455556666}")}));
  // A product code is not an upgrade code. Asking with one gives an empty list, not an error.
  EXPECT_TRUE(Tamlib::EnumRelatedProducts(kSample).empty());
}

TEST_F(ProductTableTest, Properties) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"ProductName", L"Brantlow Sample Runtime"},
      {L"VersionString", L"2.5.1033"},
      {L"InstallLocation", L"C:\\Program Files\\Sample\\"},
      {L"Publisher", L"Brantlow Tests"},
      {L"InstallDate", L"20261223"},
      {L"LocalPackage", L"C:\\Windows\\Installer\\1a2b3c.msi"},
      {L"Version", L""},  // read from the product's key, which has none here, as msi.dll does
      {L"Language", L"1033"},
      {L"PackageCode", L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}"},  // unpacked
      {L"PackageName", L"sample.msi"},
      {L"HelpLink", L""},  // known but never recorded
  };
  for (const auto& [property, text] : cases) EXPECT_EQ(Tamlib::GetProductInfo(kSample, property), text) << property;
  EXPECT_EQ(Tamlib::GetProductName(kEmptyVersion), L"Brantlow Empty Version");
  // An installed product with an empty version answers with an empty string. Only an unknown
  // product or property is an error.
  EXPECT_EQ(Tamlib::GetProductVersion(kEmptyVersion), L"");

  const std::wstring sample = Tamlib::GuidToText(kSample);
  EXPECT_EQ(ErrorOf([&] { Tamlib::GetProductInfo(kSample, L"Bogus"); }),
            SystemText(1608, L"MsiGetProductInfo (" + sample + L", Bogus)"));
  // An empty property name counts as unknown, and the message keeps its place empty, which gives
  // the ", )" at the end.
  EXPECT_EQ(ErrorOf([&] { Tamlib::GetProductInfo(kSample, L""); }),
            SystemText(1608, L"MsiGetProductInfo (" + sample + L", )"));
  // ProductName is a valid property, so the failure comes from the product alone and carries 1605.
  EXPECT_EQ(ErrorOf([&] { Tamlib::GetProductName(kOnly32); }),
            SystemText(1605, L"MsiGetProductInfo (" + Tamlib::GuidToText(kOnly32) + L", ProductName)"));
}

TEST_F(ProductTableTest, EmptyOrMissingStoreHasNoProducts) {
  // This replaces the copy made in SetUp with a valid export that has a header and no keys. The
  // second half of the test then removes the variable, so that no export is named at all.
  test_support::WriteText(folder_ / "registry.reg", "Windows Registry Editor Version 5.00\r\n");
  EXPECT_TRUE(Tamlib::EnumProducts().empty());
  test_support::UnsetEnv("BRANTLOW_REGISTRY");
  EXPECT_TRUE(Tamlib::EnumProducts().empty());
  EXPECT_TRUE(Tamlib::EnumRelatedProducts(kUpgrade).empty());
}

#endif  // _WIN32

}  // namespace
