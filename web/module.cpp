// The browser's way into the core: a WebAssembly module (a WASI reactor) with a plain C
// interface over bytes in its own memory. The page copies the image into memory taken
// with parle_alloc, runs one job with parle_run, and reads the results back with
// parle_result and parle_result_size; nothing leaves the page.
//
// The jobs give the same bytes as the command line for the same image under the same
// name: the text `parle info NAME` prints, its --json, the fixed image `parle fix -o`
// saves with the report lines it prints, the dump `parle dump` prints, the records
// `parle changes --json` shows.
//
// A zip or gzip archive is opened as the command line opens it, with one difference:
// the module has no zlib, so the page unpacks each member's data with the browser's own
// inflater. The archive jobs run in order for one archive: kArchiveList reads the
// archive's directory and says where each member's data lies; the page copies or
// inflates each member that may be unpacked and hands the bytes to kArchiveCheck, which
// holds them to the declared size and the CRC-32 and inspects them; kArchivePick picks
// the member to work on by the rule of `parle fix ARCHIVE`, and ends the opening. The
// page then runs the jobs above on that member's bytes, named ARCHIVE:MEMBER.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text_sink.h"
#include "core/archive.h"
#include "core/changes.h"
#include "core/dump_text.h"
#include "core/fix.h"
#include "core/image_file.h"
#include "core/inspect.h"
#include "core/operand.h"
#include "core/report.h"
#include "core/verdict.h"

#define PARLE_EXPORT(name) __attribute__((export_name(#name)))

namespace {

enum Job : int {
  kInfoText = 1,  // out: what `parle info NAME` prints
  kInfoJson = 2,  // out: what `parle info --json NAME` prints (the verdict included)
  kFix = 3,       // arg: revision 0-3, arg2: force; out: the report lines, image: the new image
  kDump = 4,      // arg: offsets, arg2: Shift-JIS; out: what `parle dump` prints
  kNewName = 5,   // out: the name `parle fix` saves NAME as
  kChanges = 6,   // arg: revision 0-3; out: what `parle changes --json -r N` prints
  // The archive jobs (see the top of this file).
  kArchiveList = 10,   // out: JSON, the members and where their data lies, or {"archive":false}
  kArchiveCheck = 11,  // data: member `arg`'s bytes as unpacked; arg2: how the unpacking ended
                       // (ArchiveInflated); name: the inflater's reason; out: JSON {"image":...}
  kArchivePick = 12,   // out: JSON, the member picked or the ones to choose among, the members left out
};

enum Result : int { kOut = 0, kErr = 1, kImage = 2 };

// The results of the last run, kept until the next.
std::string g_out;
std::string g_err;
// The fixed image is the loaded one itself, handed out where it lies rather than copied.
OwnedDisk g_fixed;

// "parle: NAME: WHY", as the command line's line on standard error.
int fail(const char* name, const std::string& why) {
  g_err = std::string("parle: ") + name + ": " + why + "\n";
  return 1;
}

// ---- archives ------------------------------------------------------------------------

// The archive being opened: what kArchiveList read and what each kArchiveCheck found,
// kept for kArchivePick, which ends the opening. The member bytes are not kept: the
// page holds those of the images.
struct ArchiveEntry {
  std::string name;               // "ARCHIVE:MEMBER"
  ArchiveData where;              // where its data lies, when the page may unpack it
  bool unpackable = false;        // the page may unpack it
  std::string left_out;           // why it is no image ("" for an image)
  std::vector<Inspection> disks;  // its disks, when it is an image
};
struct OpenArchive {
  std::string name;  // the archive's file name; empty when none is open
  std::vector<ArchiveEntry> members;
};
OpenArchive g_archive;

void forget_archive() {
  g_archive.name.clear();
  g_archive.members.clear();
}

// The length of the UTF-8 sequence that starts at text[at], or 0 if none valid does.
std::size_t utf8_sequence(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  std::size_t n = 0;
  unsigned low = 0x80;  // the range of the second byte
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
  }
  return n;
}

