#include "ui/gtk/busy_progress.h"

#include <algorithm>

namespace Brantlow::Gtk {

namespace {

void SetColour(cairo_t* cr, Rgb colour) {
  cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

// A GDI rectangle: a one-pixel border inside [left, right) x [0, height) around the fill.
void DrawRectangle(cairo_t* cr, int left, int right, int height, Rgb border, Rgb fill) {
  if (right <= left || height <= 0) return;
  SetColour(cr, fill);
  cairo_rectangle(cr, left, 0, right - left, height);
  cairo_fill(cr);
  SetColour(cr, border);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, left + 0.5, 0.5, right - left - 1, height - 1);
  cairo_stroke(cr);
}

}  // namespace

BusyProgress::BusyProgress() : widget_(gtk_drawing_area_new()) {
  g_object_ref_sink(widget_);
  gtk_widget_set_name(widget_, "busy");
  g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(widget_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
}

BusyProgress::~BusyProgress() {
  Stop();
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_unref(widget_);
}

void BusyProgress::SetBlockCount(int count) {
  block_count_ = count;
  Recompute();
  Repaint();
}

void BusyProgress::SetCurrent(int current) {
  current_ = current;
  Repaint();
}

void BusyProgress::SetGap(int gap) {
  gap_ = gap;
  Recompute();
  Repaint();
}

void BusyProgress::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
}

void BusyProgress::SetMode(int mode) {
  Stop();
  if (mode != Busy && mode != Progress) return;
  mode_ = mode;
  if (mode == Progress) direction_ = 1;
}

void BusyProgress::Start() {
  if (mode_ != Busy) return;
  Stop();
  timer_ = g_timeout_add(
      std::max(interval_, 1),
      [](gpointer self) -> gboolean {
        static_cast<BusyProgress*>(self)->Step();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void BusyProgress::Stop() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

void BusyProgress::Step() {
  if (mode_ == Busy) {
    int n = fill_type_ == OneBlock ? block_count_ : fill_type_ == FillUp ? fill_extent_ : 0;
    if (busy_type_ == BackAndForth) {
      if (current_ >= n - 1) direction_ = -1;
      if (current_ <= 0) direction_ = 1;
    } else if (busy_type_ == ForwardWrap) {
      if (current_ + 1 == n) current_ = -1;
    } else if (busy_type_ == BackwardWrap) {
      if (current_ == 0) current_ = n;
    }
  }
  current_ += direction_;
  Repaint();
}

void BusyProgress::SetBusyType(int type) {
  busy_type_ = type;
  if (mode_ != Busy) return;
  if (type == ForwardWrap) direction_ = 1;
  if (type == BackwardWrap) direction_ = -1;
}

void BusyProgress::SetFillType(int type) {
  if (mode_ != Busy) return;
  fill_type_ = type;
  Reset();
  if (type == FillUp) fill_extent_ = granularity_ * block_count_;
}

void BusyProgress::SetGranularity(int granularity) {
  granularity_ = granularity;
  SetFillType(fill_type_);
}

void BusyProgress::SetBackground(Rgb colour) {
  background_ = colour;
  Repaint();
}
void BusyProgress::SetBlockFill(Rgb colour) {
  block_fill_ = colour;
  Repaint();
}
void BusyProgress::SetBlockBorder(Rgb colour) {
  block_border_ = colour;
  Repaint();
}
void BusyProgress::SetHighlightFill(Rgb colour) {
  highlight_fill_ = colour;
  Repaint();
}
void BusyProgress::SetHighlightBorder(Rgb colour) {
  highlight_border_ = colour;
  Repaint();
}

void BusyProgress::Recompute() {
  if (width_ == 0 || height_ == 0) {
    width_ = gtk_widget_get_allocated_width(widget_);
    height_ = gtk_widget_get_allocated_height(widget_);
  }
  block_height_ = height_;
  block_width_ = block_count_ > 0 ? double(width_ - block_count_ * gap_) / block_count_ : 0;
}

void BusyProgress::Reset() {
  if (mode_ == Busy) {
    if (busy_type_ == BackwardWrap) {
      current_ = fill_type_ == FillUp ? granularity_ * block_count_ : block_count_;
      direction_ = -1;
    } else {
      current_ = 0;
      direction_ = 1;
    }
  } else {
    current_ = 0;
    direction_ = 1;
  }
}

void BusyProgress::UseSystemColour(bool use) {
  use_system_colour_ = use;
  Repaint();
}

std::vector<BusyProgress::Block> BusyProgress::Layout() const {
  std::vector<Block> blocks;
  bool up_to = HighlightsUpTo();
  if (mode_ == Busy && fill_type_ != OneBlock && fill_type_ != FillUp) return blocks;
  int last = -1, part = 0;
  if (up_to) {
    int span = mode_ == Busy ? fill_extent_ : upper_ - lower_;
    // An empty range fills nothing rather than dividing by zero.
    double d = span != 0 ? double(current_) / span * block_count_ : 0;
    last = int(d) - 1;
    part = int((d - 1 - last) * block_width_);
  }
  double left = 0;
  for (int i = 0; i < block_count_; ++i) {
    Block block{int(left), int(left + block_width_), false, 0};
    if (up_to) {
      block.highlighted = i <= last;
      if (i == last + 1 && part != 0) block.strip = part;
    } else {
      block.highlighted = i == current_;
    }
    blocks.push_back(block);
    left += gap_ + block_width_;
  }
  return blocks;
}

void BusyProgress::Draw(cairo_t* cr) const {
  int height = int(block_height_);
  if (!use_system_colour_) {
    SetColour(cr, background_);
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_fill(cr);
  }  // else the window's own background shows, the desktop's button face
  for (const Block& block : Layout()) {
    if (block.highlighted) {
      DrawRectangle(cr, block.left, block.right, height, highlight_border_, highlight_fill_);
      continue;
    }
    DrawRectangle(cr, block.left, block.right, height, block_border_, block_fill_);
    int strip = std::min(block.strip, block.right - 1 - (block.left + 1));
    if (strip > 0 && height > 2) {
      SetColour(cr, highlight_fill_);
      cairo_rectangle(cr, block.left + 1, 1, strip, height - 2);
      cairo_fill(cr);
    }
  }
}

void BusyProgress::Repaint() { gtk_widget_queue_draw(widget_); }

gboolean BusyProgress::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* control = static_cast<BusyProgress*>(self);
  if (control->width_ == 0 || control->height_ == 0) control->Recompute();
  control->Draw(cr);
  return TRUE;
}

void BusyProgress::OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* control = static_cast<BusyProgress*>(self);
  control->width_ = allocation->width;
  control->height_ = allocation->height;
  control->Recompute();
}

}  // namespace Brantlow::Gtk
