// The machine profile (BRANTLOW_MACHINE) and the defaults read from the real
// system where the profile is silent.
#include "tamlib/posix/machine_profile.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>

#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/strings.h"

namespace Tamlib::MachineProfile {
namespace {

// The closed list of names a profile may set: ReadProfile rejects a line with any other key. A new
// key needs an entry here, and a branch in Default unless empty text is its default.
constexpr const wchar_t* kKeys[] = {
    L"os_platform", L"os_version", L"os_build", L"os_service_pack", L"os_csd", L"os_product_type",
    L"os_server_r2", L"processor", L"lcid_user", L"lcid_system", L"lcid_userexe", L"system_directory",
    L"windows_directory", L"system_windows_directory", L"admin", L"windows",
};

bool KnownKey(const std::wstring& key) {
  for (const wchar_t* known : kKeys)
    if (key == known) return true;
  return false;
}

// Parses the whole file into a map, or returns an empty one when the variable is unset or empty,
// so that the defaults apply. One bad line makes a lookup of any key throw, not just of the key on
// that line.
std::map<std::wstring, std::wstring> ReadProfile() {
  std::map<std::wstring, std::wstring> values;
  const char* variable = std::getenv("BRANTLOW_MACHINE");
  if (!variable || !*variable) return values;
  const std::wstring path = ToWide(variable);
  const Bytes bytes = FileReadAll(path);
  std::wstring text = ToWide(std::string(bytes.begin(), bytes.end()), CodePage::Utf8);
  // A byte order mark left in place would become part of the first line, whose key or '#' would
  // then not be recognised.
  if (StartsWith(text, L"\xFEFF")) text.erase(0, 1);
  const std::vector<std::wstring> lines = Split(ReplaceAll(text, L"\r\n", L"\n"), L"\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::wstring line = Trim(lines[i]);
    if (line.empty() || line[0] == L'#') continue;
    const size_t equals = line.find(L'=');
    // A line without '=' gets an empty key, which kKeys does not hold, so the check below rejects
    // it together with unknown and repeated keys. The substr(equals + 1) further down therefore
    // never sees npos.
    const std::wstring key = equals == std::wstring::npos ? std::wstring() : Trim(line.substr(0, equals));
    if (!KnownKey(key) || values.count(key))
      throw Error(FormatString(L"Invalid machine profile %ls: line %u: %ls", path.c_str(), unsigned(i + 1),
                               line.c_str()));
    // Quotes keep a value's blanks: the service-pack texts " B" and " A " are real.
    std::wstring value = Trim(line.substr(equals + 1));
    // The size test keeps a lone quote from counting as both ends. Only the outer pair goes: a
    // value of two quotes becomes empty text.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
    values[key] = value;
  }
  return values;
}

std::wstring ProcessorFromUname() {
  utsname name{};
  if (uname(&name) != 0) return L"";
  const std::string machine = name.machine;
  auto starts = [&](const char* prefix) { return machine.rfind(prefix, 0) == 0; };
  if (machine == "x86_64" || machine == "amd64") return L"x64";
  // Matches i386 to i686. The length is tested first because substr(2) throws on a name shorter
  // than two characters.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return L"x86";
  // Windows' table has no ARM64 entry; every ARM machine counts as "arm".
  if (starts("aarch64") || starts("arm")) return L"arm";
  if (machine == "ia64") return L"ia64";
  if (starts("mips")) return L"mips";
  if (starts("ppc") || starts("powerpc")) return L"ppc";
  if (starts("alpha")) return L"alpha";
  return L"";  // PROCESSOR_ARCHITECTURE_UNKNOWN
}

// The name is language_TERRITORY without codeset or modifier, since LcidFromLocaleName cuts those
// off before it compares.
struct LocaleLcid {
  const char* name;
  uint32_t lcid;
};

// The first entry of a language is its default for a bare language name.
constexpr LocaleLcid kLocales[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129}, {"en_IE", 6153},
    {"en_ZA", 7177}, {"en_IN", 16393}, {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103},
    {"de_LI", 5127}, {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr_LU", 5132},
    {"es_ES", 3082}, {"es_MX", 2058}, {"es_AR", 11274}, {"es_CO", 9226}, {"es_CL", 13322}, {"es_US", 21514},
    {"it_IT", 1040}, {"it_CH", 2064}, {"nl_NL", 1043}, {"nl_BE", 2067}, {"pt_BR", 1046}, {"pt_PT", 2070},
    {"sv_SE", 1053}, {"sv_FI", 2077}, {"da_DK", 1030}, {"nb_NO", 1044}, {"no_NO", 1044}, {"nn_NO", 2068},
    {"fi_FI", 1035}, {"is_IS", 1039}, {"pl_PL", 1045}, {"cs_CZ", 1029}, {"sk_SK", 1051}, {"hu_HU", 1038},
    {"ro_RO", 1048}, {"hr_HR", 1050}, {"sl_SI", 1060}, {"sr_RS", 9242}, {"bg_BG", 1026}, {"ru_RU", 1049},
    {"uk_UA", 1058}, {"be_BY", 1059}, {"el_GR", 1032}, {"tr_TR", 1055}, {"et_EE", 1061}, {"lv_LV", 1062},
    {"lt_LT", 1063}, {"he_IL", 1037}, {"ar_SA", 1025}, {"ar_EG", 3073}, {"fa_IR", 1065}, {"hi_IN", 1081},
    {"th_TH", 1054}, {"vi_VN", 1066}, {"id_ID", 1057}, {"ms_MY", 1086}, {"ja_JP", 1041}, {"ko_KR", 1042},
    {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_SG", 4100}, {"ca_ES", 1027}, {"eu_ES", 1069},
    {"gl_ES", 1110},
};
constexpr uint32_t kEnglishUs = 1033;

uint32_t LcidFromEnvironment() {
  // The first variable that is set and not empty decides, even when its name is unknown: LC_ALL=C
  // with LANG=de_DE gives 1033, not 1031.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return LcidFromLocaleName(value);
  }
  return kEnglishUs;
}

std::wstring Default(const std::wstring& key) {
  if (key == L"os_platform") return L"nt";
  if (key == L"os_version") return L"6.1";
  if (key == L"os_build") return L"7601";
  if (key == L"os_service_pack") return L"1.0";
  if (key == L"os_csd") return L"Service Pack 1";
  if (key == L"os_product_type") return L"1";
  if (key == L"os_server_r2") return L"0";
  if (key == L"processor") return ProcessorFromUname();
  // Written as decimal text because Number parses the default just as it parses a profile's value.
  if (key == L"lcid_user" || key == L"lcid_system") return ToText(static_cast<int32_t>(LcidFromEnvironment()));
  if (key == L"system_directory") return L"/usr/lib";
  if (key == L"windows_directory") return L"/usr";
  // Goes through Value, so a profile that sets only windows_directory moves this folder too. The
  // recursion ends there, as that key's default is a literal.
  if (key == L"system_windows_directory") return Value(L"windows_directory");
  if (key == L"admin") return geteuid() == 0 ? L"1" : L"0";
  return L"";
}

}  // namespace

// A key set to nothing ("os_csd =") is found and yields empty text, not nullopt, so Value does not
// fall back to "Service Pack 1".
std::optional<std::wstring> Get(const std::wstring& key) {
  const auto values = ReadProfile();
  const auto found = values.find(key);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

std::wstring Value(const std::wstring& key) {
  std::optional<std::wstring> value = Get(key);
  return value ? *value : Default(key);
}

void ThrowInvalidValue(const std::wstring& key, const std::wstring& value) {
  throw Error(L"Invalid machine profile value " + key + L": " + value);
}

bool Flag(const std::wstring& key) {
  const std::wstring value = Value(key);
  if (value == L"0") return false;
  if (value == L"1") return true;
  // Declared [[noreturn]], so no return statement is needed after it.
  ThrowInvalidValue(key, value);
}

uint32_t Number(const std::wstring& key) {
  const std::wstring value = Value(key);
  const bool hex = StartsWith(value, L"0x") || StartsWith(value, L"0X");
  const std::wstring digits = hex ? value.substr(2) : value;
  // Checked before the conversion because wcstoull would accept leading blanks and a sign, and
  // would wrap "-1" to a huge number. A bare "0x" fails as empty.
  if (digits.empty() || digits.find_first_not_of(hex ? L"0123456789abcdefABCDEF" : L"0123456789") !=
                            std::wstring::npos)
    ThrowInvalidValue(key, value);
  // wcstoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // reject a good value.
  errno = 0;
  // The base is explicit, so a leading zero does not mean octal: "010" is 10, while "0x409" is
  // 1033.
  const unsigned long long number = std::wcstoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno == ERANGE || number > UINT32_MAX) ThrowInvalidValue(key, value);
  return static_cast<uint32_t>(number);
}

// Tries the full name first, then the language alone: "de_DE.UTF-8@euro" is cut to "de_DE" and
// found as 1031, while "de" or "de_XX" takes the first German entry, also 1031.
uint32_t LcidFromLocaleName(const std::string& locale) {
  const std::string name = locale.substr(0, locale.find_first_of(".@"));
  for (const LocaleLcid& entry : kLocales)
    if (name == entry.name) return entry.lcid;
  const std::string language = name.substr(0, name.find('_'));
  // The '_' must follow the language directly, or "d" would match "de_DE". The order of kLocales
  // matters here: "zh_MO" gets 2052 because zh_CN comes before zh_TW.
  for (const LocaleLcid& entry : kLocales)
    if (std::strncmp(entry.name, language.c_str(), language.size()) == 0 && entry.name[language.size()] == '_')
      return entry.lcid;
  return kEnglishUs;
}

}  // namespace Tamlib::MachineProfile
