// parle IMAGE: an image handed over with no command, as Explorer starts the program for
// an image dropped onto it (or opened with it). The user wants to know what the image
// is and have it fixed, and reads the answer in a console window that closes as soon as
// the program ends.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "common/platform.h"
#include "core/fix.h"
#include "core/inspect.h"
#include "core/report.h"

namespace {

// What info shows for the image, then the offer of the revision fix would pick; the fix
// itself if the user says yes. Nothing is asked of an image that is patched already,
// fits no revision or is marked write-protected.
int show_and_offer(char* path) {
  const std::vector<Inspection> disks = inspect_path(path);
  if (!disks.front().error.empty()) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", path, disks.front().error.c_str());
    return kExitFailure;
  }
  for (std::size_t k = 0; k < disks.size(); ++k) {
    for (const std::string& note : disks[k].notes) (void)std::fprintf(stderr, "parle: %s\n", note.c_str());
    if (k > 0) (void)std::fputs("\n", stdout);
    (void)std::fputs(info_text(disks[k]).c_str(), stdout);
  }
  if (!stdout_ok()) return kExitFailure;
  std::string error;
  const int pick = pick_disk(disks, 0, &error);
  if (pick < 0) return kExitOk;  // several data disks: `parle fix --disk` chooses
  const Inspection& inspection = disks[static_cast<std::size_t>(pick)];
  const FixPlan plan = plan_fix(inspection, {});
  if (plan.decision != FixDecision::kApply) return kExitOk;
  const std::string question =
      "fix it with revision " + std::to_string(plan.revision) + " and save it as '" + parle_new_name(path) + "'?";
  if (!parle_confirm(question)) return kExitOk;
  char command[] = "fix";
  char* fix_argv[] = {command, path, nullptr};
  return parle_fix(2, fix_argv);
}

}  // namespace

int parle_open(char* path) {
  const int status = show_and_offer(path);
  parle_keep_window_open();
  return status;
}

void parle_keep_window_open() {
  if (!platform_console_closes_at_exit()) return;
  (void)std::fflush(stdout);
  (void)std::fputs("Press Enter to close this window.", stderr);
  int c = 0;
  while ((c = std::getchar()) != EOF && c != '\n') {
  }
}
