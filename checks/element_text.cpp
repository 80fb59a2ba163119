/*
 * Attributes are read first and then expanded, so variables work inside stored values; element
 * names are converted from UTF-8 without expansion.
 */
#include "checks/element_text.h"

#include <tinyxml.h>

#include "config/session.h"
#include "config/values.h"
#include "tamlib/strings.h"

namespace Brantlow {

std::wstring GetExpandedAttribute(const TiXmlElement* element, const char* name) {
  return ExpandVariables(GetAttribute(element, name));
}

std::wstring ElementName(const TiXmlElement* element) {
  return Tamlib::ToWide(element->ValueStr(), Tamlib::CodePage::Utf8);
}

}  // namespace Brantlow
