/*
 * Reads attributes and names of XML elements as wide text and checks that an element is the
 * expected one, throwing a readable error if not.
 */
#include "base/element_text.h"

#include <tinyxml.h>

#include "base/values.h"
#include "base/variables.h"
#include "tamlib/error.h"
#include "tamlib/strings.h"

namespace Brantlow {

std::wstring GetExpandedAttribute(const TiXmlElement* element, const char* name) {
  return ExpandVariables(GetAttribute(element, name));
}

std::wstring ElementName(const TiXmlElement* element) {
  return Tamlib::ToWide(element->Value(), Tamlib::CodePage::Utf8);
}

void ExpectElement(const TiXmlElement* element, const char* name) {
  std::wstring expected = Tamlib::ToWide(name);
  if (!element) throw Tamlib::Error(L"Expected '" + expected + L"' node");
  // Compared as strings, not pointers, and with letter case: "Component" does not pass for
  // "component".
  if (std::string(element->Value()) != name)
    throw Tamlib::Error(L"Expected '" + expected + L"' node, got '" + ElementName(element) + L"'");
}

}  // namespace Brantlow
