/*
 * Reads one embedded-file entry: the element name is checked first, then both paths are expanded,
 * stored and logged, without touching the files themselves.
 */
#include "components/embed_file.h"

#include <tinyxml.h>

#include "base/element_text.h"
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
