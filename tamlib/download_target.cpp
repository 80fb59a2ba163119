// The platform-free part of a transfer's file: the write path (digest and
// gathering into large writes) and the messages.
#include "tamlib/download_target.h"

#include <cstring>

#include "tamlib/error.h"
#include "tamlib/platform/files_platform.h"

namespace Tamlib {

namespace {

// Transfers hand data over in 16 KB pieces: gathered, they reach the file in
// a few large writes.
constexpr size_t kBufferBytes = 256 * 1024;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

DownloadTarget::DownloadTarget(std::wstring path, bool hashed)
    : path_(std::move(path)), hashed_(hashed), buffer_(std::make_unique<unsigned char[]>(kBufferBytes)) {}

uint32_t DownloadTarget::Write(const unsigned char* data, size_t size) {
  if (hashed_) hash_.Update(data, size);
  size_ += size;
  if (buffered_ + size > kBufferBytes)
    if (uint32_t error = Flush()) return error;
  if (size >= kBufferBytes) return WriteAll(data, size);
  std::memcpy(buffer_.get() + buffered_, data, size);
  buffered_ += size;
  return 0;
}

void DownloadTarget::WriteFrom(const std::wstring& source) {
  const std::wstring context = L"Error copying " + Quoted(source) + L" to " + Quoted(path_);
  uint32_t error = 0;
  std::unique_ptr<Platform::OpenedFile> file = Platform::OpenedFile::ForReading(source, error);
  if (!file) throw SystemError(static_cast<int32_t>(error), context);
  auto piece = std::make_unique<unsigned char[]>(kBufferBytes);
  for (;;) {
    size_t done = 0;
    if (!file->Read(piece.get(), kBufferBytes, done, error)) throw SystemError(static_cast<int32_t>(error), context);
    if (done == 0) return;
    if ((error = Write(piece.get(), done))) throw SystemError(static_cast<int32_t>(error), context);
  }
}

uint32_t DownloadTarget::Flush() {
  if (buffered_ == 0) return 0;
  const size_t bytes = buffered_;
  buffered_ = 0;
  return WriteAll(buffer_.get(), bytes);
}

std::wstring DownloadTarget::Sha256Hex() { return hashed_ ? Sha256DigestHex(hash_.Finish()) : std::wstring(); }

void DownloadTarget::MoveTo(const std::wstring& destination, bool replace) {
  uint32_t error = Flush();
  if (!error) error = Rename(destination, replace);
  if (error)
    throw SystemError(static_cast<int32_t>(error), L"Error moving " + Quoted(path_) + L" to " + Quoted(destination));
}

}  // namespace Tamlib
