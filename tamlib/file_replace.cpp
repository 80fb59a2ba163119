/*
 * Ties one replacement to an object's lifetime: construction makes the new file, the caller fills
 * it through Path, and Commit moves it. While temporary_ is non-empty, the destructor still has a
 * file to remove.
 */
#include "tamlib/file_replace.h"

#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/platform/files_platform.h"

namespace Tamlib {

FileReplacement::FileReplacement(const std::wstring& destination) : destination_(destination) {
  std::wstring directory = PathGetDirectory(destination);
  // A bare name such as "out.exe" has no directory part, so the working folder serves.
  if (directory.empty()) directory = L".";
  uint32_t error = 0;
  if (!Platform::CreateUniqueFile(directory, L"br", temporary_, error))
    throw SystemError(static_cast<int32_t>(error), L"GetTempFileNameW");
}

FileReplacement::~FileReplacement() {
  if (temporary_.empty()) return;
  uint32_t ignored = 0;
  Platform::RemoveFile(temporary_, ignored);
}

void FileReplacement::Commit(const std::wstring& permissions_from) {
  uint32_t error = 0;
  // Permissions go on before the rename, so the destination never appears without them.
  if (!Platform::CopyPermissions(permissions_from, temporary_, error) ||
      !Platform::ReplaceFileAtomically(temporary_, destination_, error))
    throw SystemError(static_cast<int32_t>(error),
                      L"Error moving \"" + temporary_ + L"\" to \"" + destination_ + L"\"");
  temporary_.clear();
}

}  // namespace Tamlib
