/*
 * Turns an owner-drawn list box into a check list by keeping one state record per item, in the
 * same order as the items, while the texts stay in the list box. Mouse and space bar input arrives
 * through the subclass procedure and goes to Toggle, which changes the record, copies it to the
 * item data and asks for a repaint. The repaint comes back through the dialog, which forwards it
 * to Draw. Attach has to run before entries are added, because the records are only useful beside
 * a live list.
 */
#include "ui/win32/components_list.h"

#include <windowsx.h>

#include <algorithm>

#include "ui/win32/common_controls.h"

namespace Brantlow::Win32 {

namespace {

constexpr int kCheckSize = 13;
constexpr int kCheckMargin = 2;
constexpr int kTextIndent = 5;

}  // namespace

// 13 + 2 * 2 = 17 pixels. Drawing and the click test both take the width from here, so the painted
// column and the clickable one agree.
int CComponentsList::CheckColumnWidth() { return kCheckSize + 2 * kCheckMargin; }

// The highlight needs both flags: a selected but disabled entry gets black on the plain window
// colour, just like an unselected disabled one.
EntryColours ComponentEntryColours(bool enabled, bool selected) {
  // Disabled text is black, not the grey-text colour, so installed components
  // stay readable.
  if (enabled && selected) return {GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)};
  return {enabled ? GetSysColor(COLOR_WINDOWTEXT) : RGB(0, 0, 0), GetSysColor(COLOR_WINDOW)};
}

void CComponentsList::Attach(HWND list) {
  list_ = list;
  // The object's address travels as the subclass data, so the object must not move or die while
  // attached. The procedure and the id 1 together name the subclass, and removal has to give the
  // same pair.
  CommonControls::SetSubclass(list_, &CComponentsList::Subclass, 1, reinterpret_cast<DWORD_PTR>(this));
}

void CComponentsList::Detach() {
  // After WM_NCDESTROY the handle is already null, and only the records are left to drop.
  if (list_) CommonControls::RemoveSubclass(list_, &CComponentsList::Subclass, 1);
  list_ = nullptr;
  entries_.clear();
}

void CComponentsList::Clear() {
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  entries_.clear();
}

int CComponentsList::AddEntry(const std::wstring& text) {
  int index = int(SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  if (index < 0) return index;
  // A sorting list box may place the text in the middle, so the record goes in at the index the
  // list reports. With three entries and index 1, the old records 1 and 2 become 2 and 3. The min
  // keeps the position within the vector.
  entries_.insert(entries_.begin() + std::min<size_t>(size_t(index), entries_.size()), Entry{});
  for (int i = index; i < EntryCount(); ++i) Publish(i);
  return index;
}

// Works on disabled entries too, unlike Toggle, so the program can tick what the user cannot. An
// index out of range is ignored.
void CComponentsList::SetChecked(int entry, bool checked) {
  if (entry < 0 || entry >= EntryCount()) return;
  entries_[size_t(entry)].checked = checked;
  Publish(entry);
  InvalidateEntry(entry);
}

bool CComponentsList::IsChecked(int entry) const {
  return entry >= 0 && entry < EntryCount() && entries_[size_t(entry)].checked;
}

void CComponentsList::EnableEntry(int entry, bool enable) {
  if (entry < 0 || entry >= EntryCount()) return;
  entries_[size_t(entry)].enabled = enable;
  Publish(entry);
  InvalidateEntry(entry);
}

bool CComponentsList::IsEntryEnabled(int entry) const {
  return entry >= 0 && entry < EntryCount() && entries_[size_t(entry)].enabled;
}

// The state also rides in the entry's item data (bit 0 ticked, bit 1 enabled),
// where a test driver in another process can read it.
void CComponentsList::Publish(int entry) const {
  const Entry& state = entries_[size_t(entry)];
  // A new entry publishes 2 (clear, enabled), a ticked one 3, and a ticked entry that is disabled
  // 1.
  SendMessageW(list_, LB_SETITEMDATA, WPARAM(entry), LPARAM((state.checked ? 1 : 0) | (state.enabled ? 2 : 0)));
}

void CComponentsList::InvalidateEntry(int entry) const {
  RECT rect;
  // No background erase is asked for, since drawing a row fills both the box column and the text
  // area itself.
  if (SendMessageW(list_, LB_GETITEMRECT, WPARAM(entry), reinterpret_cast<LPARAM>(&rect)) != LB_ERR)
    InvalidateRect(list_, &rect, FALSE);
}

bool CComponentsList::Toggle(int entry) {
  // IsEntryEnabled also refuses an index out of range, which keeps the indexing below within the
  // vector.
  if (!IsWindowEnabled(list_) || !IsEntryEnabled(entry)) return false;
  entries_[size_t(entry)].checked = !entries_[size_t(entry)].checked;
  Publish(entry);
  // The whole list, as a check change repaints the control.
  InvalidateRect(list_, nullptr, FALSE);
  return true;
}

// Static and given the dialog, because a fixed-height list asks for its row height while it is
// being created, before Attach can have run. The font is therefore the dialog's.
void CComponentsList::Measure(HWND dialog, MEASUREITEMSTRUCT& measure) {
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  // At least 15 pixels, so the box keeps a pixel above and below: a font 13 high gives 15, one 20
  // high gives 20.
  measure.itemHeight = UINT(std::max<LONG>(metrics.tmHeight, kCheckSize + 2));
}

void CComponentsList::Draw(const DRAWITEMSTRUCT& draw) const {
  int entry = int(draw.itemID);
  // An empty list that gets the focus sends item -1, which has no record; only the focus rectangle
  // is drawn for it.
  if (int(draw.itemID) < 0 || entry >= EntryCount()) {
    if (draw.itemAction & ODA_FOCUS) DrawFocusRect(draw.hDC, &draw.rcItem);
    return;
  }
  DrawCheckBox(draw.hDC, draw.rcItem, entry);
  RECT text = draw.rcItem;
  text.left += CheckColumnWidth();
  DrawEntry(draw.hDC, text, entry, (draw.itemState & ODS_SELECTED) != 0, draw.itemAction);
}

void CComponentsList::DrawCheckBox(HDC dc, const RECT& item, int entry) const {
  RECT column{item.left, item.top, item.left + CheckColumnWidth(), item.bottom};
  // Filled before anything else, so a box that is no longer to be shown disappears.
  FillRect(dc, &column, GetSysColorBrush(COLOR_WINDOW));
  // Centres the box: in a row of 15 it starts 1 pixel down, in a row of 20 it starts 3 down.
  int top = item.top + (item.bottom - item.top - kCheckSize) / 2;
  RECT box{item.left + kCheckMargin, top, item.left + kCheckMargin + kCheckSize, top + kCheckSize};
  bool enabled = IsWindowEnabled(list_) && entries_[size_t(entry)].enabled;
  bool checked = entries_[size_t(entry)].checked;
  // No box for entries the user can neither tick nor clear and that are not to
  // be installed (installed components), on every kind of redraw.
  if (!enabled && !checked) return;
  UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
  if (checked) state |= DFCS_CHECKED;
  if (!enabled) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);
}

