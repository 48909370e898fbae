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

// What info shows for the image, then the offer of the revision fix would pick; the fix
// itself if the user says yes. Nothing is asked of an image that is patched already or
// fits no revision; for one marked write-protected the question says so.
int parle_show_and_offer(char* path) {
  if (platform_is_directory(path)) {
    (void)std::fprintf(stderr, "parle: %s: is a folder; drop the disk image file itself\n", path);
    return kExitFailure;
  }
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
  if (pick < 0) {
    (void)std::fprintf(stderr, "parle: %s: %s, as in 'parle fix --disk 2 %s'\n", path, error.c_str(), path);
    return kExitOk;
  }
  const Inspection& inspection = disks[static_cast<std::size_t>(pick)];
  // A file dropped onto the program cannot carry --force: for an image marked
  // write-protected the question says so, and a yes patches it all the same.
  const FixPlan plan = plan_fix(inspection, {0, true});
  if (plan.decision != FixDecision::kApply) return kExitOk;
  const std::string save_as = "save it as '" + parle_new_name(path) + "'?";
  const std::string question =
      inspection.write_protected
          ? "the image is marked write-protected; fix it all the same with revision " +
                std::to_string(plan.revision) + " and " + save_as
          : "fix it with revision " + std::to_string(plan.revision) + " and " + save_as;
  if (!parle_confirm(question)) return kExitOk;
  char command[] = "fix";
  char force[] = "--force";
  char* fix_argv[] = {command, force, path, nullptr};
  char* plain_argv[] = {command, path, nullptr};
  return inspection.write_protected ? parle_fix(3, fix_argv) : parle_fix(2, plain_argv);
}

int parle_open(char* path) {
  const int status = parle_show_and_offer(path);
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
