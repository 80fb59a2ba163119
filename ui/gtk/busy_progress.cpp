/*
 * Draws a row of progress blocks with cairo on a GTK drawing area. The setters hand their values
 * to model_, which works out the block layout, or store colours, and many of them queue a redraw;
 * GTK then calls OnDraw, which paints what Layout returns. In busy mode Start adds a GLib timer
 * whose ticks go through Step, moving the model on and queueing the next redraw. The signals and
 * the timer hold a bare pointer to the object, so the destructor has to detach both.
 */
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
  // Cairo centres a stroke on its path, so the half pixels keep the line sharp and inside the
  // block: for left 10 and right 20 the path runs from 10.5 to 19.5 and covers columns 10 and 19.
  cairo_rectangle(cr, left + 0.5, 0.5, right - left - 1, height - 1);
  cairo_stroke(cr);
}

}  // namespace

BusyProgress::BusyProgress() : widget_(gtk_drawing_area_new()) {
  // A new widget has a floating reference; sinking it gives this object its own, so the widget
  // survives removal from a container until the destructor.
  g_object_ref_sink(widget_);
  gtk_widget_set_name(widget_, "busy");
  g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(widget_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
}

BusyProgress::~BusyProgress() {
  Stop();
  // Others may still hold the widget after this, so its signals must not reach the destroyed
  // object.
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_unref(widget_);
}

void BusyProgress::SetBlockCount(int count) {
  model_.block_count = count;
  Recompute();
  Repaint();
}

void BusyProgress::SetCurrent(int current) {
  model_.current = current;
  Repaint();
}

void BusyProgress::SetGap(int gap) {
  model_.gap = gap;
  Recompute();
  Repaint();
}

void BusyProgress::SetRange(int lower, int upper) {
  model_.lower = lower;
  model_.upper = upper;
}

void BusyProgress::SetMode(int mode) {
  Stop();
  model_.SetMode(mode);
}

// Stops a running timer first, so there is one at most. The interval is read only here: a new one
// takes effect at the next Start.
void BusyProgress::Start() {
  if (model_.mode != Busy) return;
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
  model_.Step();
  Repaint();
}

void BusyProgress::SetBusyType(int type) { model_.SetBusyType(type); }
void BusyProgress::SetFillType(int type) { model_.SetFillType(type); }
void BusyProgress::SetGranularity(int granularity) { model_.SetGranularity(granularity); }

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
  model_.Recompute(width_);
}

void BusyProgress::Reset() { model_.Reset(); }

void BusyProgress::UseSystemColour(bool use) {
  use_system_colour_ = use;
  Repaint();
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
    // The strip must stay between the borders: with left 10 and right 20 the inside is columns 11
    // to 18, so a strip of 12 is cut to 8.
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
