// What the check knows of a payload: the names its table of contents lists
// and, read only when a check_product asks, the ProductCodes of its packages.
#pragma once
#include <vector>

#include "tools/document_check.h"
#include "tools/pack_payload.h"
#include "tools/stub_writer.h"

namespace Brantlow::Pack {

// `payload` holds the payload's resources (the segments "SETUP_n" and
// "RES_CAB_LIST"), packed from `options` or carried by a packed stub; none
// is an empty payload.
void DescribePayload(const PayloadOptions& options, std::vector<PackedResource> payload, CheckInputs& inputs);

// The payload resources among a stub's own.
std::vector<PackedResource> CarriedPayload(std::vector<PackedResource> resources);

}  // namespace Brantlow::Pack
