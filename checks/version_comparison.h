// The relational comparison names the checks share ("version_eq", "version_lt",
// "version_le", "version_gt", "version_ge"), applied to the order of a left and
// a right value (-1, 0, 1 as CompareVersions gives it). The bare "version" means
// a different relation in each check, so each check maps it itself.
#pragma once
#include <string>

namespace Brantlow {

bool IsVersionRelation(const std::wstring& name);
// Whether the relation named (one of the five) holds for the order.
bool VersionRelationHolds(const std::wstring& name, int order);

template <class T>
int Order(const T& left, const T& right) {
  return left < right ? -1 : (right < left ? 1 : 0);
}

}  // namespace Brantlow
