// The subcommands "check" and "plan" of brantlow-pack and the usage text.
#pragma once
#include <string>
#include <vector>

#include "tamlib/resource_writer.h"
#include "tools/pack_payload.h"
#include "tools/stub_writer.h"

namespace Brantlow::Pack {

// The full usage that --help prints.
extern const char kHelp[];

// brantlow-pack check FILE... [--payload DIR_OR_FILE... | --cab FILE... | --stub PACKED]
//                          [--banner FILE] [--warnings-as-errors]
int RunCheckCommand(const std::vector<std::wstring>& arguments);

// The check every pack runs before it writes anything: false (after printing
// the findings) when the pack must stop. `payload`: the resources of the
// payload the output will carry.
bool CheckBeforePack(const std::wstring& document, const std::wstring& banner, const PayloadOptions& options,
                     std::vector<PackedResource> payload, bool warnings_as_errors);

}  // namespace Brantlow::Pack
