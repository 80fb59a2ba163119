// An "embedfile" child of a component: a file packed into the payload for it.
// Kept and logged; the payload is unpacked as a whole, so nothing acts on it.
#pragma once
#include <memory>
#include <string>

class TiXmlElement;

namespace Brantlow {

class EmbedFile {
 public:
  virtual ~EmbedFile() = default;
  virtual void Load(const TiXmlElement* element);

  std::wstring sourcefilepath;  // on the machine that built the bootstrapper
  std::wstring targetfilepath;  // inside the payload, relative to the cab path
};
using EmbedFilePtr = std::shared_ptr<EmbedFile>;

}  // namespace Brantlow