void CComponentsList::DrawEntry(HDC dc, const RECT& rect, int entry, bool selected, UINT action) const {
  // A pure focus change skips the text and only draws the focus rectangle, which is an XOR:
  // drawing it a second time removes it.
  if (action & (ODA_DRAWENTIRE | ODA_SELECT)) {
    bool enabled = IsWindowEnabled(list_) && entries_[size_t(entry)].enabled;
    EntryColours colours = ComponentEntryColours(enabled, selected);
    COLORREF old_text = SetTextColor(dc, colours.text);
    COLORREF old_background = SetBkColor(dc, colours.background);

    int length = int(SendMessageW(list_, LB_GETTEXTLEN, WPARAM(entry), 0));
    // One extra character for the terminator that LB_GETTEXT writes. A failed length of -1 counts
    // as 0, and a failed read leaves an empty text.
    std::wstring text(size_t(std::max(length, 0)) + 1, L'\0');
    text.resize(size_t(std::max<LRESULT>(SendMessageW(list_, LB_GETTEXT, WPARAM(entry),
                                                       reinterpret_cast<LPARAM>(text.data())), 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    // Text taller than the row starts at the row's top instead of above it: for 20 in 15 the
    // offset of -2 is cut to 0.
    int top = std::max<int>(rect.top, rect.top + (rect.bottom - rect.top - extent.cy) / 2);
    ExtTextOutW(dc, rect.left + kTextIndent, top, ETO_OPAQUE, &rect, text.c_str(), UINT(text.size()), nullptr);

    SetTextColor(dc, old_text);
    SetBkColor(dc, old_background);
  }
  if (action & ODA_FOCUS) DrawFocusRect(dc, &rect);
}

LRESULT CALLBACK CComponentsList::Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                           DWORD_PTR self_data) {
  auto* self = reinterpret_cast<CComponentsList*>(self_data);
  switch (message) {
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click, so both presses toggle.
    case WM_LBUTTONDBLCLK: {
      LRESULT result = CommonControls::DefSubclass(hwnd, message, wparam, lparam);  // selects and focuses
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
      RECT item;
      int entry = LOWORD(hit);
      // A high word other than 0 means the point lies outside the client area. With a left edge of
      // 0, x from 0 to 16 counts as the box.
      if (!HIWORD(hit) && SendMessageW(hwnd, LB_GETITEMRECT, WPARAM(entry), reinterpret_cast<LPARAM>(&item)) != LB_ERR &&
          point.x >= item.left && point.x < item.left + CheckColumnWidth())
        self->Toggle(entry);
      return result;
    }
    case WM_KEYDOWN:
      if (wparam == VK_SPACE) {
        // The caret item is the one with the keyboard focus. The key ends here, so the list's own
        // handling of it does not run.
        int entry = int(SendMessageW(hwnd, LB_GETCARETINDEX, 0, 0));
        if (entry >= 0) self->Toggle(entry);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      CommonControls::RemoveSubclass(hwnd, &CComponentsList::Subclass, 1);
      // Stops a later Detach from using a dead handle.
      self->list_ = nullptr;
      break;
  }
  return CommonControls::DefSubclass(hwnd, message, wparam, lparam);
}

}  // namespace Brantlow::Win32
