// Extraction speed and memory of the payload: a 256 MB MSZIP payload in
// segments of 32,768,000 bytes, extracted by the payload component (segments
// written out, the set extracted through the engine, cabinets removed) and,
// for comparison, the engine alone and cabextract on the same set.
//
// Goals: the engine within 5% of cabextract; the component's peak memory at
// most 16 MB above what the process held before (reported as the counter
// "peak_over_base_MB", with "segment_MB" beside it).
//
// Then, side by side in the same run, the real program: `setup /q /ExtractCab`
// of a packed setup against the same steps by hand (copy the segments out,
// cabextract, delete the segments), in alternating rounds, printing the ratio
// of the medians (goal: at most 1.05), and its peak memory against a setup
// without payload (goal: at most 16 MB above it). `--stub PATH` measures
// another build of brantlow (an older one, for a before-and-after figure).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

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
std::string g_stub;  // the brantlow measured side by side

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

struct Run {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// Runs the command in `folder` with the environment given and waits for it:
// wall time and the peak resident memory the system accounted to it. A
// process forked from this one would count this one's memory as its own, so
// a fresh process of this program (--measure-command) starts it and tells.
Run Spawn(const std::vector<std::string>& args, const fs::path& folder, const std::vector<std::string>& env) {
  std::string command = "'" + g_self + "' --measure-command '" + folder.string() + "'";
  for (const std::string& e : env) command = "'" + e + "' " + command;
  command = "env -i " + command;
  for (const std::string& a : args) command += " '" + a + "'";
  Run run;
  FILE* child = popen(command.c_str(), "r");
  if (!child || std::fscanf(child, "%lf %ld %d", &run.seconds, &run.peak_kb, &run.status) != 3) run.status = -1;
  if (child && pclose(child) != 0) run.status = -1;
  return run;
}

// The child side: prints "seconds peak_kb status" of the command.
int MeasureCommand(const char* folder, char** args) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (chdir(folder) != 0) _exit(127);
    execv(args[0], args);
    _exit(127);
  }
  int status = -1;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%f %ld %d\n", seconds, usage.ru_maxrss, status);
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void SideBySide() {
  Fixture& f = TheFixture();
  const fs::path root = f.root / "side";
  fs::create_directories(root / "payload");
  fs::create_directories(root / "tmp");
  for (size_t i = 0; i < 16; ++i) {
    Tamlib::Bytes part = PayloadPart(kPayloadSize / 16, static_cast<unsigned>(i));
    std::ofstream(root / "payload" / ("file" + std::to_string(i) + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
  }
  std::ofstream(root / "c.xml") << "<configurations><schema version=\"1.7.29433.0\"/>"
                                   "<configuration type=\"install\"/></configurations>";
  const std::string pack = (fs::path(g_self).parent_path().parent_path() / "brantlow-pack").string();
  const std::vector<std::string> env = {"TMPDIR=" + (root / "tmp").string(), "BRANTLOW_UI=console", "LANG=C.UTF-8",
                                        "PATH=/usr/bin:/bin"};
  auto packed = [&](const std::string& name, bool payload) {
    std::vector<std::string> args = {pack, "--config", "c.xml", "-o", name, "--stub", g_stub};
    if (payload) args.insert(args.end(), {"--payload", "payload", "--segment-size", std::to_string(kSegmentSize)});
    if (Spawn(args, root, env).status != 0) std::fprintf(stderr, "packing %s failed\n", name.c_str());
    return (root / name).string();
  };
  const std::string setup = packed("setup", true), empty = packed("setup-empty", false);
  // The segments as the setup carries them, for the steps by hand.
  fs::create_directories(root / "set");
  Tamlib::ResourceFile module(Tamlib::ToWide(setup));
  int segments = 0;
  while (Tamlib::ResourceExists(L"RES_CAB", L"SETUP_" + std::to_wstring(segments + 1), module.module())) {
    ++segments;
    Tamlib::Bytes data = Tamlib::ResourceLoadBytes(module.module(), L"RES_CAB", L"SETUP_" + std::to_wstring(segments));
    std::ofstream(root / "set" / ("SETUP_" + std::to_string(segments) + ".CAB"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  const std::string by_hand =
      "mkdir -p by-hand && cp set/SETUP_*.CAB by-hand/ && cabextract -q -d by-hand by-hand/SETUP_1.CAB && "
      "rm by-hand/SETUP_*.CAB";

  const int rounds = 7;
  std::vector<double> program_s, hand_s;
  long peak = 0, empty_peak = 0;
  bool failed = false;
  for (int round = 0; round < rounds * 2; ++round) {
    std::error_code ignored;
    fs::remove_all(root / "SupportFiles", ignored);
    fs::remove_all(root / "by-hand", ignored);
    if ((round % 2 == 0) == (round / 2 % 2 == 0)) {
      Run run = Spawn({setup, "/q", "/ExtractCab"}, root, env);
      failed = failed || run.status != 0;
      program_s.push_back(run.seconds);
      peak = std::max(peak, run.peak_kb);
    } else {
      Run run = Spawn({"/bin/sh", "-c", by_hand}, root, env);
      failed = failed || run.status != 0;
      hand_s.push_back(run.seconds);
    }
  }
  for (int round = 0; round < 3; ++round) empty_peak = std::max(empty_peak, Spawn({empty, "/q", "/ExtractCab"}, root, env).peak_kb);
  if (failed) std::printf("a run failed: the figures below do not count\n");
  std::printf("\nside by side: %zu MiB payload in %d segments, %d rounds each, alternating, medians\n",
              kPayloadSize >> 20, segments, rounds);
  std::printf("  setup /q /ExtractCab            %8.1f ms\n", Median(program_s) * 1000);
  std::printf("  by hand (cp, cabextract, rm)    %8.1f ms\n", Median(hand_s) * 1000);
  std::vector<double> pairs;  // each round's two runs ran back to back: their ratio is the steadier figure
  for (size_t i = 0; i < program_s.size() && i < hand_s.size(); ++i) pairs.push_back(program_s[i] / hand_s[i]);
  std::printf("  ratio of the medians            %8.3f   (goal: at most 1.05)\n", Median(program_s) / Median(hand_s));
  std::printf("  median of the rounds' ratios    %8.3f   (%.3f to %.3f)\n", Median(pairs),
              *std::min_element(pairs.begin(), pairs.end()), *std::max_element(pairs.begin(), pairs.end()));
  std::printf("  peak memory with payload        %8.1f MB\n", peak / 1024.0);
  std::printf("  peak memory without payload     %8.1f MB\n", empty_peak / 1024.0);
  std::printf("  difference                      %8.1f MB (goal: at most 16)\n", (peak - empty_peak) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--measure-component") return MeasureComponent(argv[2], argv[3]);
  if (argc >= 4 && std::string(argv[1]) == "--measure-command") return MeasureCommand(argv[2], argv + 3);
  g_self = fs::canonical("/proc/self/exe").string();
  g_stub = (fs::path(g_self).parent_path().parent_path() / "brantlow").string();
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--stub") {
      g_stub = fs::canonical(argv[i + 1]).string();
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SideBySide();
  return 0;
}
