// New GUIDs on Windows: CoCreateGuid; the text form is the portable one, which
// reads and writes what StringFromGUID2 and IIDFromString do.
#include <windows.h>
#include <objbase.h>

#include <cstring>

#include "tamlib/error.h"
#include "tamlib/guid.h"
#include "tamlib/process.h"

namespace Tamlib {

std::wstring NewGuidText() {
  GUID created;
  HRESULT result = CoCreateGuid(&created);
  if (FAILED(result)) throw SystemError(static_cast<int32_t>(result), L"::CoCreateGuid");
  Guid guid;
  guid.data1 = created.Data1;
  guid.data2 = created.Data2;
  guid.data3 = created.Data3;
  std::memcpy(guid.data4.data(), created.Data4, 8);
  return GuidToText(guid);
}

}  // namespace Tamlib
