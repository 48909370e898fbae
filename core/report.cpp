/*
 * Turns inspections into the two forms of the `parle info` answer: a text block for one image, and
 * a JSON array for all of them. Both lead with verdict_of's sentence, then give form and geometry,
 * each conversation file with its size and CRC-32, and each revision with its status. A revision
 * that applies is also described by the records it changes: through changes_of in JSON and
 * revision_records_text in text.
 */
#include "core/report.h"

#include <nlohmann/json.hpp>

#include "common/text_sink.h"
#include "core/changes.h"
#include "core/verdict.h"

namespace {

// ordered_json keeps keys in insertion order, so fields appear as written here. The disk object is
// added only for a set of more than one disk, with its number counted from 1.
nlohmann::ordered_json to_json(const Inspection& r) {
  nlohmann::ordered_json j;
  j["image"] = r.name;
  if (r.disk_count > 1) j["disk"] = {{"number", r.disk + 1}, {"of", r.disk_count}, {"name", r.disk_name}};
  const Verdict verdict = verdict_of(r);
  nlohmann::ordered_json said = {{"code", verdict_code_name(verdict.code)}, {"sentence", verdict.sentence}};
  if (verdict.revision != 0) said["revision"] = verdict.revision;
  if (!verdict.detail.empty()) said["detail"] = verdict.detail;
  // An unreadable image gets only its image, disk, error and verdict keys. The early return leaves
  // out warnings, form, geometry, files and revisions rather than emitting zeroed values.
  if (!r.error.empty()) {
    j["error"] = r.error;
    j["verdict"] = said;
    return j;
  }
  j["verdict"] = said;
  j["warnings"] = r.notes;
  if (r.folder) {
    // Files in a folder: no container, no flag, no geometry.
    j["form"] = "folder";
    j["write_protected"] = false;
    j["geometry"] = nullptr;
  } else {
    j["form"] = vol_form_name(r.form);
    j["write_protected"] = r.write_protected;
    j["geometry"] = {{"cylinders", r.cylinders},
                     {"heads", r.heads},
                     {"sectors_per_track", r.sectors_per_track},
                     {"bytes_per_sector", r.bytes_per_sector}};
  }
  j["files"] = nlohmann::ordered_json::array();
  for (const TlkFile& f : r.files) {
    nlohmann::ordered_json file = {{"name", f.name}};
    if (f.ok) {
      file["size"] = f.data.size();
      // The stored CRC-32 as eight hex digits; read_tlk_files leaves it 0 when asked for no CRC.
      file["crc32"] = crc_text(f.crc32);
    } else {
      file["error"] = f.error;
    }
    j["files"].push_back(file);
  }
  j["revisions"] = nlohmann::ordered_json::array();
  for (const RevisionVerdict& v : r.verdicts) {
    nlohmann::ordered_json rev = {{"revision", v.revision}, {"status", revision_status_name(v.status)}};
    // Only a refusal has a reason. A byte refusal also gives its file, offset, found and expected
    // values as numbers, so readers need not parse the text.
    if (v.status == RevisionStatus::kDoesNotApply) {
      rev["reason"] = reason_text(v.reason);
      if (v.reason.kind == RefusalKind::kByte) {
        rev["mismatch"] = {{"file", v.reason.file},
                           {"offset", v.reason.offset},
                           {"found", v.reason.found},
                           {"expected", v.reason.expected}};
      }
    } else {
      rev["reason"] = nullptr;
    }
    rev["summary"] = revision_summary(v.revision);
    Changes changes;
    std::string unused;
    // Records are listed only for a revision that applies and whose changes could be worked out.
    // Otherwise records_changed is null, and changes_of's message is dropped.
    if (v.status != RevisionStatus::kDoesNotApply && changes_of(r, v.revision, &changes, &unused) == 0) {
      rev["records_changed"] = nlohmann::ordered_json::array();
      for (const RecordChange& c : changes.records)
        rev["records_changed"].push_back({{"file", c.file}, {"record", c.record}});
    } else {
      rev["records_changed"] = nullptr;
    }
    j["revisions"].push_back(rev);
  }
  return j;
}

}  // namespace

std::string info_text(const Inspection& r) {
  StringSink out;
  // A disk of a D88 set is named by its number and its own name field.
  const std::string which = r.disk_count > 1 ? ", disk " + std::to_string(r.disk + 1) + " of " +
                                                   std::to_string(r.disk_count) + " '" + r.disk_name + "'"
                                             : std::string();
  if (r.folder) {
    sink_printf(&out, "%s: a folder of conversation files\n", r.name.c_str());
  } else {
    sink_printf(&out, "%s%s: %s, %d cylinders, %d heads, %d sectors of %d bytes%s\n", r.name.c_str(), which.c_str(),
                vol_form_name(r.form), r.cylinders, r.heads, r.sectors_per_track, r.bytes_per_sector,
                r.write_protected ? ", write-protected" : "");
  }
  // The answer first, in words; the facts it rests on below.
  sink_printf(&out, "  %s\n", verdict_of(r).sentence.c_str());
  for (const TlkFile& f : r.files) {
    if (f.ok) {
      // Names are padded to 12 columns and sizes to 6, so the file lines line up.
      sink_printf(&out, "  %-12s %6zu bytes  crc32 %s\n", f.name.c_str(), f.data.size(), crc_text(f.crc32).c_str());
    } else {
      sink_printf(&out, "  %-12s %s\n", f.name.c_str(), f.error.c_str());
    }
  }
  for (const RevisionVerdict& v : r.verdicts) {
    if (v.status == RevisionStatus::kDoesNotApply) {
      sink_printf(&out, "  revision %d: %s (%s)\n", v.revision, revision_status_name(v.status),
                  reason_text(v.reason).c_str());
    } else {
      sink_printf(&out, "  revision %d: %s\n", v.revision, revision_status_name(v.status));
    }
    // What the revision is, and what it does to this disk's story where it can be told.
    const std::string records =
        v.status == RevisionStatus::kDoesNotApply ? std::string() : revision_records_text(r, v.revision);
    // The records text is looked up only for a revision that applies. When it is empty, the
    // summary stands alone without the "; " separator.
    sink_printf(&out, "    %s%s%s\n", revision_summary(v.revision).c_str(), records.empty() ? "" : "; ",
                records.c_str());
  }
  return out.text();
}

std::string info_json(const std::vector<Inspection>& inspections) {
  // One object per inspection, in the given order, unreadable ones included.
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const Inspection& r : inspections) all.push_back(to_json(r));
  // Paths and messages are byte strings; bytes that are not UTF-8 become U+FFFD rather
  // than breaking the document.
  return all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
