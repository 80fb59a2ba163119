// The texts of the cabinet layer that both platforms share.
#include "tamlib/cabinet.h"

namespace Tamlib::CabinetIo {

// Unsafe::None returns before the prefix is built, so an empty result means there is no problem.
std::wstring SafetyProblemText(const SafetyProblem& problem) {
  const wchar_t* reason = L"";
  switch (problem.kind) {
    case Unsafe::None: return L"";
    case Unsafe::Link: reason = L"it is a link"; break;
    case Unsafe::ForeignOwner: reason = L"another user owns it"; break;
    case Unsafe::OthersCanWrite: reason = L"other users can write to it"; break;
    case Unsafe::NotRegularFile: reason = L"it is not a regular file"; break;
    case Unsafe::OtherLinks: reason = L"it has other hard links"; break;
  }
  // `problem.file` picks only the noun: a link at C:\x gives "Unsafe path 'C:\x': it is a link"
  // when it is false.
  return std::wstring(problem.file ? L"Unsafe file '" : L"Unsafe path '") + problem.path + L"': " + reason;
}

}  // namespace Tamlib::CabinetIo
