// The extraction of the embedded payload on a worker thread: the segments are
// written out as SETUP_n.CAB into the cab path, the set is extracted there
// with the cabinet engine, and the cabinet files are deleted again.
//
// A run: set `cab_path`, Start, show the progress window while IsExecuting
// (unless silent), then Wait, which raises the worker's failure.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "base/thread_component.h"
#include "tamlib/files.h"

namespace Brantlow {

class ExtractComponent : public ThreadComponent {
 public:
  explicit ExtractComponent(Tamlib::ModuleHandle resource_module = nullptr) : module(resource_module) {}
  ~ExtractComponent() override;  // joins: the worker uses this object

  std::wstring cab_path;           // as configured; empty: the CABPATH default
  std::wstring resolved_cab_path;  // set by the run's first step
  Tamlib::ModuleHandle module;     // holds the "RES_CAB" segments
  // Told of each folder (outermost first) and file the run creates, on the
  // worker thread, as soon as it exists: the segments, the cab path's missing
  // levels and what the cabinets hold. May be empty.
  std::function<void(const std::wstring& path, bool folder)> on_created;

 protected:
  int32_t ExecOnThread() override;
  // From the worker thread; must return at once.
  virtual void OnStatus(const std::wstring& text) = 0;

 private:
  void ResolveCabPath();
  void WriteSegments();
  void ExtractCabinets();
  void DeleteCabinets();
};

// Where the statuses of an extraction go: the extraction window, which copies
// each text and posts it to its own thread, and drops it when it has no window.
class IExtractStatusSink {
 public:
  virtual ~IExtractStatusSink() = default;
  virtual void PostStatus(const std::wstring& text) = 0;
};

class ExtractCabProcessor : public ExtractComponent {
 public:
  ExtractCabProcessor(Tamlib::ModuleHandle resource_module, IExtractStatusSink* status_sink)
      : ExtractComponent(resource_module), sink(status_sink) {}
  ~ExtractCabProcessor() override { JoinQuietly(); }

  IExtractStatusSink* sink;  // not owned; may be absent (a silent run)

 protected:
  void OnStatus(const std::wstring& text) override {
    if (sink) sink->PostStatus(text);
  }
};

// The payload extraction of the command line and the install run, for callers
// that need no window: extracts into `cab_path` (empty: the CABPATH default)
// when the module carries a payload; `while_running` (may be empty) runs on
// the calling thread while the worker works, e.g. the modal extraction window.
// Raises the worker's failure. Returns false when there is no payload.
bool ExtractPayloadTo(const std::wstring& cab_path, IExtractStatusSink* sink,
                      const std::function<void(ExtractCabProcessor&)>& while_running = {},
                      Tamlib::ModuleHandle module = nullptr);

}  // namespace Brantlow
