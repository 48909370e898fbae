// parle fix: patch an image with the revision that fits it and save it in its own form.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/platform.h"
#include "common/replace_file.h"
#include "common/text_sink.h"
#include "core/fix.h"
#include "core/image_file.h"
#include "core/inspect.h"
#include "core/operand.h"

namespace {

void show_usage() {
  (void)std::fputs(
      "usage: parle fix [OPTION]... IMAGE\n"
      "Rebuild the conversation files of IMAGE with the highest patch revision that\n"
      "applies to it, as the patch programs do, and save the image in its own container\n"
      "form. An image that already carries a revision is left alone.\n"
      "\n"
      "  -r, --revision=N   use revision N (1, 2 or 3)\n"
      "  -d, --disk=N       patch disk N of a D88 set (the default: the one that holds\n"
      "                     the conversation files)\n"
      "  -o, --output=PATH  write to PATH; the default is IMAGE with .NEW inserted\n"
      "                     before the extension of its file name (disk.d88 gives\n"
      "                     disk.NEW.d88, and a name without one gets .NEW at its end)\n"
      "  -n, --dry-run      do everything but the write and say what would be written\n"
      "  -f, --force        replace an existing output without asking, and patch an\n"
      "                     image whose container is marked write-protected\n"
      "  -v, --verbose      print every patch record on standard error, as the patch\n"
      "                     programs print them\n"
      "  -h, --help         show this help and exit\n"
      "      --version      show the version and exit\n",
      stdout);
}

struct FixOptions {
  int revision = 0;  // 0: choose
  int disk = 0;      // the disk of a D88 set, from 1; 0: the data disk
  const char* output = nullptr;
  bool dry_run = false;
  bool force = false;
  bool verbose = false;
};

}  // namespace

std::string parle_new_name(const std::string& path) {
#ifdef _WIN32
  return fixed_name(path, true);
#else
  return fixed_name(path, false);
#endif
}

std::string parle_member_new_name(const std::string& archive, const std::string& leaf) {
#ifdef _WIN32
  const std::size_t slash = archive.find_last_of("/\\:");
#else
  const std::size_t slash = archive.find_last_of('/');
#endif
  return (slash == std::string::npos ? std::string() : archive.substr(0, slash + 1)) + parle_new_name(leaf);
}

bool parle_confirm(const std::string& question) {
  (void)std::fflush(stdout);
  (void)std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::string answer;
  int c = 0;
  while ((c = std::getchar()) != EOF && c != '\n') answer.push_back(static_cast<char>(c));
  // At the end of input the terminal has not ended the prompt's line.
  if (c == EOF && answer.empty()) (void)std::fputs("\n", stderr);
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  std::size_t start = 0;
  while (start < answer.size() && answer[start] == ' ') ++start;
  answer.erase(0, start);
  for (char& ch : answer) ch = ascii_lower(ch);
  return answer == "y" || answer == "yes";
}

