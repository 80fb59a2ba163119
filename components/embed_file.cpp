#include "components/embed_file.h"

#include <tinyxml.h>

#include "checks/element_text.h"
#include "config/configuration.h"
#include "tamlib/error.h"
#include "tamlib/log.h"

namespace Brantlow {

void EmbedFile::Load(const TiXmlElement* element) {
  ExpectElement(element, "embedfile");
  sourcefilepath = GetExpandedAttribute(element, "sourcefilepath");
  targetfilepath = GetExpandedAttribute(element, "targetfilepath");
  Tamlib::Log().Write(L"Read 'embedfile', source=" + sourcefilepath + L", target=" + targetfilepath);
}

}  // namespace Brantlow
