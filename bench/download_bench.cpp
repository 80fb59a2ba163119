// Download speed and memory: a 1 GB file from a loopback HTTP server, fetched
// by Brantlow's download path (DownloadFile::Download with a progress callback
// that formats every status, as the download window's does) and, for
// comparison, by the curl command, each in a fresh process writing into the
// benchmark's temporary folder.
//
// Goals: Brantlow at no less than 90% of curl's throughput in the same run
// (the counter "brantlow_pct_of_curl"); flat memory: the download's peak
// over what the process held before ("peak_over_base_MB") is the same for
// 64 MB and for 1 GB; a download verified by its sha256 in at most half the
// time of `curl -o` followed by `sha256sum` ("verified_ratio"); the hash of a
// file alone at least as fast as `sha256sum` ("hash_ratio", at most 1).
//
// The server is this program in a forked child: it answers "GET /<n>" with n
// bytes of a generated pattern, so the source never touches the disk. It
// listens on 127.0.0.1 at a port the system picks, ends by itself after ten
// minutes, and is stopped by its process id when the benchmark ends.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "download/download_file.h"
#include "tamlib/log.h"
#include "tamlib/process_wide.h"
#include "tamlib/sha256.h"
#include "tamlib/strings.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMegabyte = 1u << 20;
constexpr unsigned kServerLifetimeSeconds = 600;

// --- the loopback server ---------------------------------------------------

bool SendAll(int socket, const char* data, size_t size) {
  while (size) {
    ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void Answer(int client, const std::vector<char>& pattern) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<size_t>(got));
  }
  uint64_t size = 0;
  if (request.rfind("GET /", 0) == 0) size = std::strtoull(request.c_str() + 5, nullptr, 10);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(size) + "\r\nConnection: close\r\n\r\n";
  if (!SendAll(client, head.data(), head.size())) return;
  while (size) {
    const size_t part = size < pattern.size() ? static_cast<size_t>(size) : pattern.size();
    if (!SendAll(client, pattern.data(), part)) return;
    size -= part;
  }
  shutdown(client, SHUT_WR);
  while (recv(client, buffer, sizeof buffer, 0) > 0) {
  }
}

[[noreturn]] void Serve(int listener, pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(0);  // the benchmark ended before the line above
  alarm(kServerLifetimeSeconds);
  std::vector<char> pattern(4 * kMegabyte);
  std::mt19937 random(7);
  for (char& c : pattern) c = static_cast<char>(random());
  for (;;) {
    int client = accept(listener, nullptr, nullptr);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      _exit(1);
    }
    Answer(client, pattern);
    close(client);
  }
}

struct Server {
  pid_t pid = -1;
  int port = 0;

  Server() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("loopback server");
      std::exit(1);
    }
    port = ntohs(address.sin_port);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) Serve(listener, parent);
    close(listener);
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string Url(uint64_t size) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(size);
  }
};

struct Fixture {
  fs::path root;
  Server server;

