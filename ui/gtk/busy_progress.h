// The block-style busy indicator of the progress windows, drawn with cairo: a row
// of blocks of which one moves back and forth (or wraps), or which fill up to a
// point (a second fill type, and the progress mode). The animation is a GLib
// timer on the GTK thread, so current and direction are only ever touched there.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "ui/busy_progress_model.h"

namespace Brantlow::Gtk {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

class BusyProgress {
 public:
  using Mode = BusyProgressModel::Mode;
  using BusyType = BusyProgressModel::BusyType;
  using FillType = BusyProgressModel::FillType;
  static constexpr Mode Busy = BusyProgressModel::Busy, Progress = BusyProgressModel::Progress;
  static constexpr BusyType BackAndForth = BusyProgressModel::BackAndForth,
                            ForwardWrap = BusyProgressModel::ForwardWrap,
                            BackwardWrap = BusyProgressModel::BackwardWrap;
  static constexpr FillType OneBlock = BusyProgressModel::OneBlock, FillUp = BusyProgressModel::FillUp;

  BusyProgress();
  ~BusyProgress();
  BusyProgress(const BusyProgress&) = delete;
  BusyProgress& operator=(const BusyProgress&) = delete;

  GtkWidget* Widget() const { return widget_; }

  void SetBlockCount(int count);
  void SetCurrent(int current);
  void SetGap(int gap);
  void SetInterval(int milliseconds) { interval_ = milliseconds; }
  void SetRange(int lower, int upper);
  void SetMode(int mode);
  void Start();  // busy mode only
  void Stop();
  void Step();
  void SetBusyType(int type);
  void SetFillType(int type);
  void SetGranularity(int granularity);
  void SetBackground(Rgb colour);
  void SetBlockFill(Rgb colour);
  void SetBlockBorder(Rgb colour);
  void SetHighlightFill(Rgb colour);
  void SetHighlightBorder(Rgb colour);
  void Recompute();
  void Reset();
  void UseSystemColour(bool use);

  int Current() const { return model_.current; }
  int Direction() const { return model_.direction; }
  bool Running() const { return timer_ != 0; }

  using Block = BusyProgressModel::Block;
  std::vector<Block> Layout() const { return model_.Layout(); }

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  void Draw(cairo_t* cr) const;
  void Repaint();

  GtkWidget* widget_;
  BusyProgressModel model_;
  int width_ = 0, height_ = 0;  // the bounds; 0 until read
  double block_height_ = 0;
  guint timer_ = 0;
  int interval_ = 100;
  bool use_system_colour_ = true;
  Rgb background_{240, 240, 240};
  Rgb block_fill_{160, 190, 220};
  Rgb block_border_{50, 90, 135};
  Rgb highlight_fill_{190, 220, 255};
  Rgb highlight_border_{50, 90, 135};
};

}  // namespace Brantlow::Gtk
