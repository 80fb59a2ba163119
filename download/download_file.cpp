#include "download/download_file.h"

#include <tinyxml.h>

#include "checks/element_text.h"
#include "config/configuration.h"
#include "config/values.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/log.h"

namespace Brantlow {

void DownloadFile::Load(const TiXmlElement* element) {
  ExpectElement(element, "download");
  componentname = GetExpandedAttribute(element, "componentname");
  sourceurl = GetExpandedAttribute(element, "sourceurl");
  sourcepath = GetExpandedAttribute(element, "sourcepath");
  destinationpath = GetExpandedAttribute(element, "destinationpath");
  destinationfilename = GetExpandedAttribute(element, "destinationfilename");
  alwaysdownload = ParseBool(GetAttribute(element, "alwaysdownload"), true);
  Tamlib::Log().Write(L"Loaded 'download' dialog component '" + componentname +
                      L"', source=" + (sourceurl.empty() ? sourcepath : sourceurl));
  if (sourceurl.empty() && sourcepath.empty())
    throw Tamlib::Error(L"Error in 'download' dialog component '" + componentname +
                        L"', missing source url or path");
}

std::wstring DownloadFile::GetDestination() const {
  if (!destinationfilename.empty()) return Tamlib::DirectoryCombine(destinationpath, destinationfilename);
  if (sourceurl.empty()) return destinationpath;
  return Tamlib::DirectoryCombine(destinationpath, Tamlib::PathGetFileName(sourceurl));
}

bool DownloadFile::IsCopyRequired() const {
  if (sourcepath.empty() || alwaysdownload) return false;
  if (Tamlib::FileExists(GetDestination())) return false;
  return Tamlib::FileExists(sourcepath);
}

bool DownloadFile::IsDownloadRequired() const {
  if (sourceurl.empty()) return false;
  if (alwaysdownload) return true;
  return !Tamlib::FileExists(GetDestination()) && !IsCopyRequired();
}

}  // namespace Brantlow
