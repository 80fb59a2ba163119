// Extraction speed and memory of the payload: a 256 MB MSZIP payload in
// segments of 32,768,000 bytes, extracted by the payload component (segments
// written out, the set extracted through the engine, cabinets removed) and,
// for comparison, the engine alone and cabextract on the same set.
//
// Goals: the engine within 5% of cabextract; the component's peak memory at
// most one segment + 8 MB above what the process held before (reported as the
// counter "peak_over_base_MB", with "segment_MB" beside it).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/session.h"
#include "payload/cabinet_extract.h"
#include "payload/extract_component.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/process_wide.h"
#include "tamlib/resource_writer.h"
#include "tools/cab_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kPayloadSize = 256u << 20;
constexpr uint32_t kSegmentSize = 32768000;

// Installer-like content: runs of text, tables and noise, so MSZIP works for
// its living without being trivial.
Tamlib::Bytes PayloadPart(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Tamlib::Bytes data;
  data.reserve(size);
  while (data.size() < size) {
    switch (random() % 3) {
      case 0:
        for (int i = 0; i < 2000; ++i) data.push_back(static_cast<unsigned char>(random()));
        break;
      case 1: {
        std::string line = "Component " + std::to_string(random() % 1000) + " installs file " +
                           std::to_string(random()) + "\r\n";
        for (int i = 0; i < 40; ++i) data.insert(data.end(), line.begin(), line.end());
        break;
      }
      default:
        for (int i = 0; i < 4000; ++i) data.push_back(static_cast<unsigned char>(i & 0x3F));
    }
  }
  data.resize(size);
  return data;
}

struct Fixture {
  fs::path root;
  fs::path set;      // SETUP_n.CAB files
  fs::path program;  // a copy of this program carrying the segments
  int segments = 0;

  Fixture() {
    root = fs::temp_directory_path() / ("brl-extract-bench-" + std::to_string(std::random_device()()));
    set = root / "set";
    fs::create_directories(set);
    Brantlow::Pack::CabOptions options;
    options.segment_size = kSegmentSize;
    Brantlow::Pack::CabWriter writer(options);
    const size_t files = 16;
    for (size_t i = 0; i < files; ++i)
      writer.AddData(L"file" + std::to_wstring(i) + L".bin", PayloadPart(kPayloadSize / files, static_cast<unsigned>(i)));
    std::vector<Tamlib::Bytes> cabinets = writer.Finish();
    std::vector<Tamlib::ResourceEntry> entries;
    for (size_t i = 0; i < cabinets.size(); ++i) {
      std::string name = "SETUP_" + std::to_string(i + 1);
      std::ofstream(set / (name + ".CAB"), std::ios::binary)
          .write(reinterpret_cast<const char*>(cabinets[i].data()), static_cast<std::streamsize>(cabinets[i].size()));
      entries.push_back({L"RES_CAB", Tamlib::ToWide(name), std::move(cabinets[i])});
    }
    segments = static_cast<int>(entries.size());
    program = root / "setup";
    Tamlib::WriteResources(Tamlib::ModuleFileName(), program.wstring(), entries);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_EngineExtract(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    fs::path out = f.root / "engine-out";
    Cabinet::CExtract engine;
    if (!engine.CreateContext() || !engine.ExtractFile((f.set / "SETUP_1.CAB").wstring(), out.wstring(), nullptr))
      state.SkipWithError(Tamlib::ToAnsi(engine.LastErrorText()).c_str());
    engine.CleanUp();
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayloadSize));
}

void BM_Cabextract(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    fs::path out = f.root / "cabextract-out";
    std::string command = "cabextract -q -d '" + out.string() + "' '" + (f.set / "SETUP_1.CAB").string() + "'";
    if (std::system(command.c_str()) != 0) state.SkipWithError("cabextract failed");
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayloadSize));
}

long CurrentKilobytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The component runs in a fresh process of this program, so its peak memory
// is its own and not the fixture's: prints "peak_kb base_kb".
int MeasureComponent(const char* program, const char* out) {
  Tamlib::InstallerLog log;
  log.SetLogFile(Tamlib::ToWide(std::string(out) + ".log"));
  Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(&log);
  Brantlow::InstallerSession session;
  Tamlib::ProcessWide<Brantlow::InstallerSession>::Set(&session);
  Tamlib::ResourceFile module(Tamlib::ToWide(program));
  long base = CurrentKilobytes();
  int result = 0;
  try {
    Brantlow::ExtractPayloadTo(Tamlib::ToWide(out), nullptr, {}, module.module());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    result = 1;
  }
  std::printf("%ld %ld\n", PeakKilobytes(), base);
  Tamlib::ProcessWide<Brantlow::InstallerSession>::Set(nullptr);
  Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(nullptr);
  return result;
}

std::string g_self;

void BM_PayloadComponent(benchmark::State& state) {
  Fixture& f = TheFixture();
  long peak = 0, base = 0;
  for (auto _ : state) {
    fs::path out = f.root / "component-out";
    std::string command = "'" + g_self + "' --measure-component '" + f.program.string() + "' '" + out.string() + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child || std::fscanf(child, "%ld %ld", &peak, &base) != 2 || pclose(child) != 0)
      state.SkipWithError("the measuring process failed");
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
  state.counters["peak_over_base_MB"] = static_cast<double>(peak - base) / 1024.0;
  state.counters["segment_MB"] = kSegmentSize / 1048576.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayloadSize));
}

// Real time: the work of two of them happens in other processes.
BENCHMARK(BM_PayloadComponent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_EngineExtract)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Cabextract)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--measure-component") return MeasureComponent(argv[2], argv[3]);
  g_self = fs::canonical("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
