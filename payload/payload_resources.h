// The payload carried in the program's resources: cabinet segments "SETUP_1",
// "SETUP_2", ... of type "RES_CAB", each a complete cabinet of one set, and the
// table of contents "RES_CAB_LIST" of type "CUSTOM" (UTF-16LE text, lines
// separated by CR LF: the total size, an empty line, "name - size" per file).
#pragma once
#include <string>
#include <vector>

#include "tamlib/files.h"

namespace Brantlow {

inline constexpr wchar_t kCabResourceType[] = L"RES_CAB";
inline constexpr wchar_t kCabSegmentPrefix[] = L"SETUP_";
inline constexpr wchar_t kCabFileSuffix[] = L".CAB";
inline constexpr wchar_t kFirstCabinet[] = L"SETUP_1.CAB";
inline constexpr wchar_t kCabListType[] = L"CUSTOM";
inline constexpr wchar_t kCabListName[] = L"RES_CAB_LIST";

// "SETUP_" + n, the resource name of segment n (from 1).
std::wstring CabSegmentName(int number);
// "SETUP_" + n + ".CAB", the file segment n is written to.
std::wstring CabSegmentFileName(int number);

// The number of consecutive segments from "SETUP_1" (lookups only, nothing is
// loaded); counting stops at the first missing number. 0: no payload.
int CountCabSegments(Tamlib::ModuleHandle module = nullptr);

// The table of contents split at every CR LF.
std::vector<std::wstring> ReadCabList(Tamlib::ModuleHandle module = nullptr);

}  // namespace Brantlow
