// PE resources through the resource update API, on a temporary copy that
// replaces the output only once every resource is in.
#include <windows.h>

#include "tamlib/error.h"
#include "tamlib/resource_writer.h"

namespace Tamlib {

namespace {

// Removes the temporary copy unless it was moved into place.
class TemporaryCopy {
 public:
  explicit TemporaryCopy(std::wstring path) : path_(std::move(path)) {}
  ~TemporaryCopy() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  const std::wstring& Path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::wstring path_;
};

}  // namespace

void WriteResources(const std::wstring& executable, const std::wstring& output,
                    const std::vector<ResourceEntry>& entries) {
  TemporaryCopy copy(output + L".tmp");
  if (!CopyFileW(executable.c_str(), copy.Path().c_str(), FALSE))
    throw LastSystemError(L"Error copying \"" + executable + L"\" to \"" + copy.Path() + L"\"");
  HANDLE update = BeginUpdateResourceW(copy.Path().c_str(), FALSE);
  if (!update) throw LastSystemError(L"BeginUpdateResourceW");
  for (const ResourceEntry& entry : entries) {
    if (!UpdateResourceW(update, entry.type.c_str(), entry.name.c_str(), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                         const_cast<unsigned char*>(entry.data.data()), static_cast<DWORD>(entry.data.size()))) {
      DWORD code = GetLastError();
      EndUpdateResourceW(update, TRUE);
      throw SystemError(static_cast<int32_t>(code), L"UpdateResourceW");
    }
  }
  if (!EndUpdateResourceW(update, FALSE)) throw LastSystemError(L"EndUpdateResourceW");
  if (!MoveFileExW(copy.Path().c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING))
    throw LastSystemError(L"Error moving \"" + copy.Path() + L"\" to \"" + output + L"\"");
  copy.Release();
}

}  // namespace Tamlib
