// Detection against a large registry store: one parse of a ~100 MB export,
// the registry and product questions of a large document against it, and a
// product-code check among 1,000 products, each beside its reference measured
// in the same run. Every measurement runs in a fresh child process, so each
// starts with nothing parsed and its peak memory is its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tamlib/guid.h"
#include "tamlib/installer.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProducts = 1000;
constexpr int kFillerKeys = 190000;

// The index appears in the first and last groups, so each product gets its own code: 1 gives
// {5EED0001-0000-4000-8000-000000000001}.
std::wstring ProductCode(int i) { return Tamlib::FormatString(L"{%08X-0000-4000-8000-%012X}", 0x5EED0000 + i, i); }
// The full index at the end keeps keys distinct while vendors and products repeat: 5000 gives
// Vendor236, Product0999, Component05000. The checks rebuild keys through this function, so they
// match what WriteStore wrote.
std::wstring FillerKey(int i) {
  return Tamlib::FormatString(L"SOFTWARE\\Vendor%03d\\Product%04d\\Component%05d", i % 397, i % 4001, i);
}

// A store shaped like a machine's export: many keys with a few strings, a
// number and some binary data each, and the Windows Installer keys of 1,000
// products.
void WriteStore(const fs::path& file) {
  std::u16string text = u"Windows Registry Editor Version 5.00\r\n";
  const auto add = [&](const std::wstring& line) { text += Tamlib::ToUtf16(line); };
  for (int i = 0; i < kFillerKeys; ++i) {
    add(L"\r\n[HKEY_LOCAL_MACHINE\\" + FillerKey(i) + L"]\r\n");
    add(Tamlib::FormatString(L"\"DisplayName\"=\"Component %d of a product with a long name\"\r\n", i));
    // Backslashes are escaped twice, for C++ and for the .reg format, so four here stand for one
    // in the stored value.
    add(Tamlib::FormatString(L"\"Path\"=\"C:\\\\Program Files\\\\Vendor %d\\\\bin\\\\tool%d.exe\"\r\n", i % 397, i));
    add(Tamlib::FormatString(L"\"Count\"=dword:%08x\r\n", i));
    // The trailing backslash continues the hex list on the next line, so the parse has to join
    // lines too.
    add(L"\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\r\n"
        L"  18,19,1a,1b,1c,1d,1e,1f\r\n");
  }
  for (int i = 0; i < kProducts; ++i) {
    // Installer keys name a product by the packed form of its code, not by the braced text.
    const std::wstring packed = Tamlib::PackGuid(Tamlib::TextToGuid(ProductCode(i)));
    add(L"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\" + packed + L"]\r\n");
    add(Tamlib::FormatString(L"\"ProductName\"=\"Product %d\"\r\n\"Version\"=dword:01000000\r\n", i));
    add(L"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\" + packed + L"\\SourceList]\r\n");
    add(L"\"PackageName\"=\"product.msi\"\r\n");
    add(L"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\"
        L"Products\\" + packed + L"\\InstallProperties]\r\n");
    add(Tamlib::FormatString(L"\"DisplayVersion\"=\"1.0.%d\"\r\n", i));
  }
  text += u"\r\n";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  // This is the UTF-16 little-endian byte order mark. The text after it is written in the
  // machine's own byte order, so the two agree on little-endian machines.
  std::fputs("\xFF\xFE", out);
  std::fwrite(text.data(), 2, text.size(), out);
  std::fclose(out);
}

struct Measure {
  double seconds = 0;
  double peak_mb = 0;
};