namespace {

// A folder of conversation files: the rebuilt files are written into a new folder
// (DIR.NEW), or, named as the output, replaced in the folder itself one by one. Every
// file's save is checked before the first is written, so that a refusal leaves the
// folder as it was.
int fix_folder(const char* folder, const FixOptions& opt) {
  const Inspection inspection = inspect_folder(folder);
  if (!inspection.error.empty()) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", folder, inspection.error.c_str());
    return kExitFailure;
  }
  const FixPlan plan = plan_fix(inspection, {opt.revision, opt.force});
  switch (plan.decision) {
    case FixDecision::kApply:
      break;
    case FixDecision::kAlreadyPatched:
      (void)std::printf("%s already carries revision %d; nothing written\n", folder, plan.patched);
      return stdout_ok() ? kExitOk : kExitFailure;
    default:
      (void)std::fprintf(stderr, "parle: %s: %s\n", folder, plan.message.c_str());
      return kExitFailure;
  }
  const std::string output = opt.output != nullptr ? opt.output : folder_new_name(folder);
  const bool in_place = folder_same(folder, output);
  if (platform_entry_exists(output.c_str()) && !platform_is_directory(output.c_str())) {
    (void)std::fprintf(stderr, "parle: %s is a file; name a folder for the rebuilt files with --output\n",
                       output.c_str());
    return kExitFailure;
  }
  std::vector<TlkFile> rebuilt;
  FixResult result;
  {
    FileSink transcript(stderr);
    result = apply_fix_files(inspection.files, plan.revision, &rebuilt, opt.verbose ? &transcript : nullptr);
  }
  if (!result.ok) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", folder, result.error.c_str());
    return kExitFailure;
  }
  const bool folder_exists = platform_is_directory(output.c_str());
  // The names the files have in the folder written to: as the input folder spells
  // them when replaced in place, else as the disk does.
  std::vector<std::string> paths;
  bool any_exists = false;
  for (const TlkFile& f : rebuilt) {
    std::string leaf = f.name;
    if (folder_exists) {
      std::string spelled;
      if (folder_spelling(output, f.name.c_str(), &spelled)) leaf = spelled;
    }
    paths.push_back(folder_file(output, leaf));
    any_exists = any_exists || platform_entry_exists(paths.back().c_str());
  }
  if (folder_exists) {
    for (const std::string& path : paths) {
      ReplaceFailure refusal;
      if (replace_check(path.c_str(), &refusal) < 0) {
        (void)std::fprintf(stderr, "parle: %s: cannot save: %s\n", path.c_str(), replace_failure_text(refusal));
        return kExitFailure;
      }
    }
  }
  if (any_exists && !opt.dry_run && !opt.force) {
    if (isatty(STDIN_FILENO) == 0) {
      (void)std::fprintf(stderr, "parle: %s holds the files already; use --force to replace them\n", output.c_str());
      return kExitFailure;
    }
    const std::string question = in_place ? "replace the files in '" + output + "' itself?"
                                          : "overwrite the files in '" + output + "'?";
    if (!parle_confirm(question)) {
      (void)std::fprintf(stderr, "parle: %s: not replaced; nothing written\n", output.c_str());
      return kExitFailure;
    }
  }
  (void)std::fputs(fix_report(result, plan.revision).c_str(), stdout);
  if (opt.dry_run) {
    for (const std::string& path : paths) {
      (void)std::printf("%s '%s'\n", platform_entry_exists(path.c_str()) ? "would replace" : "would save",
                        path.c_str());
    }
    return stdout_ok() ? kExitOk : kExitFailure;
  }
  if (!folder_exists && !folder_make(output)) {
    (void)std::fprintf(stderr, "parle: %s: cannot make the folder (%s)\n", output.c_str(), std::strerror(errno));
    return kExitFailure;
  }
  for (std::size_t k = 0; k < rebuilt.size(); ++k) {
    const bool existed = platform_entry_exists(paths[k].c_str());
    ReplaceFailure why;
    if (replace_file(paths[k].c_str(), rebuilt[k].data.data(), rebuilt[k].data.size(), &why) < 0) {
      (void)std::fflush(stdout);
      (void)std::fprintf(stderr, "parle: %s: cannot save: %s%s\n", paths[k].c_str(), replace_failure_text(why),
                         k > 0 ? " (the files saved before it are rebuilt already)" : "");
      return kExitFailure;
    }
    (void)std::printf("%s '%s'\n", existed ? "replaced" : "saved", paths[k].c_str());
  }
  return stdout_ok() ? kExitOk : kExitFailure;
}

