// Texts of document elements as the checks, components and download dialogs
// read them: expanded attributes, element names and the expected element.
#pragma once
#include <string>

class TiXmlElement;

namespace Brantlow {

// The attribute as stored in the document (missing reads as empty), expanded
// for variables.
std::wstring GetExpandedAttribute(const TiXmlElement* element, const char* name);

// The element's name as wide text, for messages.
std::wstring ElementName(const TiXmlElement* element);

// Fails with "Expected '<name>' node" when the element is missing and with
// "Expected '<name>' node, got '<other>'" when it is named otherwise.
void ExpectElement(const TiXmlElement* element, const char* name);

}  // namespace Brantlow