// Runs `work` in a child; its time and peak resident memory.
Measure InChild(const std::function<void()>& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    // The clock starts inside the child, so the cost of the fork is left out.
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (write(pipe_fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(2);
    // _exit skips the exit handlers and stream buffers inherited from the parent, which would
    // otherwise run or be flushed a second time.
    _exit(0);
  }
  // The parent must drop its own write end; otherwise the read below would block forever if the
  // child died without writing.
  close(pipe_fds[1]);
  Measure measure;
  if (read(pipe_fds[0], &measure.seconds, sizeof measure.seconds) != sizeof measure.seconds) std::abort();
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the largest peak
  // of all children so far.
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  // Linux counts ru_maxrss in kilobytes, so this yields units of 2^20 bytes.
  measure.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return measure;
}

// The first question parses the store; this one finds nothing.
void Parse() { benchmark::DoNotOptimize(Tamlib::KeyOrValueExists(Tamlib::RootKey::LocalMachine, L"SOFTWARE\\None", L"", 0)); }

void ProductCheck(int i) {
  const Tamlib::Guid product = Tamlib::TextToGuid(ProductCode(i));
  // A miss aborts the child and with it the benchmark, so the time of a failed lookup is never
  // reported as a result.
  if (!Tamlib::IsProductInstalled(product)) std::abort();
  benchmark::DoNotOptimize(Tamlib::GetProductVersion(product));
}

void RegistryAndProductChecks() {
  // The fixed seed makes every child ask the same questions in the same order, which keeps the
  // samples comparable.
  std::mt19937 random(7);
  for (int i = 0; i < 1000; ++i) {
    const std::wstring key = FillerKey(static_cast<int>(random() % kFillerKeys));
    // Half the questions only test for a value and half read a string.
    if (i % 2)
      benchmark::DoNotOptimize(Tamlib::KeyOrValueExists(Tamlib::RootKey::LocalMachine, key, L"Count", Tamlib::View64));
    else
      benchmark::DoNotOptimize(Tamlib::ReadStringValue(Tamlib::RootKey::LocalMachine, key, L"DisplayName", Tamlib::View64));
  }
  for (int i = 0; i < 100; ++i) ProductCheck(static_cast<int>(random() % kProducts));
}

void BM_Detection(benchmark::State& state) {
  // The process id keeps benchmarks running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("detection_bench." + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path store = folder / "registry.reg";
  InChild([&] { WriteStore(store); });  // the generator's memory is not ours
  // Set before the measuring children are forked, since they inherit the environment from this
  // process.
  setenv("BRANTLOW_REGISTRY", store.c_str(), 1);
  const double file_mb = static_cast<double>(fs::file_size(store)) / 1e6;

  std::vector<double> parse, document, nothing, product, base_peak, parse_peak;
  for (auto _ : state) {
    // The kinds of measurement alternate within a turn, so a passing load on the machine does not
    // fall on one kind alone. The parent itself must ask the registry nothing, or its children
    // would inherit a parsed store.
    for (int turn = 0; turn < 3; ++turn) {
      // An empty child shows the memory that comes with the fork itself; it is subtracted from the
      // parse's peak below.
      const Measure empty = InChild([] {});
      const Measure p = InChild(Parse);
      const Measure d = InChild([] {
        Parse();
        RegistryAndProductChecks();
      });
      const Measure one = InChild([] {
        Parse();
        ProductCheck(kProducts / 2);
      });
      parse.push_back(p.seconds);
      document.push_back(d.seconds);
      // The reference for a single product check is the parse with a question that finds nothing,
      // so the same sample goes into both lists.
      nothing.push_back(p.seconds);
      product.push_back(one.seconds);
      base_peak.push_back(empty.peak_mb);
      parse_peak.push_back(p.peak_mb);
    }
  }
  // Takes a copy, so sorting leaves the samples in order. Three samples give index 1, the middle
  // one; an empty list is not allowed.
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["store_MB"] = file_mb;
  state.counters["parse_MBps"] = file_mb / median(parse);
  // file_mb counts 10^6 bytes and the peaks 2^20, hence the conversion: a 100 MB file is about
  // 95.4 of the larger units, so a peak 190.7 above the base gives 2.0.
  state.counters["parse_peak_over_file"] = (median(parse_peak) - median(base_peak)) / (file_mb / 1.048576);
  // The document's time includes its own parse, so 1.0 would mean that the questions cost nothing.
  state.counters["document_over_parse"] = median(document) / median(parse);
  state.counters["product_check_over_none"] = median(product) / median(nothing);
  fs::remove_all(folder);
}

}  // namespace

// One iteration is enough because the loop body takes three samples of each kind itself.
BENCHMARK(BM_Detection)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