// Appends `text` to `out` as a JSON string. Member names are bytes, not always UTF-8: a
// byte that starts no valid UTF-8 sequence becomes U+FFFD, as in the JSON of
// `parle info --json`.
void add_json_string(std::string& out, const std::string& text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++at;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
      ++at;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
    } else if (const std::size_t n = utf8_sequence(text, at); n > 0) {
      out.append(text, at, n);
      at += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  out += '"';
}

// Appends `"key":` and the number `n` (preceded by a comma) to `out`.
void add_json_number(std::string& out, const char* key, std::uint64_t n) {
  out += ",\"";
  out += key;
  out += "\":";
  out += std::to_string(n);
}

// kArchiveList: {"archive":false} for a file that is no archive; for a zip or gzip
// archive {"archive":true,"members":[...]}, each member with its name and declared size,
// and either "readable":false with "why_not" (archive_locate's refusal: an unsafe name,
// a folder, encryption, a size past the limit...) or "readable":true with the "leaf" to
// name a saved file by, the "method" (0 stored, 8 deflated) and where its data lies
// ("offset", "length": the bytes to copy or to inflate as raw deflate data).
int run_archive_list(const std::uint8_t* data, std::size_t size, const char* name) {
  forget_archive();
  if (archive_kind(data, size, nullptr) == ArchiveKind::kNone) {
    g_out = "{\"archive\":false}";
    return 0;
  }
  std::vector<ArchiveMember> members;
  std::vector<ArchiveData> where;
  std::vector<std::string> refused;
  std::string error;
  if (archive_list(data, size, name, &members, &error) < 0 ||
      archive_locate_each(data, size, kArchiveMemberLimit, &where, &refused, &error) < 0) {
    return fail(name, error);
  }
  g_archive.name = name;
  g_out = "{\"archive\":true,\"members\":[";
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ArchiveMember& m = members[i];
    const ArchiveData& w = where[i];
    ArchiveEntry& entry = g_archive.members.emplace_back();
    entry.name = g_archive.name + ":" + m.name;
    entry.where = w;
    entry.unpackable = refused[i].empty();
    // Until its bytes are checked, a member that may be unpacked has not been.
    entry.left_out = entry.unpackable ? "not unpacked" : refused[i];
    g_out += i > 0 ? ",{\"name\":" : "{\"name\":";
    add_json_string(g_out, m.name);
    add_json_number(g_out, "size", m.size);
    if (entry.unpackable) {
      g_out += ",\"readable\":true,\"leaf\":";
      add_json_string(g_out, archive_member_leaf(m.name));
      add_json_number(g_out, "method", static_cast<std::uint64_t>(w.method));
      add_json_number(g_out, "offset", w.offset);
      add_json_number(g_out, "length", w.length);
    } else {
      g_out += ",\"readable\":false,\"why_not\":";
      add_json_string(g_out, refused[i]);
    }
    g_out += '}';
  }
  g_out += "]}";
  return 0;
}

// kArchiveCheck: the bytes the page unpacked for member `index`, which its unpacking
// ended as `how` (with the inflater's `why`). Held to the member's declared size and
// CRC-32, then inspected; what it is is kept for the pick. {"image":true|false}, or the
// line that says why the bytes are not the member.
int run_archive_check(const std::uint8_t* data, std::size_t size, const char* why, int index, int how) {
  const auto i = static_cast<std::size_t>(index);
  if (index < 0 || i >= g_archive.members.size() || !g_archive.members[i].unpackable || how < 0 ||
      how > static_cast<int>(ArchiveInflated::kNoMemory)) {
    g_err = "parle: no member of the archive listed last can be checked as asked\n";
    return 2;
  }
  ArchiveEntry& entry = g_archive.members[i];
  std::string error;
  const int r = archive_check(entry.where, static_cast<ArchiveInflated>(how), why, data, size, &error);
  entry.disks.clear();
  entry.left_out = inspect_archive_member(entry.name, data, size, r == 0 ? "" : error, &entry.disks);
  if (r != 0) return fail(entry.name.c_str(), error);
  g_out = entry.disks.empty() ? "{\"image\":false}" : "{\"image\":true}";
  return 0;
}

