// The platform-free part of a transfer's file: the write path (gathering into
// large writes, the digest on a thread of its own) and the messages.
#include "tamlib/download_target.h"

#include <cstring>

#include "tamlib/error.h"
#include "tamlib/fault.h"
#include "tamlib/platform/files_platform.h"

namespace Tamlib {

namespace {

// Transfers hand data over in 16 KB pieces: gathered, they reach the file in
// a few large writes.
constexpr size_t kBufferBytes = 256 * 1024;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

DownloadTarget::DownloadTarget(std::wstring path, bool hashed)
    : path_(std::move(path)),
      hashed_(hashed) {
  // Without a digest one buffer serves.
  for (size_t i = 0; i < (hashed ? BackgroundSha256::kPending : 1); ++i)
    buffers_[i] = std::make_unique<unsigned char[]>(kBufferBytes);
}

uint32_t DownloadTarget::Write(const unsigned char* data, size_t size) {
  if (uint32_t fault = Fault::Check(Fault::Operation::DownloadReceive)) return fault;
  size_ += size;
  // Large pieces go straight to the file unless they are hashed: the hash
  // takes its bytes from a buffer of ours, so that it runs beside the transfer.
  if (!hashed_ && size >= kBufferBytes) {
    if (uint32_t error = Flush()) return error;
    return WriteAll(data, size);
  }
  while (size > 0) {
    const size_t take = size < kBufferBytes - buffered_ ? size : kBufferBytes - buffered_;
    std::memcpy(buffers_[filling_].get() + buffered_, data, take);
    buffered_ += take;
    data += take;
    size -= take;
    if (buffered_ == kBufferBytes)
      if (uint32_t error = Flush()) return error;
  }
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
    if (done == 0) break;
    if ((error = Write(piece.get(), done))) throw SystemError(static_cast<int32_t>(error), context);
  }
  if ((error = Flush())) throw SystemError(static_cast<int32_t>(error), context);
}

uint32_t DownloadTarget::Flush() {
  if (buffered_ == 0) return 0;
  const unsigned char* full = buffers_[filling_].get();
  const size_t bytes = buffered_;
  buffered_ = 0;
  const uint32_t error = WriteAll(full, bytes);
  // Hashed while the next buffers fill.
  if (hashed_) {
    hash_.Hash(full, bytes);
    filling_ = (filling_ + 1) % BackgroundSha256::kPending;
  }
  return error;
}

std::wstring DownloadTarget::Sha256Hex() {
  // What is still buffered counts too; a failed write then fails the move.
  if (!failed_) failed_ = Flush();
  return hashed_ ? Sha256DigestHex(hash_.Finish()) : std::wstring();
}

void DownloadTarget::MoveTo(const std::wstring& destination, bool replace) {
  uint32_t error = failed_ ? failed_ : Flush();
  if (!error) error = Rename(destination, replace);
  if (error)
    throw SystemError(static_cast<int32_t>(error), L"Error moving " + Quoted(path_) + L" to " + Quoted(destination));
}

}  // namespace Tamlib
