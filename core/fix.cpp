/*
 * Decides from an inspection whether to patch and with which revision, then patches either a
 * loaded image in memory or files read from a folder, and reports the rebuilt files' CRC-32s.
 * plan_fix runs first. The revision of a kApply plan is what apply_fix or apply_fix_files takes,
 * and their FileChange lists feed fix_report. fixed_name derives the default output name on its
 * own.
 */
#include "core/fix.h"

#include <memory>

#include "common/text_sink.h"
#include "core/crc32.h"
#include "patch/pass.h"
#include "volume/dir.h"
#include "volume/file.h"

// The checks run in a fixed order: load error, then the verdict of the revision asked for or the
// automatic choice, and write protection last. So a write-protected image that needs nothing still
// gets kAlreadyPatched.
FixPlan plan_fix(const Inspection& r, const FixRequest& request) {
  FixPlan plan;
  if (!r.error.empty()) {
    plan.message = r.error;
    return plan;
  }
  // This is set before the branches so that refusing a revision that was asked for can name the
  // revision the image already carries.
  plan.patched = patched_revision(r.verdicts);
  if (request.revision != 0) {
    // The verdicts are indexed from zero, so revision N is verdicts[N - 1].
    const RevisionVerdict& v = r.verdicts[request.revision - 1];
    if (v.status == RevisionStatus::kPatched) {
      plan.decision = FixDecision::kAlreadyPatched;
      plan.patched = v.revision;
      return plan;
    }
    if (v.status == RevisionStatus::kDoesNotApply) {
      plan.decision = FixDecision::kDoesNotApply;
      plan.message = "revision " + std::to_string(v.revision) + " does not apply (" + reason_text(v.reason) + "); " +
                     (plan.patched != 0 ? "the image already carries revision " + std::to_string(plan.patched)
                                        : std::string("'parle info' shows every revision"));
      return plan;
    }
    plan.revision = request.revision;
  } else {
    // When no revision was asked for, any revision already present ends the plan; pick_revision
    // would return 0 in that case too.
    if (plan.patched != 0) {
      plan.decision = FixDecision::kAlreadyPatched;
      return plan;
    }
    plan.revision = pick_revision(r.verdicts);
    if (plan.revision == 0) {
      std::string reasons;
      // Each verdict adds "revision N: reason", joined by "; ", so the message names every
      // revision's reason in order.
      for (const RevisionVerdict& v : r.verdicts) {
        if (!reasons.empty()) reasons += "; ";
        reasons += "revision " + std::to_string(v.revision) + ": " + reason_text(v.reason);
      }
      plan.decision = FixDecision::kNoneApplies;
      plan.message = "no patch revision applies (" + reasons + ")";
      return plan;
    }
  }
  if (r.write_protected && !request.force) {
    plan.decision = FixDecision::kWriteProtected;
    plan.message = "the image is marked write-protected; use --force to patch it all the same";
    return plan;
  }
  plan.decision = FixDecision::kApply;
  return plan;
}

// Runs the patch pass on the image in memory. For each target file it then records the CRC from
// `before` and the CRC read back from the image. A failed read-back leaves new_crc at 0 while ok
// is still set.
FixResult apply_fix(DiskImage* disk, int revision, const std::vector<TlkFile>& before, const char* input,
                    const char* output, TextSink* transcript) {
  FixResult result;
  const PatchSet& set = patch_revision(revision);
  // The buffers live on the heap. Their source buffer is reused below for the read-back once the
  // pass is done.
  const auto buffers = std::make_unique<PatchBuffers>();
  // The patch pass of the patch programs, over the image in memory. Every byte it
  // verifies was checked by the inspection; what can still fail is a container that
  // will not take a rewritten sector, which the volume's lines explain.
  StringSink why;
  if (patch_pass_to(disk, set, input, output, buffers.get(), transcript, &why) < 0) {
    result.error = "cannot patch with revision " + std::to_string(revision) + " (" + joined_lines(why.text()) +
                   "); nothing written";
    return result;
  }
  // Each rebuilt file's CRC as the image now holds it, read back into the pass's source
  // buffer, which the pass is done with.
  for (int t = 0; t < set.target_count; ++t) {
    const PatchTarget& target = set.targets[t];
    FileChange& change = result.files.emplace_back();
    change.name = target.file_name;
    for (const TlkFile& f : before) {
      // A target absent from `before` keeps old_crc at 0. If a name appears twice, the last match
      // wins.
      if (f.name == change.name) change.old_crc = crc32_of(f.data.data(), f.data.size());
    }
    if (vol_read_file_to(disk, target.file_name, buffers->source, target.file_length, kIgnoreCase, nullptr) == 0)
      change.new_crc = crc32_of(buffers->source, static_cast<std::size_t>(target.file_length));
  }
  result.ok = true;
  return result;
}

