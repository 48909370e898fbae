// Times what the browser module does for a fix, natively and in one process: the image's
// bytes loaded, inspected and patched in memory, nothing saved. The page's own figure
// (web/test/bench.mjs) is set against this one.
//
//   fix-bench IMAGE [ROUNDS]      prints the median of ROUNDS (default 51) in milliseconds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/fix.h"
#include "core/image_file.h"
#include "core/inspect.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    (void)std::fputs("usage: fix-bench IMAGE [ROUNDS]\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 51;
  std::vector<double> ms;
  for (int r = 0; r < rounds + 3; ++r) {
    const auto start = std::chrono::steady_clock::now();
    OwnedDisk loaded;
    LoadReport load;
    if (load_image_bytes(bytes.data(), bytes.size(), argv[1], &loaded.disk, &load) < 0) {
      (void)std::fprintf(stderr, "fix-bench: %s\n", load.error.c_str());
      return 1;
    }
    const Inspection inspection = inspect_disk(loaded.disk, argv[1], load.notes, false);
    const FixPlan plan = plan_fix(inspection, {});
    if (plan.decision != FixDecision::kApply) {
      (void)std::fprintf(stderr, "fix-bench: %s\n", plan.message.c_str());
      return 1;
    }
    const FixResult result = apply_fix(&loaded.disk, plan.revision, inspection.files, argv[1], "out", nullptr);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!result.ok) return 1;
    if (r >= 3) ms.push_back(took.count());  // the first rounds warm the caches
  }
  std::sort(ms.begin(), ms.end());
  (void)std::printf("%.3f\n", ms[ms.size() / 2]);
  return 0;
}