// kArchivePick: the member `parle fix ARCHIVE` works on, from what the checks found.
// {"picked":INDEX or null,"candidates":[...],"left_out":[...]}: the member picked; the
// members it was picked among (the data disks; several, and none picked, when the user
// is to choose); for each member, why it is no image, or null. With no member picked,
// the line `parle fix` prints on standard error.
int run_archive_pick() {
  if (g_archive.name.empty()) {
    g_err = "parle: no archive listed\n";
    return 2;
  }
  // The pick ends the archive's opening: the inspections are handed over to it, and the
  // archive is forgotten.
  std::vector<Inspection> found;
  std::vector<std::size_t> member_of;
  for (std::size_t i = 0; i < g_archive.members.size(); ++i) {
    for (Inspection& disk : g_archive.members[i].disks) {
      found.push_back(std::move(disk));
      member_of.push_back(i);
    }
    g_archive.members[i].disks.clear();
  }
  std::string error = kNoArchiveImage;
  std::vector<std::size_t> candidates;
  int picked = -1;
  if (!found.empty()) {
    Operand operand;
    operand.path = g_archive.name;
    operand.archive = true;
    picked = pick_archive_image(operand, found, &error, &candidates);
  }
  g_out = "{\"picked\":";
  g_out += picked >= 0 ? std::to_string(member_of[static_cast<std::size_t>(picked)]) : "null";
  g_out += ",\"candidates\":[";
  std::size_t last = 0;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const std::size_t member = member_of[candidates[k]];
    if (k > 0 && member == last) continue;  // two disks of one D88 set: the member once
    if (k > 0) g_out += ',';
    g_out += std::to_string(member);
    last = member;
  }
  g_out += "],\"left_out\":[";
  for (std::size_t i = 0; i < g_archive.members.size(); ++i) {
    const std::string& why = g_archive.members[i].left_out;
    if (i > 0) g_out += ',';
    if (why.empty()) {
      g_out += "null";
    } else {
      add_json_string(g_out, why);
    }
  }
  g_out += "]}";
  const int status = picked >= 0 ? 0 : fail(g_archive.name.c_str(), error);
  forget_archive();
  return status;
}

// ---- images --------------------------------------------------------------------------

int run_fix(const std::uint8_t* data, std::size_t size, const char* name, int revision, bool force) {
  OwnedDisk& loaded = g_fixed;
  LoadReport load;
  // A D88 set: the disk that holds the conversation files.
  if (load_work_disk_bytes(data, size, name, 0, &loaded.disk, &load) < 0) return fail(name, load.error);
  const Inspection inspection = inspect_disk(loaded.disk, name, load.notes, false);
  const FixPlan plan = plan_fix(inspection, {revision, force});
  if (plan.decision == FixDecision::kAlreadyPatched) {
    vol_free(&loaded.disk, 0);
    g_out = std::string(name) + " already carries revision " + std::to_string(plan.patched) + "; nothing written\n";
    return 0;
  }
  if (plan.decision != FixDecision::kApply) {
    vol_free(&loaded.disk, 0);
    return fail(name, plan.message);
  }
  const std::string output = fixed_name(name, false);
  const FixResult result = apply_fix(&loaded.disk, plan.revision, inspection.files, name, output.c_str(), nullptr);
  if (!result.ok) {
    vol_free(&loaded.disk, 0);  // half patched: never handed out
    return fail(name, result.error);
  }
  g_out = fix_report(result, plan.revision);
  return 0;
}

