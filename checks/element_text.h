// Texts of document elements as the checks, components and download dialogs
// read them: expanded attributes and element names.
#pragma once
#include <string>

class TiXmlElement;

namespace Brantlow {

// The attribute as stored in the document (missing reads as empty), expanded
// for variables.
std::wstring GetExpandedAttribute(const TiXmlElement* element, const char* name);

// The element's name as wide text, for messages.
std::wstring ElementName(const TiXmlElement* element);

}  // namespace Brantlow