  Fixture() {
    root = fs::temp_directory_path() / ("brl-download-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(root);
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

// --- the measured download, in its own process --------------------------------

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long CurrentKilobytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the download window's callback costs on the worker thread: it keeps the
// latest status text for its own thread.
class StatusKeeper : public Brantlow::IDownloadCallback {
 public:
  void Connecting() override {}
  void SendingRequest() override {}
  void DownloadStatus(uint32_t done, uint32_t, const std::wstring& status) override {
    last_done = done;
    text = status;
  }
  void DownloadComplete() override {}
  void DownloadError(const std::wstring&) override {}
  bool IsDownloadCancelled() const override { return false; }
  void DownloadCancel() override {}

  uint32_t last_done = 0;
  std::wstring text;
};

// Prints "peak_kb base_kb"; digest: the sha256 the file must have, or empty.
int MeasureDownload(const char* url, const char* folder, const char* digest) {
  Tamlib::InstallerLog log;
  log.SetLogFile(Tamlib::ToWide(std::string(folder) + ".log"));
  Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(&log);
  Brantlow::DownloadFile file;
  file.componentname = L"bench";
  file.sourceurl = Tamlib::ToWide(url);
  file.destinationpath = Tamlib::ToWide(folder);
  file.destinationfilename = L"download.bin";
  file.sha256 = Tamlib::ToWide(digest);
  StatusKeeper status;
  long base = CurrentKilobytes();
  int result = 0;
  try {
    file.Transfer(&status);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    result = 1;
  }
  std::printf("%ld %ld\n", PeakKilobytes(), base);
  Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(nullptr);
  return result;
}

std::string g_self;

double SecondsSince(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file's digest by the engine named ("best" or "portable"), printed.
int MeasureHash(const char* path, const char* engine) {
  Tamlib::Sha256 hash(std::string(engine) == "portable" ? Tamlib::Sha256::Engine::Portable
                                                        : Tamlib::Sha256::Engine::Best);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> piece(1 << 16);
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
    hash.Update(reinterpret_cast<const unsigned char*>(piece.data()), static_cast<size_t>(in.gcount()));
  std::printf("%ls\n", Tamlib::Sha256DigestHex(hash.Finish()).c_str());
  return 0;
}

// One download by Brantlow's path in a fresh process: its seconds, and its
// peak and base memory in kB. With a digest the download is verified.
bool BrantlowOnce(const Fixture& f, uint64_t size, double& seconds, long& peak, long& base,
                  const std::string& digest = "") {
  const fs::path out = f.root / "brantlow-out";
  const std::string command = "'" + g_self + "' --measure-download '" + f.server.Url(size) + "' '" +
                              out.string() + "' '" + digest + "'";
  const auto start = std::chrono::steady_clock::now();
  FILE* child = popen(command.c_str(), "r");
  bool ok = child && std::fscanf(child, "%ld %ld", &peak, &base) == 2;
  ok = child && pclose(child) == 0 && ok;
  seconds += SecondsSince(start);
  std::error_code error;
  ok = ok && fs::file_size(out / "download.bin", error) == size;
  fs::remove_all(out, error);
  fs::remove(out.string() + ".log", error);
  return ok;
}

bool CurlOnce(const Fixture& f, uint64_t size, double& seconds, bool keep = false) {
  const fs::path out = f.root / "curl-out.bin";
  const std::string command = "curl -s -f -o '" + out.string() + "' '" + f.server.Url(size) + "'";
  const auto start = std::chrono::steady_clock::now();
  bool ok = std::system(command.c_str()) == 0;
  seconds += SecondsSince(start);
  std::error_code error;
  ok = ok && fs::file_size(out, error) == size;
  if (!keep) fs::remove(out, error);
  return ok;
}

// The first word a command prints, and its seconds.
std::string Timed(const std::string& command, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  FILE* child = popen(command.c_str(), "r");
  char word[128] = {};
  const bool ok = child && std::fscanf(child, "%127s", word) == 1;
  if (child && pclose(child) != 0) return {};
  seconds += SecondsSince(start);
  return ok ? word : "";
}

// curl -o followed by sha256sum of its file: the reference of a verified download.
bool CurlAndSha256sumOnce(const Fixture& f, uint64_t size, double& seconds, std::string& digest) {
  const fs::path out = f.root / "curl-out.bin";
  bool ok = CurlOnce(f, size, seconds, true);
  digest = ok ? Timed("sha256sum '" + out.string() + "'", seconds) : "";
  std::error_code error;
  fs::remove(out, error);
  return ok && digest.size() == 64;
}

double MegabytesPerSecond(uint64_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / kMegabyte : 0; }

// Brantlow's download path alone, for its memory at a given size.
void BM_BrantlowDownload(benchmark::State& state) {
  Fixture& f = TheFixture();
  const uint64_t size = static_cast<uint64_t>(state.range(0)) * kMegabyte;
  long peak = 0, base = 0;
  double seconds = 0;
  for (auto _ : state)
    if (!BrantlowOnce(f, size, seconds, peak, base)) state.SkipWithError("the measuring process failed");
  state.counters["peak_over_base_MB"] = static_cast<double>(peak - base) / 1024.0;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// curl and Brantlow take turns on the same file, so a busy machine slows both
// alike; the counters are the throughput of each over all turns and the ratio.
void BM_AgainstCurl(benchmark::State& state) {
  Fixture& f = TheFixture();
  const uint64_t size = static_cast<uint64_t>(state.range(0)) * kMegabyte;
  long peak = 0, base = 0;
  double curl_seconds = 0, brantlow_seconds = 0;
  bool curl_first = true;
  for (auto _ : state) {
    bool ok = curl_first ? CurlOnce(f, size, curl_seconds) && BrantlowOnce(f, size, brantlow_seconds, peak, base)
                         : BrantlowOnce(f, size, brantlow_seconds, peak, base) && CurlOnce(f, size, curl_seconds);
    if (!ok) state.SkipWithError("a download failed");
    curl_first = !curl_first;
  }
  const uint64_t bytes = state.iterations() * size;
  const double curl = MegabytesPerSecond(bytes, curl_seconds), brantlow = MegabytesPerSecond(bytes, brantlow_seconds);
  state.counters["curl_MBps"] = curl;
  state.counters["brantlow_MBps"] = brantlow;
  state.counters["brantlow_pct_of_curl"] = curl > 0 ? 100.0 * brantlow / curl : 0;
  state.counters["peak_over_base_MB"] = static_cast<double>(peak - base) / 1024.0;
}

// A verified download against curl -o plus sha256sum, taking turns; the
// reference's digest is the one Brantlow must match.
void BM_VerifiedAgainstCurlAndSha256sum(benchmark::State& state) {
  Fixture& f = TheFixture();
  const uint64_t size = static_cast<uint64_t>(state.range(0)) * kMegabyte;
  long peak = 0, base = 0;
  double reference_seconds = 0, brantlow_seconds = 0;
  std::string digest;
  if (!CurlAndSha256sumOnce(f, size, reference_seconds, digest)) {
    state.SkipWithError("curl or sha256sum failed");
    return;
  }
  reference_seconds = 0;
  bool reference_first = false;
  for (auto _ : state) {
    bool ok = reference_first ? CurlAndSha256sumOnce(f, size, reference_seconds, digest) &&
                                    BrantlowOnce(f, size, brantlow_seconds, peak, base, digest)
                              : BrantlowOnce(f, size, brantlow_seconds, peak, base, digest) &&
                                    CurlAndSha256sumOnce(f, size, reference_seconds, digest);
    if (!ok) state.SkipWithError("a download or its verification failed");
    reference_first = !reference_first;
  }
  const uint64_t bytes = state.iterations() * size;
  state.counters["reference_MBps"] = MegabytesPerSecond(bytes, reference_seconds);
  state.counters["brantlow_MBps"] = MegabytesPerSecond(bytes, brantlow_seconds);
  state.counters["verified_ratio"] = reference_seconds > 0 ? brantlow_seconds / reference_seconds : 0;
  state.counters["peak_over_base_MB"] = static_cast<double>(peak - base) / 1024.0;
}

// The hash alone over a file in the page cache: sha256sum against Brantlow's
// hash in a fresh process, with the processor's instructions (Arg 1) or the
// portable code (Arg 0), taking turns.
void BM_HashAgainstSha256sum(benchmark::State& state) {
  Fixture& f = TheFixture();
  const char* engine = state.range(1) ? "best" : "portable";
  const uint64_t size = static_cast<uint64_t>(state.range(0)) * kMegabyte;
  const fs::path file = f.root / "hash-input.bin";
  {
    std::vector<char> pattern(4 * kMegabyte);
    std::mt19937 random(7);
    for (char& c : pattern) c = static_cast<char>(random());
    std::ofstream out(file, std::ios::binary);
    for (uint64_t left = size; left; left -= std::min<uint64_t>(left, pattern.size()))
      out.write(pattern.data(), static_cast<std::streamsize>(std::min<uint64_t>(left, pattern.size())));
  }
  double reference_seconds = 0, brantlow_seconds = 0;
  Timed("sha256sum '" + file.string() + "'", reference_seconds);  // into the page cache
  reference_seconds = 0;
  bool reference_first = true;
  for (auto _ : state) {
    std::string expected, actual;
    const std::string sum = "sha256sum '" + file.string() + "'";
    const std::string ours = "'" + g_self + "' --measure-hash '" + file.string() + "' " + engine;
    if (reference_first) {
      expected = Timed(sum, reference_seconds);
      actual = Timed(ours, brantlow_seconds);
    } else {
      actual = Timed(ours, brantlow_seconds);
      expected = Timed(sum, reference_seconds);
    }
    if (expected.size() != 64 || actual != expected) state.SkipWithError("the digests differ");
    reference_first = !reference_first;
  }
  std::error_code error;
  fs::remove(file, error);
  const uint64_t bytes = state.iterations() * size;
  state.counters["sha256sum_MBps"] = MegabytesPerSecond(bytes, reference_seconds);
  state.counters["brantlow_MBps"] = MegabytesPerSecond(bytes, brantlow_seconds);
  state.counters["hash_ratio"] = reference_seconds > 0 ? brantlow_seconds / reference_seconds : 0;
  state.counters["sha_instructions"] = state.range(1) && Tamlib::Sha256::UsesProcessorInstructions();
}

// Real time: the work happens in other processes. Sizes in MB.
BENCHMARK(BM_AgainstCurl)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_BrantlowDownload)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_VerifiedAgainstCurlAndSha256sum)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseRealTime();
BENCHMARK(BM_HashAgainstSha256sum)
    ->Args({1024, 1})
    ->Args({1024, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--measure-download") return MeasureDownload(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::string(argv[1]) == "--measure-hash") return MeasureHash(argv[2], argv[3]);
  g_self = fs::canonical("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
