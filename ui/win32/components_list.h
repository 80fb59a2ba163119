// CComponentsList: the main dialog's list box (LBS_OWNERDRAWFIXED |
// LBS_HASSTRINGS) as a check list: each entry carries a check box left of its
// text and an enabled state. A click on the box of an enabled entry, or the
// space bar on it, ticks or clears it. Entries of installed or required
// components are disabled; a disabled entry whose box is clear shows no box.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace Brantlow::Win32 {

class CComponentsList {
 public:
  // Binds the control: subclasses the list box of the dialog.
  void Attach(HWND list);
  void Detach();
  HWND hwnd() const { return list_; }

  void Clear();
  int AddEntry(const std::wstring& text);
  int EntryCount() const { return int(entries_.size()); }
  void SetChecked(int entry, bool checked);
  bool IsChecked(int entry) const;
  void EnableEntry(int entry, bool enable);
  bool IsEntryEnabled(int entry) const;

  // The dialog forwards these from its own messages.
  static void Measure(HWND dialog, MEASUREITEMSTRUCT& measure);
  void Draw(const DRAWITEMSTRUCT& draw) const;

  // Width of the box column left of every entry's text.
  static int CheckColumnWidth();

 private:
  struct Entry {
    bool checked = false;
    bool enabled = true;
  };
  static LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                   DWORD_PTR self);
  // Ticks or clears the box of an enabled entry; answers whether it changed.
  bool Toggle(int entry);
  void DrawCheckBox(HDC dc, const RECT& item, int entry) const;
  void DrawEntry(HDC dc, const RECT& rect, int entry, bool selected, UINT action) const;
  void InvalidateEntry(int entry) const;
  void Publish(int entry) const;

  HWND list_ = nullptr;
  std::vector<Entry> entries_;
};

// The colours of an entry's text (the drawing rules of the list), for an entry
// that is enabled (the list and the entry both) and highlighted or not.
struct EntryColours {
  COLORREF text, background;
};
EntryColours ComponentEntryColours(bool enabled, bool selected);

}  // namespace Brantlow::Win32
