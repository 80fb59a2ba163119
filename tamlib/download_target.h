// The file a transfer writes into. A download folder may be one that other
// users can write, so the file is created exclusively (never through a link,
// never a file someone else made), hashed as it is written, and moved into
// place as the file this object opened, never as whatever the name holds by
// then. Until it is moved, the destructor removes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tamlib/sha256_background.h"

namespace Tamlib {

class DownloadTarget {
 public:
  // Creates path for writing. A regular file of this user that nothing else
  // links to (an interrupted attempt's) is removed first; anything else at the
  // name fails with 80 (the file exists). A folder that CheckFolder refuses
  // (tamlib/folder_safety.h) fails with 5.
  // With `hashed`, the digest of what is written is kept.
  static std::unique_ptr<DownloadTarget> Create(const std::wstring& path, bool hashed, uint32_t& error);
  virtual ~DownloadTarget() = default;

  // The one write path of a transfer: the bytes reach the file and the digest.
  // Answers 0 or the Windows error code of the failed write.
  uint32_t Write(const unsigned char* data, size_t size);
  // Writes the whole file at source through Write; throws "Error copying " +
  // quoted source + " to " + quoted path with the system error.
  void WriteFrom(const std::wstring& source);
  // Writes what is buffered; 0 or the error code.
  uint32_t Flush();

  uint64_t Size() const { return size_; }
  // The digest of everything written (what is buffered is written first), as
  // 64 lowercase hex digits (empty when not hashed); once only.
  std::wstring Sha256Hex();
  const std::wstring& Path() const { return path_; }

  // Flushes and renames the file to destination, replacing what is there when
  // `replace`; throws "Error moving " + quoted path + " to " + quoted
  // destination with the system error. Fails (and the destructor removes the
  // file) when the name no longer holds the file this object created.
  void MoveTo(const std::wstring& destination, bool replace);

 protected:
  DownloadTarget(std::wstring path, bool hashed);
  // The platform's side: write everything or fail; rename by what is open.
  virtual uint32_t WriteAll(const unsigned char* data, size_t size) = 0;
  virtual uint32_t Rename(const std::wstring& destination, bool replace) = 0;

 private:
  std::wstring path_;
  bool hashed_;
  BackgroundSha256 hash_;
  // A ring of buffers: one is filled while the others are hashed.
  std::unique_ptr<unsigned char[]> buffers_[BackgroundSha256::kPending];
  size_t filling_ = 0;
  size_t buffered_ = 0;
  uint32_t failed_ = 0;  // a write that failed while the digest was taken
  uint64_t size_ = 0;
};

}  // namespace Tamlib
