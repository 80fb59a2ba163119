// The known name an author most likely meant, for "did you mean" hints.
#pragma once
#include <string>
#include <vector>

namespace Brantlow::Pack {

// The candidate closest to the name: equal but for case, or at most two edits
// away (one for short names); empty when none is that close.
std::wstring NearestName(const std::wstring& name, const std::vector<std::wstring>& candidates);

}  // namespace Brantlow::Pack
