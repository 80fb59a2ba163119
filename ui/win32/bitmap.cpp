/*
 * Three sources end in one loader: a resource is read into bytes, bytes are written to a temporary
 * file, and LoadImageW reads that file. A failed load of bytes or a resource therefore names the
 * temporary file in its error.
 */
#include "ui/win32/bitmap.h"

#include "tamlib/error.h"

namespace Brantlow::Win32 {

HBITMAP BitmapFromFile(const std::wstring& path) {
  constexpr UINT kOptions = LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_VGACOLOR | LR_CREATEDIBSECTION;  // 0x20D0
  auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, kOptions));
  if (!bitmap) throw Tamlib::LastSystemError(L"Error loading \"" + path + L"\"");
  return bitmap;
}

HBITMAP BitmapFromBytes(const Tamlib::Bytes& bytes) {
  std::wstring file = Tamlib::FileTemporaryName();
  // Declared before the write, so a write that throws still has its partial file deleted.
  struct Remover {
    const std::wstring& file;
    ~Remover() { DeleteFileW(file.c_str()); }
  } remover{file};
  Tamlib::FileWriteAll(file, bytes);
  return BitmapFromFile(file);
}

HBITMAP BitmapFromResource(Tamlib::ModuleHandle module, const std::wstring& type, const std::wstring& name) {
  return BitmapFromBytes(Tamlib::ResourceLoadBytes(module, type, name));
}

HBITMAP SetStaticBitmap(HWND picture, HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(
      SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

}  // namespace Brantlow::Win32
