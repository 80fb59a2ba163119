/*
 * Turns a relation name and a three-way order into yes or no; callers test the name with
 * IsVersionRelation first, because VersionRelationHolds takes any unrecognised name as
 * "version_ge".
 */
#include "checks/version_comparison.h"

namespace Brantlow {

bool IsVersionRelation(const std::wstring& name) {
  return name == L"version_eq" || name == L"version_lt" || name == L"version_le" ||
         name == L"version_gt" || name == L"version_ge";
}

bool VersionRelationHolds(const std::wstring& name, int order) {
  if (name == L"version_eq") return order == 0;
  if (name == L"version_lt") return order < 0;
  if (name == L"version_le") return order <= 0;
  if (name == L"version_gt") return order > 0;
  return order >= 0;  // version_ge
}

}  // namespace Brantlow
