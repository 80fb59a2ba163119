// Bitmaps for the picture statics, loaded as the system loads bitmap files.
#pragma once
#include <windows.h>

#include <string>

#include "tamlib/files.h"

namespace Brantlow::Win32 {

// LoadImageW from the file (default size, DIB section, VGA colours). Failure:
// "Error loading " + quoted path with the system error. The caller owns the bitmap.
HBITMAP BitmapFromFile(const std::wstring& path);

// The bytes of a bitmap file, loaded through a temporary file that is deleted
// again whether or not the load succeeded.
HBITMAP BitmapFromBytes(const Tamlib::Bytes& bitmap);

// A bitmap file kept as a resource (the program's own for module nullptr).
HBITMAP BitmapFromResource(Tamlib::ModuleHandle module, const std::wstring& type, const std::wstring& name);

// Puts a bitmap into a picture static, which does not own it: the previous
// bitmap of the static is answered for the caller to delete.
HBITMAP SetStaticBitmap(HWND picture, HBITMAP bitmap);

}  // namespace Brantlow::Win32