// kChanges: the records `revision` changes on the disk `fix` would patch (0: the
// revision the image carries, else the one `fix` would apply), or changed on an image
// that carries it. Standard error holds the load's warnings first, as the command line
// prints them before its answer or its refusal.
int run_changes(const std::uint8_t* data, std::size_t size, const char* name, int revision) {
  if (revision < 0 || revision > kRevisionCount) {
    g_err = "parle: revision " + std::to_string(revision) + " does not exist (1, 2 or 3)\n";
    return 2;
  }
  OwnedDisk loaded;
  LoadReport load;
  if (load_work_disk_bytes(data, size, name, 0, &loaded.disk, &load) < 0) return fail(name, load.error);
  const Inspection inspection = inspect_disk(loaded.disk, name, load.notes, false);
  std::string notes;
  for (const std::string& note : load.notes) notes += "parle: " + note + "\n";
  Changes changes;
  std::string error;
  if (changes_of(inspection, revision, &changes, &error) < 0) {
    fail(name, error);
    g_err.insert(0, notes);
    return 1;
  }
  g_err = notes;
  g_out = changes_json(name, changes);
  return 0;
}

}  // namespace

extern "C" {

PARLE_EXPORT(parle_alloc) void* parle_alloc(std::size_t size) { return std::malloc(size > 0 ? size : 1); }

PARLE_EXPORT(parle_free) void parle_free(void* p) { std::free(p); }

// Runs `job` on the `size` bytes at `data`, the image file named `name` (UTF-8, ended by
// NUL). Returns the command line's exit status for the same job: 0, or 1 with the line
// it would print on standard error in result kErr.
PARLE_EXPORT(parle_run) int parle_run(int job, const std::uint8_t* data, std::size_t size, const char* name, int arg,
                                      int arg2) {
  g_out.clear();
  g_err.clear();
  vol_free(&g_fixed.disk, 0);
  switch (job) {
    case kInfoText:
    case kInfoJson: {
      const std::vector<Inspection> disks = inspect_bytes(data, size, name);
      for (const Inspection& d : disks) {
        for (const std::string& note : d.notes) g_err += "parle: " + note + "\n";
      }
      if (job == kInfoJson) g_out = info_json(disks);
      if (!disks.front().error.empty()) return fail(name, disks.front().error);
      for (std::size_t k = 0; job == kInfoText && k < disks.size(); ++k) g_out += (k > 0 ? "\n" : "") + info_text(disks[k]);
      return 0;
    }
    case kFix:
      return run_fix(data, size, name, arg, arg2 != 0);
    case kDump: {
      OwnedDisk loaded;
      LoadReport load;
      if (load_work_disk_bytes(data, size, name, 0, &loaded.disk, &load) < 0) return fail(name, load.error);
      StringSink out;
      std::string error;
      const int r = dump_text(loaded.disk, arg != 0, arg2 != 0 ? TlkText::kShiftJis : TlkText::kUtf8, &out, &error);
      g_out = out.text();
      return r < 0 ? fail(name, error) : 0;
    }
    case kNewName:
      g_out = fixed_name(name, false);
      return 0;
    case kChanges:
      return run_changes(data, size, name, arg);
    case kArchiveList:
      return run_archive_list(data, size, name);
    case kArchiveCheck:
      return run_archive_check(data, size, name, arg, arg2);
    case kArchivePick:
      return run_archive_pick();
    default:
      g_err = "parle: unknown job\n";
      return 2;
  }
}

PARLE_EXPORT(parle_result) const std::uint8_t* parle_result(int which) {
  if (which == kImage) return g_fixed.disk.image;
  return reinterpret_cast<const std::uint8_t*>(which == kErr ? g_err.data() : g_out.data());
}

PARLE_EXPORT(parle_result_size) std::size_t parle_result_size(int which) {
  if (which == kImage) return g_fixed.disk.image != nullptr ? static_cast<std::size_t>(g_fixed.disk.image_size) : 0;
  return which == kErr ? g_err.size() : g_out.size();
}

}  // extern "C"
