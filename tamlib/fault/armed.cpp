// The fault seam of test builds.
#include <array>
#include <cstdlib>
#include <mutex>
#include <string>

#include "tamlib/fault.h"
#include "tamlib/strings.h"

namespace Tamlib::Fault {
namespace {

struct Plan {
  bool armed = false;
  uint32_t countdown = 0;  // calls to go, the failing one included
  uint32_t error = 0;
  bool sticky = false;
};

constexpr size_t kOperations = static_cast<size_t>(Operation::Count);
constexpr const wchar_t* kNames[kOperations] = {L"file_open",   L"file_write", L"file_rename",     L"file_flush",
                                                L"store_write", L"log_write",  L"download_receive"};

struct Seam {
  std::mutex lock;
  std::array<Plan, kOperations> plans{};
  bool environment_read = false;
};

Seam& TheSeam() {
  static Seam seam;
  return seam;
}

// "operation:call:error[:sticky]" pieces separated by ";"; a piece that does
// not parse is ignored, so a typo shows as a test that sees no fault.
void ReadEnvironment(Seam& seam) {
  seam.environment_read = true;
  const char* text = std::getenv("BRANTLOW_FAULTS");
  if (!text) return;
  for (const std::wstring& piece : Split(ToWide(text), L";")) {
    std::vector<std::wstring> fields = Split(piece, L":");
    if (fields.size() < 3) continue;
    for (size_t i = 0; i < kOperations; ++i)
      if (fields[0] == kNames[i]) {
        Plan& plan = seam.plans[i];
        plan.armed = true;
        plan.countdown = static_cast<uint32_t>(std::wcstoul(fields[1].c_str(), nullptr, 10));
        plan.error = static_cast<uint32_t>(std::wcstoul(fields[2].c_str(), nullptr, 0));
        plan.sticky = fields.size() > 3 && fields[3] == L"sticky";
      }
  }
}

}  // namespace

const wchar_t* OperationName(Operation operation) { return kNames[static_cast<size_t>(operation)]; }

void Arm(Operation operation, uint32_t call, uint32_t error, bool sticky) {
  Seam& seam = TheSeam();
  std::lock_guard<std::mutex> guard(seam.lock);
  seam.environment_read = true;  // a test that arms by hand sets the whole plan
  seam.plans[static_cast<size_t>(operation)] = {true, call, error, sticky};
}

void DisarmAll() {
  Seam& seam = TheSeam();
  std::lock_guard<std::mutex> guard(seam.lock);
  seam.environment_read = true;
  seam.plans = {};
}

uint32_t Check(Operation operation) {
  Seam& seam = TheSeam();
  std::lock_guard<std::mutex> guard(seam.lock);
  if (!seam.environment_read) ReadEnvironment(seam);
  Plan& plan = seam.plans[static_cast<size_t>(operation)];
  if (!plan.armed) return 0;
  if (plan.countdown > 1) {
    --plan.countdown;
    return 0;
  }
  if (!plan.sticky) plan.armed = false;
  return plan.error;
}

bool Available() { return true; }

}  // namespace Tamlib::Fault
