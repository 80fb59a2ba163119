// Start-up time of the console paths against a C hello-world, measured in one
// run: `brantlow /?` and `/DisplayConfig` of a 50-component document, taking
// turns with the hello-world so that the machine's load falls on all alike.
// No display and the console backend, as on a server. Prints the medians and
// each ratio to the hello-world (the goal: at most 3).
//
//   startup_bench [turns] [program]   (default 300 turns, the brantlow beside the bench folder)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double RunOnce(const std::vector<std::string>& command, char** env) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env) != 0) {
    std::perror(argv[0]);
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
    std::exit(2);
  }
  return elapsed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int turns = argc > 1 ? std::atoi(argv[1]) : 300;
  fs::path here = fs::canonical("/proc/self/exe").parent_path();
  std::string program = argc > 2 ? fs::absolute(argv[2]).string() : (here.parent_path() / "brantlow").string();
  std::string hello = (here / "startup_hello").string();

  fs::path work = fs::temp_directory_path() / ("startup_bench-" + std::to_string(getpid()));
  fs::create_directory(work);
  {
    std::ofstream document(work / "c.xml");
    document << "<configurations><schema version=\"1.7.29433.0\" generator=\"bench\"/>"
                "<configuration type=\"install\" dialog_caption=\"Setup\">";
    for (int i = 0; i < 50; ++i)
      document << "<component type=\"cmd\" description=\"component " << i << "\" command=\"true\">"
               << "<installedcheck type=\"check_file\" filename=\"mark_" << i << "\"/></component>";
    document << "</configuration></configurations>\n";
  }
  // A server's environment: no display, the console, the run's files in the folder.
  std::vector<std::string> variables = {"TMPDIR=" + work.string(), "BRANTLOW_UI=console", "PATH=/usr/bin:/bin",
                                        "HOME=" + work.string()};
  std::vector<char*> env;
  for (std::string& v : variables) env.push_back(v.data());
  env.push_back(nullptr);
  fs::current_path(work);

  struct Case {
    const char* name;
    std::vector<std::string> command;
    std::vector<double> times;
  } cases[] = {
      {"hello-world (C)", {hello}, {}},
      {"brantlow /?", {program, "/?"}, {}},
      {"brantlow /DisplayConfig (50 components)", {program, "/ConfigFile", "c.xml", "/DisplayConfig"}, {}},
  };
  for (Case& c : cases) RunOnce(c.command, env.data());  // warm the page cache
  for (int turn = 0; turn < turns; ++turn)
    for (Case& c : cases) c.times.push_back(RunOnce(c.command, env.data()));

  double reference = Median(cases[0].times);
  std::printf("%-42s %10s %8s\n", "command", "median ms", "ratio");
  for (const Case& c : cases)
    std::printf("%-42s %10.3f %8.2f\n", c.name, Median(c.times), Median(c.times) / reference);
  fs::current_path(here);
  fs::remove_all(work);
  return 0;
}
