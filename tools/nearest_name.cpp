/*
 * Finds the candidate with the fewest edits to a name, comparing lower-cased copies but returning
 * the candidate's own spelling.
 */
#include "tools/nearest_name.h"

#include <algorithm>
#include <cwctype>

namespace Brantlow::Pack {

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b.
size_t Distance(const std::wstring& a, const std::wstring& b) {
  // d[i][j] holds the edits that turn the first i characters of a into the first j of b.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // Swapped neighbours cost one edit, so "form" and "from" are 1 apart instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::wstring NearestName(const std::wstring& name, const std::vector<std::wstring>& candidates) {
  const std::wstring lower = Lower(name);
  const size_t limit = name.size() <= 4 ? 1 : 2;
  std::wstring best;
  // Starting one above the limit rejects anything farther away; the strict comparison below keeps
  // the first of equally close candidates.
  size_t best_distance = limit + 1;
  for (const std::wstring& candidate : candidates) {
    if (candidate == name) continue;
    const size_t distance = Distance(lower, Lower(candidate));
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace Brantlow::Pack
