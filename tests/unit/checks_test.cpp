// Installed checks loaded from their elements and evaluated against the real
// registry store, real files with version resources and real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "checks/check_operator.h"
#include "checks/directory_check.h"
#include "checks/file_check.h"
#include "checks/installed_check.h"
#include "checks/product_check.h"
#include "checks/registry_check.h"
#include "checks_env.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/installer.h"
#include "tamlib/process.h"

using namespace Brantlow;
using checks_test::SetEnv;
using checks_test::TestWorld;
using checks_test::Xml;
using Tamlib::RootKey;

namespace {

// The paths, registry names and log lines here are wide, while the XML source, the outcomes and
// the test messages are narrow, so texts pass through this on their way between the two.
std::string Utf8(const std::wstring& text) { return Tamlib::ToUtf8(text); }

// Turns the null result for an element that is no check into an exception, so callers can use the
// pointer at once. The document is gone when this returns, so a loaded check must hold what it
// needs by itself.
InstalledCheckPtr LoadCheck(const std::string& xml) {
  Xml doc(xml);
  InstalledCheckPtr check = LoadInstalledCheckElement(doc.Root());
  if (!check) throw std::runtime_error("not a check element");
  return check;
}

// "true", "false" or "error: " + message, so a table row states any outcome.
std::string Outcome(const std::function<bool()>& evaluate) {
  // Catches what derives from std::exception, so a failing row is compared like the others instead
  // of ending the test before the remaining rows have run.
  try {
    return evaluate() ? "true" : "false";
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

// Loads inside the lambda, so an error while loading and an error while evaluating both come out
// as "error: ...". The log then holds the lines of both steps; tests that compare exact log lines
// load separately and empty the log in between.
std::string Evaluate(const std::string& xml) {
  return Outcome([&] { return LoadCheck(xml)->IsInstalled(); });
}

// The registry keys of this test process, removed again on Windows.
std::wstring BaseKey() { return L"Software\\BrantlowChecksTest" + std::to_wstring(Tamlib::CurrentProcessId()); }
// Used under HKEY_LOCAL_MACHINE, where 64-bit Windows keeps separate SOFTWARE keys for 64-bit and
// 32-bit programs. The process id keeps test processes that run at the same time out of each
// other's keys.
std::wstring ViewKey() { return L"SOFTWARE\\BrantlowChecksTest" + std::to_wstring(Tamlib::CurrentProcessId()); }

// Fixture that fills the test key with one value for each case the tables need. The tables name
// these values by their labels, so changing a value or type here changes what those rows expect.
class ChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& reg = world.Registry();
    const std::wstring base = BaseKey();
    reg.Own(RootKey::CurrentUser, base);
    reg.SetDword(RootKey::CurrentUser, base, L"Five", 5);
    // The largest unsigned 32-bit number, 4294967295. A configured "-1" becomes the same number,
    // and a signed comparison would order it below 1, so this value shows that numbers are
    // compared unsigned.
    reg.SetDword(RootKey::CurrentUser, base, L"Max", 0xFFFFFFFF);
    // Three parts, so it can be set against the shorter "2.0" and against "2.0.50727.0", whose
    // extra zero part must not make a difference.
    reg.SetString(RootKey::CurrentUser, base, L"Ver", L"2.0.50727");
    reg.SetString(RootKey::CurrentUser, base, L"Text", L"Hello World");
    // The variable is meant to be unset. The text between the percent signs must still be there
    // when the value is read as REG_SZ, which shows that the reader returns the stored text.
    reg.SetString(RootKey::CurrentUser, base, L"Expand", L"%BRL_CHECKS_UNSET%\\bin", Tamlib::RegExpandSz);
    reg.SetMulti(RootKey::CurrentUser, base, L"AB", {L"a", L"b"});
    // Four bytes, the same size as a REG_DWORD. Reading it as a number must therefore fail because
    // of its type, since its size would fit.
    reg.Set(RootKey::CurrentUser, base, L"Bin", Tamlib::RegBinary, {1, 2, 3, 4});
    // An empty value name stands for the default value of the key. The key made after this one
    // exists but has no default value, and the two cases end differently: one is read, the other
    // is an error.
    reg.SetString(RootKey::CurrentUser, base + L"\\WithDefault", L"", L"def");
    reg.CreateKey(RootKey::CurrentUser, base + L"\\NoDefault");
    // Only the T labels are stored. An operand labelled F1, F2 or F3 counts as not installed
    // simply because no such value exists, so no F value may be added under this key.
    for (const wchar_t* label : {L"T1", L"T2", L"T3"})
      reg.SetString(RootKey::CurrentUser, base + L"\\Ops", label, L"yes");
    // Taking the log also empties it, so a test starts without the lines that the setup may have
    // caused.
    world.TakeLog();
  }

  TestWorld world;
};

// A registry check on the test key.
std::string RegistryCheck(const std::wstring& fieldtype, const std::wstring& fieldname,
                          const std::wstring& comparison, const std::wstring& fieldvalue,
                          const std::wstring& extra = L"") {
  // The texts go into the XML as they are, without escaping, so arguments must not contain a
  // double quote, an ampersand or a less-than sign. The extra text must consist of complete
  // attributes.
  return Utf8(L"<installedcheck type=\"check_registry_value\" rootkey=\"HKEY_CURRENT_USER\" path=\"" + BaseKey() +
              L"\" fieldname=\"" + fieldname + L"\" fieldtype=\"" + fieldtype + L"\" comparison=\"" + comparison +
              L"\" fieldvalue=\"" + fieldvalue + L"\" " + extra + L"/>");
}

// Type names are matched with exact letter case, and an error in a nested check fails the load of
// the whole operator. Checks without any other attribute still load, because missing or odd
// attributes are left for the evaluation to judge.
TEST_F(ChecksTest, FactoryCreatesEachTypeAndRejectsOthers) {
  struct Case {
    std::string xml;
    std::string error;  // empty: loads
  } cases[] = {
      {"<installedcheck type='check_registry_value'/>", ""},
      {"<installedcheck type='check_file'/>", ""},
      {"<installedcheck type='check_directory'/>", ""},
      {"<installedcheck type='check_product'/>", ""},
      {"<installedcheck type='check_registry'/>", "Invalid installed check type 'check_registry'"},
      {"<installedcheck type='Check_File'/>", "Invalid installed check type 'Check_File'"},
      {"<installedcheck/>", "Invalid installed check type ''"},
      {"<installedcheckoperator type='Or'><note/></installedcheckoperator>", "Unexpected node 'note'"},
      {"<installedcheckoperator type='Or'><installedcheck type='nope'/></installedcheckoperator>",
       "Invalid installed check type 'nope'"},
      // Attributes are read in a fixed order: fieldname's variable fails before path's.
      {"<installedcheck type='check_registry_value' path='#Second' fieldname='#First'/>",
       "Invalid variable #First in '#First'"},
  };
  for (const Case& c : cases) {
    // Stays empty when the element loads, which is what the rows with an empty expected error
    // compare with.
    std::string error;
    try {
      LoadCheck(c.xml);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.xml;
  }
  // An element that is no check at all gives null instead of an exception, so a caller can try
  // other kinds of element. LoadCheck would turn that null into an exception, so the loader is
  // called directly.
  Xml other("<downloaddialog/>");
  EXPECT_EQ(LoadInstalledCheckElement(other.Root()), nullptr);
}

// The same variable is put into nearly every attribute, so each field shows whether its text was
// expanded. The variable has to be set before loading, because expansion happens then and not
// during evaluation.
TEST_F(ChecksTest, LoadReadsAttributesExpandingOnlyTheConfiguredTexts) {
  SetEnv("BRL_CHECKS_VAR", "Expanded");
  auto registry = std::dynamic_pointer_cast<InstalledCheckRegistry>(LoadCheck(
      "<installedcheck type='check_registry_value' rootkey='HKEY_LOCAL_MACHINE' path='SOFTWARE\\%BRL_CHECKS_VAR%' "
      "fieldname='N%BRL_CHECKS_VAR%' fieldvalue='v%BRL_CHECKS_VAR%' fieldtype='REG_SZ%BRL_CHECKS_VAR%' "
      "comparison='match%BRL_CHECKS_VAR%' wowoption='WOW64_64%BRL_CHECKS_VAR%'/>"));
  // The cast gives null if the factory made another type. The assertion ends the test there,
  // before the fields are read through a null pointer.
  ASSERT_TRUE(registry);
  EXPECT_EQ(registry->path, L"SOFTWARE\\Expanded");
  EXPECT_EQ(registry->fieldname, L"NExpanded");
  EXPECT_EQ(registry->fieldvalue, L"vExpanded");
  // Keeps the percent signs. The load accepts a type that no evaluation would support, which is
  // why a wrong fieldtype shows up as an error only when the check is evaluated.
  EXPECT_EQ(registry->fieldtype, L"REG_SZ%BRL_CHECKS_VAR%");
  EXPECT_EQ(registry->comparison, L"match%BRL_CHECKS_VAR%");
  EXPECT_EQ(registry->rootkey, L"HKEY_LOCAL_MACHINE");
  EXPECT_EQ(registry->wowoption, L"WOW64_64%BRL_CHECKS_VAR%");

  auto file = std::dynamic_pointer_cast<InstalledCheckFile>(LoadCheck(
      "<installedcheck type='check_file' filename='%BRL_CHECKS_VAR%.dll' fileversion='1.%BRL_CHECKS_VAR%' "
      "comparison='version%BRL_CHECKS_VAR%'/>"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename, L"Expanded.dll");
  EXPECT_EQ(file->fileversion, L"1.Expanded");
  EXPECT_EQ(file->comparison, L"version%BRL_CHECKS_VAR%");

  auto directory = std::dynamic_pointer_cast<InstalledCheckDirectory>(
      LoadCheck("<installedcheck type='check_directory' path='%BRL_CHECKS_VAR%\\dir'/>"));
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->path, L"Expanded\\dir");

  auto product = std::dynamic_pointer_cast<InstalledCheckProduct>(LoadCheck(
      "<installedcheck type='check_product' id_type='productcode%BRL_CHECKS_VAR%' id='{%BRL_CHECKS_VAR%}' "
      "propertyname='P%BRL_CHECKS_VAR%' comparison='match%BRL_CHECKS_VAR%' propertyvalue='V%BRL_CHECKS_VAR%' "
      "defaultvalue='%BRL_CHECKS_VAR%'/>"));
  ASSERT_TRUE(product);
  EXPECT_EQ(product->id_type, L"productcode%BRL_CHECKS_VAR%");
  EXPECT_EQ(product->id, L"{Expanded}");
  EXPECT_EQ(product->propertyname, L"PExpanded");
  EXPECT_EQ(product->comparison, L"match%BRL_CHECKS_VAR%");
  EXPECT_EQ(product->propertyvalue, L"VExpanded");
  EXPECT_EQ(product->defaultvalue, L"Expanded");

  // Has four child nodes: a comment, a text, a check and a nested operator. The comment and the
  // text are skipped, unlike an unknown element, which fails the load.
  auto op = std::dynamic_pointer_cast<InstalledCheckOperator>(LoadCheck(
      "<installedcheckoperator type='Or%BRL_CHECKS_VAR%' description='d %BRL_CHECKS_VAR%'><!-- note -->text"
      "<installedcheck type='check_directory' path='a'/><installedcheckoperator type='Not'/>"
      "</installedcheckoperator>"));
  ASSERT_TRUE(op);
  EXPECT_EQ(op->type, L"Or%BRL_CHECKS_VAR%");
  EXPECT_EQ(op->description, L"d Expanded");
  // Asserted rather than expected, because the next lines index both entries. Their order matters
  // too: operands are evaluated in the order in which they were written.
  ASSERT_EQ(op->installedchecks.size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<InstalledCheckDirectory>(op->installedchecks[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<InstalledCheckOperator>(op->installedchecks[1]));

  // Children report before their operator, since an operator logs its line after its children have
  // loaded: 'a' and 'Not' come before the outer 'Or'. The whole log is compared, so an additional
  // line anywhere in these loads would fail the test.
  EXPECT_EQ(world.TakeLog(), (std::vector<std::wstring>{
                                 L"Loaded 'registry' installed check 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Expanded\\NExpanded'",
                                 L"Loaded 'file' installed check 'Expanded.dll'",
                                 L"Loaded 'directory' installed check 'Expanded\\dir'",
                                 L"Loaded 'product' installed check '{Expanded}'",
                                 L"Loaded 'directory' installed check 'a'",
                                 L"Loaded 'Not' installed check operator",
                                 L"Loaded 'Or%BRL_CHECKS_VAR%' installed check operator",
                             }));
}

// Operands are registry checks on the test key whose names show in the log, so
// the order of evaluation and the short circuit can be seen: T* is installed,
// F* is not, X fails.
std::string Operand(const std::string& label) {
  // The root key name is judged during evaluation and not while loading. An X operand can
  // therefore sit in an operator that loads well, and it fails only if the evaluation gets as far
  // as reading it.
  const std::string root = label == "X" ? "BAD" : "HKEY_CURRENT_USER";
  return "<installedcheck type='check_registry_value' rootkey='" + root + "' path='" + Utf8(BaseKey()) +
         "\\Ops' fieldname='" + label + "' fieldtype='REG_SZ' comparison='exists'/>";
}

// Builds an operator element from a mixed list: a child that begins with '<' is taken as finished
// XML, anything else as an operand label. This lets calls nest, as in Op("Or", {"F1", Op("Not",
// {"F2"})}).
std::string Op(const std::string& type, const std::vector<std::string>& children) {
  std::string xml = "<installedcheckoperator type='" + type + "'>";
  for (const std::string& child : children) xml += child[0] == '<' ? child : Operand(child);
  return xml + "</installedcheckoperator>";
}

// "Not" means that none of its operands is installed, so it stops with false at the first one that
// is. An empty "And" is false, although an empty "Not" is true. In the nested row F1 fails, F2
// fails and makes the inner "Not" and so the "Or" true; then T1 passes, F3 fails, the inner "And"
// is false, its "Not" is true, and the result is true after reading F1 F2 T1 F3.
TEST_F(ChecksTest, OperatorsCombineInOrderAndStopWhenTheAnswerIsKnown) {
  struct Case {
    std::string xml;
    std::string outcome;
    std::string evaluated;  // the operands read, in order
  } cases[] = {
      {Op("And", {}), "false", ""},
      {Op("Or", {}), "false", ""},
      {Op("Not", {}), "true", ""},
      {Op("And", {"T1", "T2"}), "true", "T1 T2"},
      {Op("And", {"T1", "F1", "X"}), "false", "T1 F1"},
      {Op("And", {"T1", "X"}), "error: Unknown HKEY: BAD", "T1 X"},
      {Op("Or", {"F1", "F2"}), "false", "F1 F2"},
      {Op("Or", {"T1", "X"}), "true", "T1"},
      {Op("Or", {"F1", "T2", "X"}), "true", "F1 T2"},
      {Op("Not", {"F1", "T2"}), "false", "F1 T2"},
      {Op("Not", {"F1", "F2"}), "true", "F1 F2"},
      {Op("Not", {"T1", "X"}), "false", "T1"},
      {Op("And", {Op("Or", {"F1", Op("Not", {"F2"})}), Op("Not", {Op("And", {"T1", "F3"})})}), "true",
       "F1 F2 T1 F3"},
      {Op("Or", {Op("And", {Op("Not", {"T1"})}), Op("And", {"F1"})}), "false", "T1 F1"},
      {Op("and", {"T1"}), "error: Invalid check operator \"and\"", ""},
      {Op("", {}), "error: Invalid check operator \"\"", ""},
  };
  for (const Case& c : cases) {
    // Loaded outside Outcome, so even the rows with an invalid operator name must load; the name
    // is rejected when the check is evaluated, before any operand is read. Emptying the log next
    // removes the "Loaded" lines.
    InstalledCheckPtr check = LoadCheck(c.xml);
    world.TakeLog();
    EXPECT_EQ(Outcome([&] { return check->IsInstalled(); }), c.outcome) << c.xml;
    std::string evaluated;
    const std::wstring prefix = L"Reading Registry: " + BaseKey() + L"\\Ops\\";
    // Collects the field names from the "Reading Registry" lines, joined with spaces. That line is
    // written before the root key is resolved, which is why X appears in the list although its
    // read fails.
    for (const std::wstring& line : world.TakeLog())
      if (line.rfind(prefix, 0) == 0) evaluated += (evaluated.empty() ? "" : " ") + Utf8(line.substr(prefix.size()));
    EXPECT_EQ(evaluated, c.evaluated) << c.xml;
  }
}

// For numbers and texts the configured value is the left operand: "4" with version_lt passes
// against the stored 5, because 4 < 5. Numbers are parsed even for "exists", so an empty
// fieldvalue is an error there. For lists the fieldvalue is split at commas; "contains" ignores
// order and repetition, while "match" needs the same texts in the same order and number.
TEST_F(ChecksTest, RegistryValuesCompareByTypeAndComparison) {
  struct Case {
    const wchar_t* fieldtype;
    const wchar_t* fieldname;
    const wchar_t* comparison;
    const wchar_t* fieldvalue;
    std::string outcome;  // an error is matched by its beginning
  } cases[] = {
      // Numbers: the configured value on the left, both unsigned.
      {L"REG_DWORD", L"Five", L"version_lt", L"4", "true"},
      {L"REG_DWORD", L"Five", L"version_gt", L"4", "false"},
      {L"REG_DWORD", L"Five", L"version", L"4", "true"},
      {L"REG_DWORD", L"Five", L"version_le", L"4", "true"},
      {L"REG_DWORD", L"Five", L"version_ge", L"4", "false"},
      {L"REG_DWORD", L"Five", L"version_eq", L"4", "false"},
      {L"REG_DWORD", L"Five", L"version", L"6", "false"},
      {L"REG_DWORD", L"Five", L"match", L"4", "false"},
      {L"REG_DWORD", L"Five", L"match", L"5", "true"},
      {L"REG_DWORD", L"Five", L"version_eq", L"5", "true"},
      {L"REG_DWORD", L"Five", L"version_ge", L"5", "true"},
      {L"REG_DWORD", L"Five", L"exists", L"7", "true"},
      {L"REG_DWORD", L"Five", L"version_gt", L"-1", "true"},
      {L"REG_DWORD", L"Max", L"match", L"-1", "true"},
      {L"REG_DWORD", L"Max", L"version_lt", L"1", "true"},
      {L"REG_DWORD", L"Five", L"exists", L"", "error: Missing number"},
      {L"REG_DWORD", L"Five", L"match", L"abc", "error: Invalid number: abc"},
      {L"REG_DWORD", L"Five", L"Match", L"5", "error: Invalid comparison type: Match"},
      {L"REG_DWORD", L"Five", L"contains", L"5", "error: Invalid comparison type: contains"},
      {L"REG_DWORD", L"Bin", L"exists", L"1", "error: Error quering"},
      {L"REG_DWORD", L"Text", L"exists", L"1", "error: Error quering"},
      // Texts.
      {L"REG_SZ", L"Ver", L"version", L"2.0", "true"},
      {L"REG_SZ", L"Ver", L"version_eq", L"2.0", "false"},
      {L"REG_SZ", L"Ver", L"version_lt", L"2.0", "true"},
      {L"REG_SZ", L"Ver", L"version_gt", L"2.0", "false"},
      {L"REG_SZ", L"Ver", L"version_ge", L"3", "true"},
      {L"REG_SZ", L"Ver", L"version_le", L"3", "false"},
      {L"REG_SZ", L"Ver", L"version_eq", L"2.0.50727.0", "true"},
      {L"REG_SZ", L"Ver", L"version", L"2.0 beta", "error: Invalid version format: 2.0 beta"},
      {L"REG_SZ", L"Text", L"version", L"1.0", "error: Invalid version format: Hello World"},
      {L"REG_SZ", L"Text", L"version_lt", L"1 0", "error: Invalid version format: 1 0"},  // configured first
      {L"REG_SZ", L"Text", L"match", L"Hello World", "true"},
      {L"REG_SZ", L"Text", L"match", L"hello world", "false"},
      {L"REG_SZ", L"Text", L"contains", L"World", "true"},
      {L"REG_SZ", L"Text", L"contains", L"world", "false"},
      {L"REG_SZ", L"Text", L"contains", L"", "true"},
      {L"REG_SZ", L"Text", L"exists", L"whatever", "true"},
      {L"REG_SZ", L"Text", L"Contains", L"World", "error: Invalid comparison type: Contains"},
      {L"REG_SZ", L"Expand", L"contains", L"BRL_CHECKS_UNSET%\\bin", "true"},  // read as stored
      {L"REG_SZ", L"Five", L"exists", L"", "error: Error quering"},
      // Lists of texts.
      {L"REG_MULTI_SZ", L"AB", L"contains", L"b,a", "true"},
      {L"REG_MULTI_SZ", L"AB", L"contains", L"a,a", "true"},
      {L"REG_MULTI_SZ", L"AB", L"contains", L"a,c", "false"},
      {L"REG_MULTI_SZ", L"AB", L"contains", L"", "false"},
      {L"REG_MULTI_SZ", L"AB", L"match", L"b,a", "false"},
      {L"REG_MULTI_SZ", L"AB", L"match", L"a,b", "true"},
      {L"REG_MULTI_SZ", L"AB", L"match", L"a", "false"},
      {L"REG_MULTI_SZ", L"AB", L"exists", L"", "true"},
      {L"REG_MULTI_SZ", L"AB", L"version", L"1", "error: Invalid comparison type: version"},
      {L"REG_MULTI_SZ", L"Text", L"exists", L"", "error: Error quering"},
      // Types that are not read this way.
      {L"REG_EXPAND_SZ", L"Expand", L"exists", L"", "error: Unsupported registry type: REG_EXPAND_SZ"},
      {L"reg_sz", L"Text", L"exists", L"", "error: Unsupported registry type: reg_sz"},
      {L"", L"Text", L"exists", L"", "error: Unsupported registry type: "},
      // What is missing is not installed, whatever else the check says.
      {L"REG_SZ", L"Nothing", L"match", L"x", "false"},
      {L"bogus", L"Nothing", L"bogus", L"", "false"},
      {L"REG_SZ", L"Missing\\", L"exists", L"", "false"},
      // An empty name reads the key's default value.
      {L"REG_SZ", L"WithDefault\\", L"match", L"def", "true"},
      {L"REG_SZ", L"NoDefault\\", L"exists", L"", "error: "},
  };
  // A missing key or value is found out before the type and the comparison are examined, so the
  // "bogus" row gives false and not an error. An existing key without a default value is
  // different: asking for that value is an error.
  for (const Case& c : cases) {
    // "Key\\" names a subkey and its default value.
    std::wstring name = c.fieldname, sub;
    // "WithDefault\" becomes the subkey "WithDefault" and an empty value name, while "Five" keeps
    // its name and leaves the subkey empty. This spares the table a column that few rows would
    // use.
    if (!name.empty() && name.back() == L'\\') sub = name.substr(0, name.size() - 1), name.clear();
    std::wstring xml = L"<installedcheck type=\"check_registry_value\" rootkey=\"HKEY_CURRENT_USER\" path=\"" +
                       BaseKey() + (sub.empty() ? L"" : L"\\" + sub) + L"\" fieldname=\"" + name +
                       L"\" fieldtype=\"" + c.fieldtype + L"\" comparison=\"" + c.comparison +
                       L"\" fieldvalue=\"" + c.fieldvalue + L"\"/>";
    const std::string outcome = Evaluate(Utf8(xml));
    // Cuts the outcome to the length of the expected text, so a row can leave out the part of a
    // message that varies. A bare "error: " accepts any failure. The full outcome is printed when
    // the row does not fit.
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << Utf8(xml) << " gave " << outcome;
  }
}

// The lines follow the steps of the evaluation, so they also fix its order: a missing value ends
// it after the second line. A number is logged after conversion, so a configured "-1" appears as
// 4294967295. For texts and lists no "Check value" line is written, and a list is reported by its
// count.
TEST_F(ChecksTest, RegistryCheckLogsWhatItReadsAndCompares) {
  const std::wstring base = BaseKey();
  struct Case {
    std::string xml;
    std::vector<std::wstring> log;
  } cases[] = {
      {RegistryCheck(L"REG_DWORD", L"Five", L"version", L"4"),
       {L"Reading Registry: " + base + L"\\Five", L"Registry key found: " + base + L"\\Five",
        L"Registry value: 5", L"Check value: 4"}},
      {RegistryCheck(L"REG_DWORD", L"Max", L"match", L"-1"),
       {L"Reading Registry: " + base + L"\\Max", L"Registry key found: " + base + L"\\Max",
        L"Registry value: 4294967295", L"Check value: 4294967295"}},
      {RegistryCheck(L"REG_SZ", L"Text", L"match", L"x"),
       {L"Reading Registry: " + base + L"\\Text", L"Registry key found: " + base + L"\\Text",
        L"Registry value: Hello World"}},
      {RegistryCheck(L"REG_MULTI_SZ", L"AB", L"exists", L""),
       {L"Reading Registry: " + base + L"\\AB", L"Registry key found: " + base + L"\\AB",
        L"Registry value: 2 string(s)"}},
      {RegistryCheck(L"REG_SZ", L"Nothing", L"match", L"x"),
       {L"Reading Registry: " + base + L"\\Nothing", L"*** No registry key found: " + base + L"\\Nothing"}},
  };
  for (const Case& c : cases) {
    InstalledCheckPtr check = LoadCheck(c.xml);
    // Drops the "Loaded" line, since the comparison below covers the complete log of the
    // evaluation alone.
    world.TakeLog();
    // The result is ignored, as the rows are about the log. Outcome is still needed, so that an
    // exception would not leave the loop.
    Outcome([&] { return check->IsInstalled(); });
    EXPECT_EQ(world.TakeLog(), c.log) << c.xml;
  }
}

// The option is accepted in any letter case, but root key names must be written in full and in
// capitals. The option is handled before the root key: "BOTH" fails without a view line, while the
// wrong root "HKLM" fails after the view line has been logged.
TEST_F(ChecksTest, RegistryRootKeysAndViews) {
  auto& reg = world.Registry();
  const std::wstring key = ViewKey();
  reg.Own(RootKey::LocalMachine, key, Tamlib::View64);
  reg.Own(RootKey::LocalMachine, key, Tamlib::View32);
  // The same value holds "64" in one view and "32" in the other, so the outcome of a "match" tells
  // which view was read. For example, "wow64_64" with an expected "32" is false because the read
  // gave "64".
  reg.SetString(RootKey::LocalMachine, key, L"View", L"64", Tamlib::RegSz, Tamlib::View64);
  reg.SetString(RootKey::LocalMachine, key, L"View", L"32", Tamlib::RegSz, Tamlib::View32);
  world.TakeLog();
  auto view_check = [&](const std::wstring& wow, const std::wstring& value, const std::wstring& root) {
    return Utf8(L"<installedcheck type=\"check_registry_value\" rootkey=\"" + root + L"\" path=\"" + key +
                L"\" fieldname=\"View\" fieldtype=\"REG_SZ\" comparison=\"match\" fieldvalue=\"" + value +
                L"\" wowoption=\"" + wow + L"\"/>");
  };
  struct Case {
    std::string xml;
    std::string outcome;
    std::wstring view_line;  // empty: no view line
  } cases[] = {
      {view_check(L"WOW64_64", L"64", L"HKEY_LOCAL_MACHINE"), "true",
       L"Opening 64-bit registry view (KEY_WOW64_64KEY)"},
      {view_check(L"wow64_64", L"32", L"HKEY_LOCAL_MACHINE"), "false",
       L"Opening 64-bit registry view (KEY_WOW64_64KEY)"},
      {view_check(L"Wow64_32", L"32", L"HKEY_LOCAL_MACHINE"), "true",
       L"Opening 32-bit registry view (KEY_WOW64_32KEY)"},
      {view_check(L"BOTH", L"32", L"HKEY_LOCAL_MACHINE"), "error: Invalid WOW option 'BOTH'", L""},
      {view_check(L"WOW64_64", L"64", L"HKLM"), "error: Unknown HKEY: HKLM",
       L"Opening 64-bit registry view (KEY_WOW64_64KEY)"},
      {view_check(L"", L"64", L"hkey_local_machine"), "error: Unknown HKEY: hkey_local_machine", L""},
  };
  // Evaluate loads and evaluates in one go, so the log also holds the "Loaded" line. The view line
  // is therefore searched for among the lines and the log is not compared as a whole.
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.xml), c.outcome) << c.xml;
    std::vector<std::wstring> log = world.TakeLog();
    const bool logged = std::find(log.begin(), log.end(), c.view_line) != log.end();
    EXPECT_EQ(logged, !c.view_line.empty()) << c.xml;
  }
#ifndef _WIN32
  // Before Windows XP there are no views: the option is neither used nor judged.
  world.SetMachineProfile("os_version = 5.0\nos_build = 2195\nos_service_pack = 4.0\nos_csd = Service Pack 4\n");
  // Taken under the same old system profile as the reads that follow, so the comparison does not
  // depend on which view is the default one.
  const std::string default_view = Evaluate(view_check(L"", L"32", L"HKEY_LOCAL_MACHINE"));
  for (const std::wstring wow : {L"BOTH", L"WOW64_64"}) {
    // "BOTH" is an error on newer systems, as the table above shows. Here it must give the same
    // outcome as an empty option, which proves that its text is not even examined.
    EXPECT_EQ(Evaluate(view_check(wow, L"32", L"HKEY_LOCAL_MACHINE")), default_view);
    for (const std::wstring& line : world.TakeLog()) EXPECT_EQ(line.find(L"Opening"), std::wstring::npos);
  }
  // The old profile must not stay in force for the reads below, which are about how "NONE" is
  // treated where views do exist.
  world.SetMachineProfile("");
#endif
  // "NONE" and an empty option both read the default view, whichever that is.
  for (const std::wstring wow : {L"NONE", L"none", L""}) {
    const std::string as_none = Evaluate(view_check(wow, L"64", L"HKEY_LOCAL_MACHINE"));
    // Whether "64" is found depends on the default view, so both answers are accepted. An error is
    // not, since it would mean that "NONE" was taken for an invalid option.
    EXPECT_TRUE(as_none == "true" || as_none == "false") << as_none;
    EXPECT_EQ(as_none, Evaluate(view_check(L"", L"64", L"HKEY_LOCAL_MACHINE")));
  }
}

// Adds a file with a version resource, one without, a plain text file and a folder, so that each
// way a file check can end has something real to look at.
class FileChecksTest : public ChecksTest {
 protected:
  void SetUp() override {
    // GoogleTest calls just the most derived SetUp, so the registry values of the base fixture are
    // written only because of this call.
    ChecksTest::SetUp();
    versioned = checks_test::HostPath("BRANTLOW_BUILD", L"tests/data/version/fixed_version.dll");
    unversioned = checks_test::HostPath("BRANTLOW_BUILD", L"tests/data/version/no_version.dll");
    plain = world.Path(L"plain.txt");
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before a check looks at the file.
    std::ofstream(world.Dir() / "plain.txt") << "no version resource";
    folder = world.Path(L"folder");
    checks_test::fs::create_directories(world.Dir() / "folder");
  }
  std::wstring versioned, unversioned, plain, folder;
};

// Here the version of the file is the left operand, the reverse of the registry check: "7" with
// version_lt passes because 6.1.7601.17514 < 7. An empty fileversion reduces the check to plain
// existence and leaves the comparison unread. A folder does not count as an existing file.
TEST_F(FileChecksTest, FilesCompareTheirVersionResource) {
  // A file that does not exist makes a check answer false, so without these assertions a missing
  // fixture would look like a wrong comparison in many rows.
  ASSERT_TRUE(Tamlib::FileExists(versioned)) << "fixture missing: " << Utf8(versioned);
  ASSERT_TRUE(Tamlib::FileExists(unversioned)) << "fixture missing: " << Utf8(unversioned);
  const std::wstring missing = world.Path(L"missing.dll");
  struct Case {
    // A reference to the fixture's strings or to the local above, which outlive the table.
    const std::wstring& filename;
    const wchar_t* fileversion;
    const wchar_t* comparison;
    std::string outcome;  // an error is matched by its beginning
  } cases[] = {
      // Missing files and plain existence never look at the comparison.
      {missing, L"6.1", L"bogus", "false"},
      {plain, L"", L"bogus", "true"},
      {versioned, L"", L"Version", "true"},
      {folder, L"", L"", "false"},
      // The file's version on the left.
      {versioned, L"6.1", L"version", "true"},
      {versioned, L"6.1", L"version_lt", "false"},
      {versioned, L"6.1", L"version_le", "false"},
      {versioned, L"6.1", L"version_gt", "true"},
      {versioned, L"6.1", L"version_ge", "true"},
      {versioned, L"6.1", L"version_eq", "false"},
      {versioned, L"7", L"version", "false"},
      {versioned, L"7", L"version_lt", "true"},
      {versioned, L"7", L"version_le", "true"},
      {versioned, L"6.1.7601.17514", L"version_eq", "true"},
      {versioned, L"6.1.7601.17514", L"version_ge", "true"},
      {versioned, L"6.1.7601.17514", L"version_gt", "false"},
      // "match" compares text: 6.1 is not 6.1.7601.17514.
      {versioned, L"6.1", L"match", "false"},
      {versioned, L"6.1.7601.17514", L"match", "true"},
      {versioned, L"6.1", L"Version", "error: Invalid comparison type \"Version\""},
      {versioned, L"6.1", L"", "error: Invalid comparison type \"\""},
      {versioned, L"6.1 beta", L"version", "error: Invalid version format: 6.1 beta"},
      // Without a version resource only "exists" can answer.
      {unversioned, L"1.0", L"exists", "true"},
      {unversioned, L"1.0", L"version", "error: 0x"},
      {unversioned, L"1.0", L"match", "error: 0x"},
      {plain, L"1.0", L"version_ge", "error: 0x"},
  };
  for (const Case& c : cases) {
    const std::wstring xml = L"<installedcheck type=\"check_file\" filename=\"" + c.filename +
                             L"\" fileversion=\"" + c.fileversion + L"\" comparison=\"" + c.comparison + L"\"/>";
    const std::string outcome = Evaluate(Utf8(xml));
    // Rows for files without a version resource give just "error: 0x", so they ask for a failure
    // with a hexadecimal code and leave the code itself open.
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << Utf8(xml) << " gave " << outcome;
  }
  // The failed version read names the file.
  const std::string error =
      Evaluate(Utf8(L"<installedcheck type=\"check_file\" filename=\"" + unversioned +
                    L"\" fileversion=\"1\" comparison=\"version\"/>"));
  // The outcome text has to carry the failed call together with the full path, so a user who
  // configured several file checks can tell which file is meant.
  EXPECT_NE(error.find(Utf8(L"GetFileVersionInfoSize(" + unversioned + L")")), std::string::npos) << error;
}

// The counterpart of the file check: a plain file gives false here, just as a folder gives false
// there. A trailing slash on the path does not matter.
TEST_F(FileChecksTest, DirectoriesExistOnlyAsDirectories) {
  struct Case {
    std::wstring path;
    std::string outcome;
  } cases[] = {
      {folder, "true"},
      {folder + L"/", "true"},
      {plain, "false"},
      {world.Path(L"missing"), "false"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Evaluate(Utf8(L"<installedcheck type=\"check_directory\" path=\"" + c.path + L"\"/>")), c.outcome)
        << Utf8(c.path);
  // Paths are expanded when loaded.
  SetEnv("BRL_CHECKS_FOLDER", Utf8(folder));
  // The folder's path exists nowhere in the element except behind the variable, so the check can
  // pass only if the expansion took place.
  EXPECT_EQ(Evaluate("<installedcheck type='check_directory' path='%BRL_CHECKS_FOLDER%'/>"), "true");
}

// Products in the Linux product table (the registry store's Windows Installer
// keys); on Windows only products that are not installed can be relied on.
class ProductChecksTest : public ChecksTest {
 protected:
  // Alpha and Beta share one upgrade code, so a lookup by that code yields two products. Gamma has
  // an upgrade code of its own, and kAbsent and kUpgradeNone are left out of the setup so that
  // lookups find nothing.
  static constexpr const wchar_t* kAlpha = L"{A1A1A1A1-0000-4000-8000-000000000001}";
  static constexpr const wchar_t* kBeta = L"{B2B2B2B2-0000-4000-8000-000000000002}";
  static constexpr const wchar_t* kGamma = L"{C3C3C3C3-0000-4000-8000-000000000003}";
  static constexpr const wchar_t* kAbsent = L"{D4D4D4D4-0000-4000-8000-000000000004}";
  static constexpr const wchar_t* kUpgrade = L"{E5E5E5E5-0000-4000-8000-000000000005}";
  static constexpr const wchar_t* kUpgradeGamma = L"{F6F6F6F6-0000-4000-8000-000000000006}";
  static constexpr const wchar_t* kUpgradeNone = L"{F7F7F7F7-0000-4000-8000-000000000007}";

  void SetUp() override {
    ChecksTest::SetUp();
#ifndef _WIN32
    Install(kAlpha, L"Alpha", L"1.0", kUpgrade);
    Install(kBeta, L"Beta", L"2.0", kUpgrade);
    Install(kGamma, L"Gamma", nullptr, kUpgradeGamma);  // its version cannot be read
    world.TakeLog();
#endif
  }

#ifndef _WIN32
  // Writes a product as the installer keys hold it: the name under the product, the version under
  // its install properties, and the link from the upgrade code. A null version leaves out the
  // second part, which gives a product that is found but cannot be read completely. All writes go
  // to the 64-bit view.
  void Install(const wchar_t* code, const wchar_t* name, const wchar_t* version, const wchar_t* upgrade) {
    auto& reg = world.Registry();
    const Tamlib::Guid guid = Tamlib::TextToGuid(code);
    // Windows Installer names these keys by the packed form of a code, without braces and hyphens
    // and with its digits reordered. A key named by the ordinary form would not be found.
    const std::wstring packed = Tamlib::PackGuid(guid);
    reg.SetString(RootKey::LocalMachine, std::wstring(Tamlib::kInstallerProductsKey) + L"\\" + packed,
                  L"ProductName", name, Tamlib::RegSz, Tamlib::View64);
    const std::wstring properties =
        std::wstring(Tamlib::kInstallerUserDataProductsKey) + L"\\" + packed + L"\\InstallProperties";
    // Without its install properties a product has no version to read.
    if (version)
      reg.SetString(RootKey::LocalMachine, properties, L"DisplayVersion", version, Tamlib::RegSz, Tamlib::View64);
    // The packed product code is the name of a value with empty data, so one upgrade code key can
    // list several products. Installing Beta after Alpha adds a second value to the same key.
    reg.SetString(RootKey::LocalMachine,
                  std::wstring(Tamlib::kInstallerUpgradeCodesKey) + L"\\" +
                      Tamlib::PackGuid(Tamlib::TextToGuid(upgrade)),
                  packed, L"", Tamlib::RegSz, Tamlib::View64);
  }
#endif

  struct Case {
    std::wstring id_type, id, propertyname, comparison, propertyvalue, defaultvalue;
    std::string outcome;             // an error is matched by its beginning
    std::vector<std::wstring> log;   // lines expected, in order, among the log's lines
  };

  // Evaluates one row and compares the outcome by its beginning, then looks for the expected log
  // lines. Loading comes first and its log is dropped, so a row describes the evaluation alone.
  void Run(const Case& c) {
    const std::wstring xml = L"<installedcheck type=\"check_product\" id_type=\"" + c.id_type + L"\" id=\"" + c.id +
                             L"\" propertyname=\"" + c.propertyname + L"\" comparison=\"" + c.comparison +
                             L"\" propertyvalue=\"" + c.propertyvalue + L"\" defaultvalue=\"" + c.defaultvalue +
                             L"\"/>";
    InstalledCheckPtr check = LoadCheck(Utf8(xml));
    world.TakeLog();
    const std::string outcome = Outcome([&] { return check->IsInstalled(); });
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << Utf8(xml) << " gave " << outcome;
    const std::vector<std::wstring> log = world.TakeLog();
    // The position moves forward only, so the expected lines must occur in the given order, with
    // other lines allowed between them. Expecting A and C fits a log of A, B, C but not one of C,
    // A.
    auto at = log.begin();
    for (const std::wstring& expected : c.log) {
      // A line that ends in "..." only needs to begin as given.
      const bool prefix = expected.size() > 3 && expected.substr(expected.size() - 3) == L"...";
      const std::wstring text = prefix ? expected.substr(0, expected.size() - 3) : expected;
      at = std::find_if(at, log.end(), [&](const std::wstring& line) {
        return prefix ? line.rfind(text, 0) == 0 : line == text;
      });
      EXPECT_NE(at, log.end()) << Utf8(xml) << " did not log " << Utf8(expected);
      // Stops at the first line that is missing. The position is then at the end and must not be
      // advanced, and the lines after it would be reported as missing too.
      if (at == log.end()) break;
      // Steps past the line just found, so two equal expected lines need two lines in the log.
      ++at;
    }
  }
};

// For comparisons other than "exists" the default value is the answer. It is read as a boolean in
// any letter case, an empty one counts as false, and other text such as "maybe" is an error. The
// id_type has to be spelled exactly, and a wrong one fails even when the comparison is "exists".
TEST_F(ProductChecksTest, ProductsThatAreNotInstalled) {
  const std::wstring absent = kAbsent;
  const Case cases[] = {
      // "exists" answers from what was found; the default plays no part.
      {L"productcode", absent, L"", L"exists", L"", L"True", "false", {L"Product id=" + absent + L" is not installed."}},
      {L"productcode", absent, L"VersionString", L"version", L"1.0", L"True", "true",
       {L"Product id=" + absent + L" is not installed.",
        L"Product id=" + absent + L" not found, returning default value: True"}},
      {L"productcode", absent, L"VersionString", L"version", L"1.0", L"", "false",
       {L"Product id=" + absent + L" not found, returning default value: False"}},
      // With nothing found the comparison is never examined.
      {L"productcode", absent, L"", L"Exists", L"", L"true", "true", {}},
      {L"productcode", absent, L"", L"match", L"", L"maybe", "error: Invalid boolean value: maybe", {}},
      {L"upgradecode", kUpgradeNone, L"", L"exists", L"", L"true", "false", {}},
      {L"upgradecode", kUpgradeNone, L"", L"match", L"", L"TRUE", "true",
       {std::wstring(L"Product id=") + kUpgradeNone + L" not found, returning default value: True"}},
      {L"ProductCode", absent, L"", L"exists", L"", L"", "error: Invalid id_type: ProductCode", {}},
      {L"", absent, L"", L"exists", L"", L"", "error: Invalid id_type: ", {}},
      {L"productcode", L"not-a-guid", L"", L"exists", L"", L"", "error: ", {}},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(ProductChecksTest, InstalledProductsAndTheirProperties) {
#ifdef _WIN32
  // Ends the test body here on Windows, where the fixture installs no products.
  GTEST_SKIP() << "installed products under Wine come with the e2e install of MSI packages";
#endif
  // Codes may be written in any letter case; the log repeats them as written.
  const std::wstring alpha = L"{a1a1a1a1-0000-4000-8000-000000000001}";
  const std::wstring upgrade = kUpgrade, gamma = kGamma, beta = kBeta;
  // The product's value is the left operand, as with files: "1.5" with version_lt passes because
  // 1.0 < 1.5, although the log names the configured value first. "contains" is stricter than for
  // registry texts: "Alph" is not found in "Alpha", while "2.0" is found in "2.0". With several
  // products "match" ends at the first value that differs, so "2.0" fails on Alpha before Beta
  // counts; the other comparisons end at the first value that passes.
  const Case cases[] = {
      {L"productcode", alpha, L"", L"exists", L"", L"", "true",
       {L"Product 'Alpha', id=" + alpha + L", version=1.0 is installed"}},
      {L"productcode", alpha, L"ProductName", L"match", L"Alpha", L"", "true",
       {L"Product 'Alpha', ProductName='Alpha'", L"Check value 'Alpha' matches 'Alpha'"}},
      {L"productcode", alpha, L"ProductName", L"contains", L"Alph", L"", "false",
       {L"Check value 'Alph' not found in 'Alpha'"}},
      {L"productcode", alpha, L"VersionString", L"version", L"1.0", L"", "true",
       {L"Check value '1.0' version matches '1.0'"}},
      {L"productcode", alpha, L"VersionString", L"version", L"1.1", L"", "false",
       {L"Check value '1.1' version doesn't match '1.0'"}},
      {L"productcode", alpha, L"VersionString", L"version_eq", L"1.0.0", L"", "true",
       {L"Check value '1.0.0' version is equal to '1.0'"}},
      {L"productcode", alpha, L"VersionString", L"version_lt", L"1.5", L"", "true",
       {L"Check value '1.5' version lesser match with '1.0'"}},
      {L"productcode", alpha, L"VersionString", L"version_le", L"0.9", L"", "false",
       {L"Check value '0.9' version no lesser or equal match to '1.0'"}},
      {L"productcode", alpha, L"VersionString", L"version_gt", L"0.9", L"", "true",
       {L"Check value '0.9' version greater match to '1.0'"}},
      {L"productcode", alpha, L"VersionString", L"version_ge", L"1.5", L"", "false",
       {L"Check value '1.5' version no greater or equal match to '1.0'"}},
      {L"productcode", alpha, L"VersionString", L"version", L"1.x", L"", "error: Invalid version format: 1.x", {}},
      {L"productcode", alpha, L"", L"Exists", L"", L"true", "error: Invalid comparison: Exists", {}},
      // Related products in order: any passing value answers, except for "match".
      {L"upgradecode", upgrade, L"VersionString", L"version_ge", L"1.5", L"", "true",
       {L"Product 'Alpha', id=" + std::wstring(kAlpha) + L", upgradecode=" + upgrade + L", version=1.0 found",
        L"Product 'Beta', id=" + beta + L", upgradecode=" + upgrade + L", version=2.0 found",
        L"Product 'Alpha', VersionString='1.0'", L"Product 'Beta', VersionString='2.0'",
        L"Check value '1.5' version no greater or equal match to '1.0'",
        L"Check value '1.5' version greater or equal match to '2.0'"}},
      {L"upgradecode", upgrade, L"VersionString", L"match", L"2.0", L"", "false",
       {L"Check value '2.0' doesn't match '1.0'"}},
      {L"upgradecode", upgrade, L"VersionString", L"contains", L"2.0", L"", "true",
       {L"Check value '2.0' not found in '1.0'", L"Check value '2.0' found in '2.0'"}},
      {L"upgradecode", upgrade, L"", L"exists", L"", L"", "true", {}},
      // A property no product has: nothing contradicts "match", nothing passes the others.
      {L"upgradecode", upgrade, L"NoSuchProperty", L"match", L"x", L"", "true",
       {L"Warning: product id=" + std::wstring(kAlpha) + L"GetProperty(NoSuchProperty) - ...",
        L"Warning: product id=" + beta + L"GetProperty(NoSuchProperty) - ..."}},
      {L"upgradecode", upgrade, L"NoSuchProperty", L"version", L"1", L"", "false", {}},
      {L"upgradecode", upgrade, L"NoSuchProperty", L"bogus", L"1", L"", "error: Invalid comparison: bogus", {}},
      // A version that cannot be read leaves only the default, even for "exists".
      {L"productcode", gamma, L"", L"exists", L"", L"", "false",
       {L"Warning: product id=" + gamma + L"GetProductName/Version - ..."}},
      {L"productcode", gamma, L"", L"exists", L"", L"True", "true", {}},
      {L"upgradecode", kUpgradeGamma, L"ProductName", L"match", L"Gamma", L"", "false",
       {L"Warning: product id=" + gamma + L"GetProductName/Version - ..."}},
  };
  // In contrast to products that are not installed, "exists" does follow the default for Gamma:
  // its failed read is logged as a warning, and then an empty default gives false and "True" gives
  // true.
  for (const Case& c : cases) Run(c);
}

}  // namespace
