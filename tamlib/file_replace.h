// A file written whole under a new name beside its destination, then put in
// its place in one step, so the destination is always either the old or the
// complete new file (the packer's output).
#pragma once
#include <string>

namespace Tamlib {

class FileReplacement {
 public:
  // Creates a new, empty, uniquely named file in the destination's folder.
  explicit FileReplacement(const std::wstring& destination);
  // Removes the new file unless Commit moved it into place.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  const std::wstring& Path() const { return temporary_; }
  // Gives the new file the permission bits of `permissions_from` and renames it over the destination.
  void Commit(const std::wstring& permissions_from);

 private:
  std::wstring destination_, temporary_;
};

}  // namespace Tamlib
