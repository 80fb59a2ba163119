/*
 * Builds segment names from a number and finds the payload by probing for those names, so writing,
 * counting and deleting segments share one numbering from 1.
 */
#include "payload/payload_resources.h"

#include "tamlib/strings.h"

namespace Brantlow {

std::wstring CabSegmentName(int number) { return kCabSegmentPrefix + std::to_wstring(number); }

std::wstring CabSegmentFileName(int number) { return CabSegmentName(number) + kCabFileSuffix; }

int CountCabSegments(Tamlib::ModuleHandle module) {
  // With SETUP_1 and SETUP_3 present, the failed probe for SETUP_2 leaves the count at 1.
  int count = 0;
  while (Tamlib::ResourceExists(kCabResourceType, CabSegmentName(count + 1), module)) ++count;
  return count;
}

std::vector<std::wstring> ReadCabList(Tamlib::ModuleHandle module) {
  std::u16string units = Tamlib::ResourceLoadText(module, kCabListType, kCabListName);
  return Tamlib::Split(Tamlib::FromUtf16(units), L"\r\n");
}

}  // namespace Brantlow
