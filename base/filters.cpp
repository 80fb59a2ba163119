#include "base/filters.h"

#include <vector>

#include "tamlib/strings.h"

namespace Brantlow {

namespace {

// The non-empty pieces of a filter list, each with its "!" taken off.
struct FilterPiece {
  bool negated;
  std::wstring text;
};

std::vector<FilterPiece> FilterPieces(const std::wstring& filter) {
  std::vector<FilterPiece> pieces;
  for (const auto& piece : Tamlib::Split(filter, L",")) {
    if (piece.empty()) continue;
    bool negated = piece[0] == L'!';
    pieces.push_back({negated, negated ? piece.substr(1) : piece});
  }
  return pieces;
}

}  // namespace

bool MatchLcidFilter(const std::wstring& filter, uint32_t lcid) {
  if (filter.empty()) return true;
  // Read piece by piece: an early match leaves later (even malformed) pieces unread.
  for (const auto& piece : FilterPieces(filter)) {
    bool equal = int64_t(Tamlib::ParseNumber(piece.text)) == int64_t(lcid);
    if (equal != piece.negated) return true;
  }
  return false;
}

bool MatchProcessorFilter(const std::wstring& filter, Tamlib::ProcessorArchitecture architecture) {
  if (filter.empty()) return true;
  for (const auto& piece : FilterPieces(filter)) {
    if (Tamlib::ParseProcessorArchitecture(piece.text) == architecture) return !piece.negated;
  }
  return false;
}

bool MatchOsFilter(const std::wstring& greater, const std::wstring& smaller, int32_t os) {
  int32_t lower = greater.empty() ? -1 : Tamlib::ParseNumber(greater);
  int32_t upper = smaller.empty() ? 121 : Tamlib::ParseNumber(smaller);
  return lower < os && os < upper;
}

bool MatchMachineFilters(const std::wstring& lcid_filter, uint32_t lcid,
                         const std::wstring& processor_filter,
                         const std::wstring& os_greater, const std::wstring& os_smaller) {
  // The machine is only asked when a filter needs it: an unsupported operating
  // system fails a run only when something filters on the system.
  if (!MatchLcidFilter(lcid_filter, lcid)) return false;
  if (!processor_filter.empty() &&
      !MatchProcessorFilter(processor_filter, Tamlib::GetProcessorArchitecture()))
    return false;
  if (os_greater.empty() && os_smaller.empty()) return true;
  return MatchOsFilter(os_greater, os_smaller, Tamlib::GetOperatingSystem());
}

}  // namespace Brantlow
