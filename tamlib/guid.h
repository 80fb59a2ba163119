// GUIDs in the registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace Tamlib {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0, data3 = 0;
  std::array<uint8_t, 8> data4{};
  bool operator==(const Guid&) const = default;
};
std::wstring NewGuidText();
std::wstring GuidToText(const Guid& guid);
Guid TextToGuid(const std::wstring& text);
bool IsGuidText(const std::wstring& text);

}  // namespace Tamlib
