// parle IMAGE: an image handed over with no command, as Explorer starts the program for
// an image dropped onto it (or opened with it). The user wants to know what the image
// is and have it fixed, and reads the answer in a console window that closes as soon as
// the program ends.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "cli/commands.h"
#include "common/console_window.h"
#include "common/platform.h"
#include "core/fix.h"
#include "core/inspect.h"
#include "core/operand.h"
#include "core/report.h"
#include "core/verdict.h"

namespace {

// After the offer (or where there was none), at a terminal or in a console window: the
// text of the conversation files saved beside the image, for a user who cannot redirect
// standard output. Not asked of input that is no terminal, so that scripts answering the
// fix offer are not asked more.
int offer_text(char* path) {
  if (isatty(STDIN_FILENO) == 0 || std::feof(stdin) != 0) return kExitOk;
  std::size_t length = std::strlen(path);
  while (length > 1 && (path[length - 1] == '/' || path[length - 1] == '\\')) --length;
  std::string text_name(path, length);
  text_name.append(".txt");
  std::string question = "save the conversation text as '";
  question.append(text_name);
  question.append(platform_entry_exists(text_name.c_str()) ? "', replacing it?" : "'?");
  if (!parle_confirm(question)) return kExitOk;
  char command[] = "dump";
  char output_option[] = "--output";
  char* dump_argv[] = {command, output_option, text_name.data(), path, nullptr};
  return parle_dump(4, dump_argv);
}

// The verdict again, as the last line a dropped image's window shows, where no question
// follows it.
void end_with_sentence(const Inspection& inspection) {
  (void)std::printf("%s\n", verdict_of(inspection).sentence.c_str());
}

// A folder dropped: the conversation files in it, or else every image in it in turn.
int show_folder(char* path) {
  if (folder_holds_any(path)) {
    // Files copied out of an installation, or an emulator's shared folder.
    const Inspection inspection = inspect_folder(path);
    (void)std::fputs(info_text(inspection).c_str(), stdout);
    const FixPlan plan = plan_fix(inspection, {0, false});
    if (plan.decision != FixDecision::kApply) {
      end_with_sentence(inspection);
      return offer_text(path);
    }
    const std::string question = "fix it with revision " + std::to_string(plan.revision) +
                                 " and save the rebuilt files in '" + folder_new_name(path) + "'?";
    if (!parle_confirm(question)) return offer_text(path);
    char command[] = "fix";
    char* fix_argv[] = {command, path, nullptr};
    const int status = parle_fix(2, fix_argv);
    const int text = offer_text(path);
    return status != kExitOk ? status : text;
  }
  std::vector<std::string> names = folder_files(path);
  int status = kExitOk;
  bool any = false;
  for (std::string& name : names) {
    // Only what reads as a disk image is shown; anything else in the folder is named.
    const std::vector<Inspection> disks = inspect_path(name.c_str());
    if (!disks.front().error.empty()) {
      (void)std::fprintf(stderr, "parle: %s: left out (%s)\n", name.c_str(), disks.front().error.c_str());
      continue;
    }
    if (any) (void)std::fputs("\n", stdout);
    any = true;
    const int one = parle_show_and_offer(name.data());
    if (one != kExitOk) status = one;
  }
  if (!any) {
    (void)std::fprintf(stderr,
                       "parle: %s: holds neither the conversation files nor a disk image; drop the disk image file "
                       "itself\n",
                       path);
    return kExitFailure;
  }
  return status;
}

// An archive dropped (images are mostly shared as .zip): every image in it shown, and
// the one data disk offered for fixing, written uncompressed beside the archive.
int show_archive(char* path, const Operand& operand) {
  std::vector<std::string> skipped;
  std::string error;
  const std::vector<Inspection> images = inspect_archive(operand, &skipped, &error);
  for (const std::string& line : skipped) (void)std::fprintf(stderr, "parle: %s (left out)\n", line.c_str());
  if (images.empty()) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", path, error.c_str());
    return kExitFailure;
  }
  for (std::size_t k = 0; k < images.size(); ++k) {
    if (k > 0) (void)std::fputs("\n", stdout);
    (void)std::fputs(info_text(images[k]).c_str(), stdout);
  }
  const int pick = pick_archive_image(operand, images, &error);
  if (pick < 0) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", path, error.c_str());
    return kExitOk;
  }
  const Inspection& inspection = images[static_cast<std::size_t>(pick)];
  const FixPlan plan = plan_fix(inspection, {0, true});
  if (plan.decision != FixDecision::kApply) {
    end_with_sentence(inspection);
    return kExitOk;
  }
  std::string leaf;
  for (const ArchiveImage& member : operand.members) {
    if (member.name == inspection.name) leaf = member.leaf;
  }
  const std::string save_as = parle_member_new_name(operand.path, leaf);
  std::string question = "fix it with revision ";
  question.append(std::to_string(plan.revision)).append(" and save it as '").append(save_as).append("'?");
  if (!parle_confirm(question)) return kExitOk;
  char command[] = "fix";
  char force[] = "--force";
  std::string operand_text = inspection.name;
  char* fix_argv[] = {command, force, operand_text.data(), nullptr};
  char* plain_argv[] = {command, operand_text.data(), nullptr};
  return inspection.write_protected ? parle_fix(3, fix_argv) : parle_fix(2, plain_argv);
}

}  // namespace

// What info shows for the image, then the offer of the revision fix would pick; the fix
// itself if the user says yes. Nothing is asked of an image that is patched already or
// fits no revision: its verdict ends what is shown. For one marked write-protected the
// question says so, and that the copy keeps the mark.
int parle_show_and_offer(char* path) {
  if (platform_is_directory(path)) return show_folder(path);
  Operand operand;
  if (open_operand(path, &operand) < 0) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", path, operand.error.c_str());
    return kExitFailure;
  }
  if (operand.archive) return show_archive(path, operand);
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
  if (plan.decision != FixDecision::kApply) {
    end_with_sentence(inspection);
    return plan.decision == FixDecision::kAlreadyPatched ? offer_text(path) : kExitOk;
  }
  const std::string revision = std::to_string(plan.revision);
  std::string question;
  if (inspection.write_protected) {
    question.append("the image is marked write-protected; save a patched copy as '");
    question.append(parle_new_name(path));
    question.append("' with revision ").append(revision);
    question.append(" all the same (the copy stays marked write-protected)?");
  } else {
    question.append("fix it with revision ").append(revision).append(" and save it as '");
    question.append(parle_new_name(path)).append("'?");
  }
  if (!parle_confirm(question)) return offer_text(path);
  char command[] = "fix";
  char force[] = "--force";
  char* fix_argv[] = {command, force, path, nullptr};
  char* plain_argv[] = {command, path, nullptr};
  const int status = inspection.write_protected ? parle_fix(3, fix_argv) : parle_fix(2, plain_argv);
  const int text = offer_text(path);
  return status != kExitOk ? status : text;
}

int parle_open(char* path) {
  const int status = parle_show_and_offer(path);
  keep_console_window_open();
  return status;
}
