// Placeholder until the download model lands.
#include "download/download_dialog.h"

namespace Brantlow {

void DownloadDialog::Load(const TiXmlElement*) {}
std::wstring DownloadDialog::ToString(int) const { return {}; }

}  // namespace Brantlow
