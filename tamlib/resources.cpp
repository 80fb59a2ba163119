// The program's embedded resources: lookups and copies, with the messages both
// platforms share, over the platform's resource calls.
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/platform/files_platform.h"
#include "tamlib/platform/resource_view_platform.h"
#include "tamlib/resource_view.h"

namespace Tamlib {
namespace {

// The step reached when the lookup failed chooses the wording; anything other than Find or Load
// gives the lock message.
std::wstring FailureText(Platform::ResourceStep step, const std::wstring& type, const std::wstring& name) {
  const wchar_t* what = step == Platform::ResourceStep::Find   ? L"Invalid "
                        : step == Platform::ResourceStep::Load ? L"Missing "
                                                               : L"Cannot lock ";
  return what + type + L" resource: " + name;
}

}  // namespace

// No buffer is passed because only the outcome matters. Step and error are discarded, so every
// failure reads as false, not just a missing resource.
bool ResourceExists(const std::wstring& type, const std::wstring& name, ModuleHandle module) {
  Platform::ResourceStep step = Platform::ResourceStep::Find;
  uint32_t error = 0;
  return Platform::ReadResource(module, type, name, nullptr, step, error);
}

Bytes ResourceLoadBytes(ModuleHandle module, const std::wstring& type, const std::wstring& name) {
  Bytes data;
  // Starting at Find means that a failure reported without a step reads as "Invalid ...".
  Platform::ResourceStep step = Platform::ResourceStep::Find;
  uint32_t error = 0;
  if (!Platform::ReadResource(module, type, name, &data, step, error))
    throw SystemError(static_cast<int32_t>(error), FailureText(step, type, name));
  return data;
}

// UTF-16LE units; an odd last byte is dropped, no terminator is expected.
std::u16string ResourceLoadText(ModuleHandle module, const std::wstring& type, const std::wstring& name) {
  const Bytes data = ResourceLoadBytes(module, type, name);
  std::u16string text(data.size() / 2, u'\0');
  // Units are assembled byte by byte, low byte first, so neither the host's byte order nor the
  // data's alignment matters: 41 00 becomes 0x0041.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return text;
}

ResourceView::ResourceView(ModuleHandle module, const std::wstring& type, const std::wstring& name)
    : view_(std::make_unique<Platform::MappedResource>()) {
  Platform::ResourceStep step = Platform::ResourceStep::Find;
  uint32_t error = 0;
  // If this throws, ~ResourceView does not run and UnmapResource is not called; only the
  // MappedResource object itself is freed. MapResource must therefore leave nothing for the caller
  // to release on failure.
  if (!Platform::MapResource(module, type, name, *view_, step, error))
    throw SystemError(static_cast<int32_t>(error), FailureText(step, type, name));
}

// The body runs before view_ is destroyed, so the object still exists while its mapping is
// released.
ResourceView::~ResourceView() { Platform::UnmapResource(*view_); }

uint64_t ResourceView::size() const { return view_->size; }

const unsigned char* ResourceView::Piece(uint64_t offset, size_t length) {
  return Platform::ResourceBytes(*view_, offset, length);
}

ResourceFile::ResourceFile(const std::wstring& path) {
  uint32_t error = 0;
  // As in ResourceView, a throw here skips the destructor, so CloseResourceModule runs only for a
  // module that was opened.
  if (!Platform::OpenResourceModule(path, module_, error))
    throw SystemError(static_cast<int32_t>(error), L"Error opening \"" + path + L"\"");
}

ResourceFile::~ResourceFile() { Platform::CloseResourceModule(module_); }

}  // namespace Tamlib
