// The registry text form of GUIDs, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// written with upper-case digits and read with digits of either case. Reading
// answers the result codes IIDFromString gives, so both builds report the same.

#include "tamlib/error.h"
#include "tamlib/guid.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"

namespace Tamlib {
namespace {

constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057);  // E_INVALIDARG: wrong length
constexpr int32_t kInvalidIidString = static_cast<int32_t>(0x800401F4);  // CO_E_IIDSTRING: bad text
constexpr size_t kGuidTextLength = 38;

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at `at`; false when one is not a digit.
bool ReadHex(const std::wstring& text, size_t at, size_t digits, uint32_t& value) {
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    int digit = HexDigit(text[at + i]);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

int32_t ParseGuidText(const std::wstring& text, Guid& guid) {
  if (text.size() != kGuidTextLength) return kInvalidArgument;
  if (text[0] != L'{' || text[9] != L'-' || text[14] != L'-' || text[19] != L'-' || text[24] != L'-' ||
      text[37] != L'}')
    return kInvalidIidString;
  uint32_t value = 0;
  if (!ReadHex(text, 1, 8, value)) return kInvalidIidString;
  guid.data1 = value;
  if (!ReadHex(text, 10, 4, value)) return kInvalidIidString;
  guid.data2 = static_cast<uint16_t>(value);
  if (!ReadHex(text, 15, 4, value)) return kInvalidIidString;
  guid.data3 = static_cast<uint16_t>(value);
  static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kByteAt[i], 2, value)) return kInvalidIidString;
    guid.data4[i] = static_cast<uint8_t>(value);
  }
  return 0;
}

}  // namespace

std::wstring GuidToText(const Guid& guid) {
  const auto& b = guid.data4;
  return FormatString(L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(guid.data1),
                      static_cast<unsigned>(guid.data2), static_cast<unsigned>(guid.data3), b[0], b[1], b[2], b[3],
                      b[4], b[5], b[6], b[7]);
}

Guid TextToGuid(const std::wstring& text) {
  Guid guid;
  int32_t result = ParseGuidText(text, guid);
  if (result != 0) throw SystemError(result, L"Error in ::IIDFromString");
  return guid;
}

// Any text that is not a GUID answers false, whatever its length: a path that
// happens to be 38 characters long is a path, not an error.
bool IsGuidText(const std::wstring& text) {
  Guid guid;
  return ParseGuidText(text, guid) == 0;
}

}  // namespace Tamlib
