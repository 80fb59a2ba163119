// The language, processor and operating-system filters that configurations and
// components carry as text attributes. An empty filter admits everything.
#pragma once
#include <cstdint>
#include <string>

#include "tamlib/sysinfo.h"

namespace Brantlow {

// Comma-separated LCIDs; "!n" admits every LCID but n. Any admitting piece wins.
bool MatchLcidFilter(const std::wstring& filter, uint32_t lcid);
// Comma-separated architecture names; the first piece naming the machine decides
// ("!name" refuses it). No piece naming it: refused.
bool MatchProcessorFilter(const std::wstring& filter, Tamlib::ProcessorArchitecture architecture);
// Strict bounds on the OperatingSystem code; an empty bound is open.
bool MatchOsFilter(const std::wstring& greater, const std::wstring& smaller, int32_t os);

// The three tests against this machine, in this order, stopping at the first
// that fails (so a malformed later filter only throws when the earlier pass).
bool MatchMachineFilters(const std::wstring& lcid_filter, uint32_t lcid,
                         const std::wstring& processor_filter,
                         const std::wstring& os_greater, const std::wstring& os_smaller);

}  // namespace Brantlow