int fix_image(const char* operand_text, const FixOptions& opt) {
  if (platform_is_directory(operand_text) && folder_holds_any(operand_text)) return fix_folder(operand_text, opt);
  if (opt.output == nullptr && std::strcmp(operand_text, kStandardInput) == 0) {
    (void)std::fprintf(stderr, "parle: an image read from standard input has no name to save it by; name the output "
                               "with --output\n");
    return kExitUsage;
  }
  Operand operand;
  if (open_operand(operand_text, &operand) < 0) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", operand_text, operand.error.c_str());
    return kExitFailure;
  }
  OwnedDisk loaded;
  DiskImage& disk = loaded.disk;
  LoadReport load;
  std::string name = operand_text;
  std::string output;
  if (operand.archive) {
    // The one data disk in the archive, written uncompressed beside the archive.
    const ArchiveImage* member = nullptr;
    std::string failed_name;
    if (load_archive_work_disk(operand, &disk, &load, &member, &failed_name) < 0) {
      (void)std::fprintf(stderr, "parle: %s: %s\n", failed_name.c_str(), load.error.c_str());
      return kExitFailure;
    }
    name = member->name;
    output = opt.output != nullptr ? opt.output : parle_member_new_name(operand.path, member->leaf);
  } else {
    output = opt.output != nullptr ? opt.output : parle_new_name(operand_text);
    // A run that will save loads the image where it will be saved, when the system allows
    // (see common/staged_copy.h); a dry run reads it into memory.
    if (load_work_disk(operand_text, opt.dry_run ? nullptr : output.c_str(), opt.disk, &disk, &load) < 0) {
      (void)std::fprintf(stderr, "parle: %s: %s\n", operand_text, load.error.c_str());
      return kExitFailure;
    }
  }
  const char* path = name.c_str();
  for (const std::string& note : load.notes) (void)std::fprintf(stderr, "parle: %s\n", note.c_str());
  // Only the files a revision rebuilds get their CRC printed, so none is taken here.
  const Inspection inspection = inspect_disk(disk, path, load.notes, false);
  const FixPlan plan = plan_fix(inspection, {opt.revision, opt.force});
  switch (plan.decision) {
    case FixDecision::kApply:
      break;
    case FixDecision::kAlreadyPatched:
      (void)std::printf("%s already carries revision %d; nothing written\n", path, plan.patched);
      return stdout_ok() ? kExitOk : kExitFailure;
    default:
      (void)std::fprintf(stderr, "parle: %s: %s\n", path, plan.message.c_str());
      return kExitFailure;
  }

  const bool exists = platform_entry_exists(output.c_str());
  if (exists && platform_is_directory(output.c_str())) {
    (void)std::fprintf(stderr, "parle: %s is a directory; name the output file with --output\n", output.c_str());
    return kExitFailure;
  }
  // Everything the save will check, before anything is patched or asked: a dry run
  // must not promise what the real run would refuse.
  ReplaceFailure refusal;
  if (replace_check(output.c_str(), &refusal) < 0) {
    (void)std::fprintf(stderr, "parle: %s: cannot save: %s\n", output.c_str(), replace_failure_text(refusal));
    return kExitFailure;
  }

  FixResult result;
  {
    // With --verbose the patch records go to standard error, as the patch programs print them.
    FileSink transcript(stderr);
    result = apply_fix(&disk, plan.revision, inspection.files, path, output.c_str(),
                       opt.verbose ? &transcript : nullptr);
  }
  if (!result.ok) {
    (void)std::fprintf(stderr, "parle: %s: %s\n", path, result.error.c_str());
    return kExitFailure;
  }

  if (exists && !opt.dry_run && !opt.force) {
    if (isatty(STDIN_FILENO) == 0) {
      (void)std::fprintf(stderr, "parle: %s exists; use --force to replace it\n", output.c_str());
      return kExitFailure;
    }
    if (!parle_confirm("overwrite '" + output + "'?")) {
      (void)std::fprintf(stderr, "parle: %s: not replaced; nothing written\n", output.c_str());
      return kExitFailure;
    }
  }
  if (!opt.dry_run) {
    // The project's safe save, called directly so that a refusal can say why.
    ReplaceFailure why;
    if (vol_replace(&disk, output.c_str(), &why) < 0) {
      (void)std::fprintf(stderr, "parle: %s: cannot save: %s\n", output.c_str(), replace_failure_text(why));
      return kExitFailure;
    }
  }

  (void)std::fputs(fix_report(result, plan.revision).c_str(), stdout);
  if (opt.dry_run) {
    (void)std::printf("%s '%s'\n", exists ? "would replace" : "would save", output.c_str());
    return stdout_ok() ? kExitOk : kExitFailure;
  }
  (void)std::printf("%s '%s'\n", exists ? "replaced" : "saved", output.c_str());
  // The temporary files of saves that were stopped by force (SIGKILL, a power cut) in
  // the same folder: no program could remove them then, so this one says so now.
  std::string leftover;
  if (const std::size_t count = replace_leftovers(output.c_str(), &leftover); count > 0) {
    const std::string more = count > 1 ? " (and " + std::to_string(count - 1) + " more like it beside it)" : "";
    (void)std::fprintf(stderr,
                       "parle: '%s'%s was left by a save that was stopped; unless another save is running, remove it "
                       "(rm -- '%s')\n",
                       leftover.c_str(), more.c_str(), leftover.c_str());
  }
  // The status tells whether the image was saved: it was, so a report that could not
  // be printed does not make the run a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    (void)std::fprintf(stderr, "parle: standard output: write error; the image was saved as '%s'\n", output.c_str());
  }
  return kExitOk;
}

}  // namespace

int parle_fix(int argc, char** argv) {
  static const option kOptions[] = {
      {"revision", required_argument, nullptr, 'r'}, {"output", required_argument, nullptr, 'o'},
      {"disk", required_argument, nullptr, 'd'},
      {"dry-run", no_argument, nullptr, 'n'},        {"force", no_argument, nullptr, 'f'},
      {"verbose", no_argument, nullptr, 'v'},        {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},        {nullptr, 0, nullptr, 0},
  };
  FixOptions opt;
  bool help = false;
  bool version = false;
  int first = 0;
  const int stop = walk_options(
      argc, argv, ":r:d:o:nfvh", kOptions,
      [&](int c, const char* value) {
        switch (c) {
          case 'r':
            if (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0 && std::strcmp(value, "3") != 0) {
              return usage_error("fix", std::string("revision '") + value + "' does not exist: give 1, 2 or 3");
            }
            opt.revision = value[0] - '0';
            break;
          case 'd':
            return disk_option("fix", value, &opt.disk);
          case 'o':
            if (value[0] == '\0') return usage_error("fix", "the output path is empty");
            opt.output = value;
            break;
          case 'n':
            opt.dry_run = true;
            break;
          case 'f':
            opt.force = true;
            break;
          case 'v':
            opt.verbose = true;
            break;
          case 'h':
            help = true;
            break;
          case 'V':
            version = true;
            break;
          default:
            break;
        }
        return -1;
      },
      &first);
  if (stop >= 0) return stop;
  if (const int status = help_or_version(help, version, show_usage); status >= 0) return status;
  if (const int status = one_image("fix", argc, argv, first); status >= 0) return status;
  if (argv[first][0] == '\0') return usage_error("fix", "the image path is empty");
  return fix_image(argv[first], opt);
}
