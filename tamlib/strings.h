// Text conversions, string helpers and printf-style formatting.
// Inside the program text is std::wstring; the document is UTF-8; log records and
// exception messages are narrow text in the ANSI code page (UTF-8 on Linux).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Tamlib {

using Bytes = std::vector<unsigned char>;

enum class CodePage : unsigned { Ansi = 0, Utf8 = 65001 };

// Each conversion accepts a null pointer and then returns the empty string.
// Failures throw the system error with the context "MultiByteToWideChar" or
// "WideCharToMultiByte".
std::wstring ToWide(const char* text, CodePage from = CodePage::Ansi);
std::wstring ToWide(const std::string& text, CodePage from = CodePage::Ansi);
std::string ToAnsi(const wchar_t* text);
std::string ToAnsi(const std::wstring& text);
std::string ToUtf8(const std::wstring& text);
std::string Utf8ToAnsi(const std::string& utf8);

// UTF-16LE byte form, used where byte counts of Windows data must hold exactly
// (registry data, text resources). Works the same on both platforms.
std::u16string ToUtf16(const std::wstring& text);
std::wstring FromUtf16(const std::u16string& text);

// Split at every whole occurrence of delimiter; empty pieces stay. max_pieces -1
// means no limit; an empty delimiter or a limit of 1 throws "Invalid parameter".
std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& delimiter, int max_pieces = -1);
std::vector<std::string> Split(const std::string& text, const std::string& delimiter, int max_pieces = -1);
std::wstring Join(const std::vector<std::wstring>& pieces, const std::wstring& separator);
std::string Join(const std::vector<std::string>& pieces, const std::string& separator);
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& from, const std::wstring& to);
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

inline constexpr const wchar_t* kBlanks = L" \t\n\r";
std::wstring Trim(const std::wstring& text, const std::wstring& chars = kBlanks);
std::wstring TrimLeft(const std::wstring& text, const std::wstring& chars = kBlanks);
std::wstring TrimRight(const std::wstring& text, const std::wstring& chars = kBlanks);
std::string Trim(const std::string& text, const std::string& chars = " \t\n\r");
std::string TrimLeft(const std::string& text, const std::string& chars = " \t\n\r");
std::string TrimRight(const std::string& text, const std::string& chars = " \t\n\r");

bool StartsWith(const std::wstring& text, const std::wstring& prefix);
bool EndsWith(const std::wstring& text, const std::wstring& suffix);
bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);

// ASCII case folding, the one rule by which names here ignore letter case:
// 'a' to 'z' become 'A' to 'Z', every other character stays as it is (no
// locale, no letters beyond ASCII).
wchar_t AsciiUpper(wchar_t c);
std::wstring AsciiUpper(const std::wstring& text);

// Equal under AsciiUpper (option names, booleans, resource names).
bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b);

std::wstring ToText(int32_t value);

// printf semantics. Use %ls for wide and %hs for narrow string arguments: the
// meaning of a bare %s differs between the C libraries of the two platforms.
std::wstring FormatString(const wchar_t* format, ...);
std::string FormatString(const char* format, ...);

// A printf-style format that comes from the configuration document, with one
// string argument. The format is data, never handed to printf: the first "%s"
// (or "%ls") takes the argument, "%%" gives "%", and everything else, further
// conversions included, stays as written.
std::wstring FormatConfiguredText(const std::wstring& format, const std::wstring& argument);

// "1 byte", "12 bytes", "1.5KB", "3GB", ...
std::wstring FormatBytes(uint32_t count);
std::string FormatBytesA(uint32_t count);

// The current local time as "%Y-%m-%d %H:%M:%S".
std::string FormatTimestamp();

// Numbers as the document reads them: whole text in base 10 (or the given base
// for the narrow form), 32-bit signed; "Missing number" / "Invalid number: " + text.
int32_t ParseNumber(const std::wstring& text);
int32_t ParseNumber(const std::string& text, int base);

}  // namespace Tamlib
