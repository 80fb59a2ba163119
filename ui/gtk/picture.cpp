/*
 * Decodes an image from a path or from memory with gdk-pixbuf; a failure becomes a thrown
 * Tamlib::SystemError coded by CodeOf, and a returned pixbuf carries a reference the caller must
 * release.
 */
#include "ui/gtk/picture.h"

#include "tamlib/error.h"
#include "tamlib/native_path.h"

namespace Brantlow::Gtk {

namespace {

constexpr int32_t kInvalidData = 13;  // ERROR_INVALID_DATA: the bytes are no picture

// A null error, or one outside the file domain such as a decoder's, gives kInvalidData.
int32_t CodeOf(const GError* error) {
  if (error && error->domain == G_FILE_ERROR) {
    switch (error->code) {
      case G_FILE_ERROR_NOENT: return Tamlib::Win32Error::FileNotFound;
      case G_FILE_ERROR_ACCES:
      case G_FILE_ERROR_PERM: return Tamlib::Win32Error::AccessDenied;
      case G_FILE_ERROR_NOMEM: return Tamlib::Win32Error::NotEnoughMemory;
      default: break;
    }
  }
  return kInvalidData;
}

}  // namespace

GdkPixbuf* PixbufFromFile(const std::wstring& path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(Tamlib::NativePath(path).c_str(), &error);
  if (pixbuf) return pixbuf;
  int32_t code = CodeOf(error);
  g_clear_error(&error);
  throw Tamlib::SystemError(code, L"Error loading \"" + path + L"\"");
}

GdkPixbuf* PixbufFromBytes(const Tamlib::Bytes& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // After a failed write, error already holds the cause and a GError must not be set twice, so
  // close gets null.
  bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns the pixbuf it hands out; without this reference the unref below could free it.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  int32_t code = CodeOf(error);
  g_clear_error(&error);
  if (!pixbuf) throw Tamlib::SystemError(code, L"LoadImageW");
  return pixbuf;
}

}  // namespace Brantlow::Gtk