// Builds each target file from the readable file of the same name in `before`, in the revision's
// target order.
FixResult apply_fix_files(const std::vector<TlkFile>& before, int revision, std::vector<TlkFile>* rebuilt,
                          TextSink* transcript) {
  FixResult result;
  rebuilt->clear();
  const PatchSet& set = patch_revision(revision);
  for (int t = 0; t < set.target_count; ++t) {
    const PatchTarget& target = set.targets[t];
    const TlkFile* source = nullptr;
    for (const TlkFile& f : before) {
      if (f.ok && f.name == target.file_name) source = &f;
    }
    // A missing source, or one whose length differs from the target's, stops the fix before this
    // target is added to `rebuilt`.
    if (source == nullptr || source->data.size() != static_cast<std::size_t>(target.file_length)) {
      result.error = "cannot patch with revision " + std::to_string(revision) + " (" + target.file_name +
                     " is not the file it was made for); nothing written";
      return result;
    }
    TlkFile& out = rebuilt->emplace_back();
    out.name = target.file_name;
    // The output is sized to the source and zero-filled before patch_apply_to writes it.
    out.data.assign(source->data.size(), 0);
    if (patch_apply_to(target.records, out.data.data(), source->data.data(), target.file_length, transcript) < 0) {
      result.error = "cannot patch with revision " + std::to_string(revision) + " (" + target.file_name +
                     " differs from what it expects); nothing written";
      // A failed patch empties `rebuilt`, which drops the files already rebuilt for earlier
      // targets.
      rebuilt->clear();
      return result;
    }
    out.ok = true;
    out.crc32 = crc32_of(out.data.data(), out.data.size());
    // The FileChange order follows the target order, so it matches `rebuilt`.
    result.files.push_back({out.name, crc32_of(source->data.data(), source->data.size()), out.crc32});
  }
  result.ok = true;
  return result;
}

std::string fix_report(const FixResult& result, int revision) {
  StringSink out;
  for (const FileChange& f : result.files) {
    // crc_text prints both CRCs as eight uppercase hex digits.
    sink_printf(&out, "%s: rebuilt by revision %d (crc32 %s -> %s)\n", f.name.c_str(), revision,
                crc_text(f.old_crc).c_str(), crc_text(f.new_crc).c_str());
  }
  return out.text();
}

std::string fixed_name(const std::string& path, bool windows_paths) {
  // Only the file's own name is looked at: a dot in a folder's name ("john.doe/disk")
  // is no extension.
  const std::size_t sep = path.find_last_of(windows_paths ? "/\\:" : "/");
  const std::size_t name_at = sep == std::string::npos ? 0 : sep + 1;
  // rfind searches the whole path. A dot at or before name_at belongs to a folder's name or leads
  // the file's own name.
  const std::size_t dot = path.rfind('.');
  // A leading dot marks a hidden file, not an extension (".disk" gives ".disk.NEW").
  if (dot == std::string::npos || dot <= name_at) return path + ".NEW";
  // For "dir/disk.d88", name_at is 4 and dot is 8, which gives "dir/disk" + ".NEW" + ".d88". Only
  // the last extension is split off, so "a.tar.gz" becomes "a.tar.NEW.gz".
  return path.substr(0, dot) + ".NEW" + path.substr(dot);
}
