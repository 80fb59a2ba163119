// Placeholder until the component model lands.
#include "components/components.h"

namespace Brantlow {

void Components::Load(const TiXmlElement*) {}
std::wstring Components::ToString(int) const { return {}; }

}  // namespace Brantlow
