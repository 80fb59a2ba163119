// The upper-case table of registry names (generated, see the .inc file).
#include "tamlib/posix/registry_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace Tamlib {
namespace {

// Upper-cases one unit by binary search in runs sorted by `first`; a unit that a run covers gets
// its `delta` added.
struct UpcaseRun {
  uint16_t first, last, step;
  int32_t delta;
};

constexpr UpcaseRun kRuns[] = {
#include "tamlib/posix/registry_upcase_table.inc"
};

}  // namespace

char16_t RegistryUpcaseBeyondAscii(char16_t unit) {
  const auto* run = std::upper_bound(std::begin(kRuns), std::end(kRuns), unit,
                                     [](char16_t u, const UpcaseRun& r) { return u < r.first; });
  if (run == std::begin(kRuns)) return unit;
  --run;
  // With a step of 2, the unit right after `first` leaves remainder 1 and stays as it is.
  if (unit > run->last || (unit - run->first) % run->step != 0) return unit;
  return static_cast<char16_t>(unit + run->delta);
}

}  // namespace Tamlib
