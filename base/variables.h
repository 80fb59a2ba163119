// Variables in the document's texts: %ENV%, then #variables (#CABPATH,
// #TEMPPATH, #GUID, ...), then @[registry references].
#pragma once
#include <string>

namespace Brantlow {

std::wstring ExpandVariables(const std::wstring& text);

}  // namespace Brantlow
