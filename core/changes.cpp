/*
 * Works out which conversation records a patch revision changes, and renders the answer as a
 * diff-like text, as JSON and as one-line summaries. changes_of resolves the revision and gets two
 * versions of each target file. For a revision the image does not carry, these are the image and
 * the patch applied to a copy. For one it carries, they are the original rebuilt from the image,
 * with unknowable bytes marked, and the image. compare_file then skips records whose bytes match
 * and renders the others through record_lines and merge_lines into the shared Changes.
 * changes_text and changes_json only read that result, and revision_records_text runs changes_of
 * itself and keeps just the count.
 */
#include "core/changes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

#include "common/text_sink.h"
#include "core/verdict.h"
#include "dump/tlk.h"
#include "patch/record.h"
#include "patch/revision.h"

namespace {

// Returns the first readable file of that name, or nullptr; a file that failed to read is passed
// over even when its name matches.
const TlkFile* find_file(const Inspection& inspection, const char* name) {
  for (const TlkFile& f : inspection.files) {
    // Both spell the names as the patch sets do.
    if (f.ok && f.name == name) return &f;
  }
  return nullptr;
}

// The lines of a record as tlk_record_to renders it, without its header line, its
// closing brace and the two-tab prefix of each line. The renderer ends a record's text
// with a line end of its own, so a record whose last line ended with 0x00 shows an empty
// last line: that one is the renderer's, not the record's, and is dropped.
std::vector<std::string> record_lines(const std::uint8_t* data, const TlkTable& table, std::int32_t index) {
  // The dump's own UTF-8 rendering is what gets compared, so two records count as equal exactly
  // when the dump would print them the same.
  StringSink sink;
  tlk_record_to(data, table, index, TlkText::kUtf8, &sink);
  const std::string& text = sink.text();
  std::vector<std::string> lines;
  std::size_t at = text.find('\n');  // past "\t[ n] = {"
  // With no line end the text holds only a header, and starting at its end yields no lines.
  at = at == std::string::npos ? text.size() : at + 1;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line == "\t}") break;
    // Only a leading pair of tabs is removed; a line indented any other way is kept whole.
    if (line.rfind("\t\t", 0) == 0) line.erase(0, 2);
    lines.push_back(std::move(line));
  }
  // Only one trailing empty line is dropped, so lines {"A", "", ""} become {"A", ""}.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The two versions of a record merged with the fewest removed and added lines (a longest
// common subsequence; records run to a few lines, so the table is small).
std::vector<ChangeLine> merge_lines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // common[at(i, j)] is the length of the longest common subsequence of a[i..] and b[j..]; the
  // extra row and column stay 0 for the empty tails that the loops read at i + 1 and j + 1.
  std::vector<std::size_t> common((n + 1) * (m + 1), 0);
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  // Filled from the ends backwards, so the cells each one reads are already done.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[at(i, j)] =
          a[i] == b[j] ? common[at(i + 1, j + 1)] + 1 : std::max(common[at(i + 1, j)], common[at(i, j + 1)]);
    }
  }
  std::vector<ChangeLine> out;
  std::size_t i = 0;
  std::size_t j = 0;
  // Equal lines are kept, and on a tie a removal comes before an addition, so a replaced line
  // shows as '-' then '+'. Example: a = {x, y}, b = {y, z} gives "-x", " y", "+z".
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      out.push_back({' ', a[i]});
      ++i;
      ++j;
    } else if (j == m || (i < n && common[at(i + 1, j)] >= common[at(i, j + 1)])) {
      out.push_back({'-', a[i]});
      ++i;
    } else {
      out.push_back({'+', b[j]});
      ++j;
    }
  }
  return out;
}

// The records of one rebuilt file that differ between `before` and `after`.
int compare_file(const char* name, const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                 std::vector<RecordChange>* out, std::string* error) {
  TlkTable old_table{};
  TlkTable new_table{};
  TlkFault fault;
  const auto size_of = [](const std::vector<std::uint8_t>& v) { return static_cast<std::int32_t>(v.size()); };
  // Either header failing stops the comparison; || skips the second check when the first fails, so
  // fault describes the first failure.
  if (tlk_check(before.data(), size_of(before), &old_table, &fault) < 0 ||
      tlk_check(after.data(), size_of(after), &new_table, &fault) < 0) {
    *error = std::string(name) + " has a damaged header (" + fault.what + ": " + std::to_string(fault.value) +
             "), so its records cannot be told apart; dump it to see what is there.";
    return -1;
  }
  // Records past the end of the shorter table still count, as they exist in one version only.
  const std::int32_t count = std::max(old_table.npc_count, new_table.npc_count);
  for (std::int32_t i = 0; i < count; ++i) {
    // The same bytes under the same key read the same: nothing to render.
    if (i < old_table.npc_count && i < new_table.npc_count) {
      const std::int32_t a = old_table.offsets[i];
      const std::int32_t b = new_table.offsets[i];
      // offsets[i + 1] ends record i, so the table holds npc_count + 1 entries; equal lengths of
      // zero or less count as unchanged without reading bytes.
      const std::int32_t length = old_table.offsets[i + 1] - a;
      if (length == new_table.offsets[i + 1] - b &&
          (length <= 0 || std::equal(before.begin() + a, before.begin() + a + length, after.begin() + b)))
        continue;
    }
    RecordChange change;
    // A record missing on one side keeps an empty list there, so its merge is all '+' or all '-'.
    if (i < old_table.npc_count) change.before = record_lines(before.data(), old_table, i);
    if (i < new_table.npc_count) change.after = record_lines(after.data(), new_table, i);
    // Different bytes that render to the same lines are not a change, but a record present on one
    // side only is always kept.
    if (change.before == change.after && i < old_table.npc_count && i < new_table.npc_count) continue;
    change.file = name;
    change.record = i;
    change.lines = merge_lines(change.before, change.after);
    out->push_back(std::move(change));
  }
  return 0;
}

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// "2 conversation records (KEEP.TLK 1; TOWNE.TLK 36, 37)".
std::string records_in_words(const Changes& c) {
  const std::size_t n = c.records.size();
  std::string out = std::to_string(n) + (n == 1 ? " conversation record" : " conversation records");
  if (n == 0) return out;
  std::string file;
  for (const RecordChange& r : c.records) {
    // The first file opens " (" because file starts empty, and later files open "; "; this groups
    // correctly because compare_file appends records file by file.
    out += r.file == file ? ", " + std::to_string(r.record)
                          : std::string(file.empty() ? " (" : "; ") + r.file + " " + std::to_string(r.record);
    file = r.file;
  }
  return out + ")";
}

// Gives each byte of a rebuilt original that cannot be known the value that reads as
// '?' under its record's key, so that the text shows where it lies; returns how many
// there are. The offset table is always known (it is copied, then shifted back).
int mark_unknown(std::vector<std::uint8_t>* source, const std::vector<std::uint8_t>& known) {
  TlkTable table{};
  TlkFault fault;
  // A header that fails its check leaves the bytes untouched and reports none unknown.
  if (tlk_check(source->data(), static_cast<std::int32_t>(source->size()), &table, &fault) < 0) return 0;
  int count = 0;
  std::int32_t record = 0;
  // Only the text area from offsets[0] to the end offset is scanned; the header and offset table
  // are left alone.
  for (std::int32_t p = table.offsets[0]; p < table.offsets[table.npc_count]; ++p) {
    while (record + 1 < table.npc_count && table.offsets[record + 1] <= p) ++record;
    if (known[static_cast<std::size_t>(p)] != 0) continue;
    (*source)[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>('?' ^ (TLK_XOR_SEED + record));
    ++count;
  }
  return count;
}

}  // namespace

// Clears *changes first; on -1 it may still hold the revision, flag, file names and records
// gathered before the failure.
int changes_of(const Inspection& inspection, int revision, Changes* changes, std::string* error) {
  *changes = Changes{};
  if (!inspection.error.empty()) {
    *error = verdict_of(inspection).sentence;
    return -1;
  }
  const std::vector<TlkFileData> views = tlk_file_views(inspection.files);
  // A revision of 0 becomes the carried one, failing that the one pick_revision chooses; 0 from
  // both means nothing fits.
  if (revision == 0) revision = patched_revision(inspection.verdicts);
  if (revision == 0) revision = pick_revision(inspection.verdicts);
  if (revision == 0) {
    *error = verdict_of(inspection).sentence;
    return -1;
  }
  const PatchSet& set = patch_revision(revision);
  const bool carried = revision_carried(set, views);
  // revision_check is asked only when the revision is not carried, and any refusal but kNone ends
  // here.
  if (!carried) {
    const RevisionReason reason = revision_check(set, views);
    if (reason.kind != RefusalKind::kNone) {
      *error = "revision " + std::to_string(revision) + " neither applies to this image nor is carried by it (" +
               reason_text(reason) + ")";
      return -1;
    }
  }
  changes->revision = revision;
  changes->carried = carried;
  for (int t = 0; t < set.target_count; ++t) {
    const PatchTarget& target = set.targets[t];
    // The name is added before the checks, so files follows the revision's target order, including
    // targets with no changed record.
    changes->files.emplace_back(target.file_name);
    const TlkFile* file = find_file(inspection, target.file_name);
    // Both checks above found every target with its length.
    if (file == nullptr || file->data.size() != static_cast<std::size_t>(target.file_length)) {
      *error =
          std::string(target.file_name) + " is not the file revision " + std::to_string(revision) + " was made for";
      return -1;
    }
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    if (carried) {
      after = file->data;
      std::vector<std::uint8_t> known;
      if (!target_original(target, after.data(), &before, &known)) {
        *error = std::string(target.file_name) + " was not made by revision " + std::to_string(revision);
        return -1;
      }
      // Unknown bytes are made to read as '?' and summed over all targets.
      changes->unknown_bytes += mark_unknown(&before, known);
    } else {
      before = file->data;
      // The patch writes into a zeroed buffer of the target's length, reading the image's bytes as
      // its source.
      after.assign(static_cast<std::size_t>(target.file_length), 0);
      if (patch_apply_quiet(target.records, after.data(), before.data(), target.file_length) < 0) {
        *error =
            std::string(target.file_name) + " is not the file revision " + std::to_string(revision) + " was made for";
        return -1;
      }
    }
    if (compare_file(target.file_name, before, after, &changes->records, error) < 0) return -1;
  }
  return 0;
}

std::string changes_text(const Changes& c) {
  // Example: revision 2, not carried, changing record 1 of KEEP.TLK, starts "revision 2 changes 1
  // conversation record (KEEP.TLK 1)".
  std::string out = (c.carried ? "revision " + std::to_string(c.revision) + " (carried by this image) changed "
                               : "revision " + std::to_string(c.revision) + " changes ") +
                    records_in_words(c);
  if (c.unknown_bytes > 0) {
    out += "; " + std::to_string(c.unknown_bytes) +
           (c.unknown_bytes == 1 ? " byte it dropped unread is" : " bytes it dropped unread are") +
           " not on the disk any more and show as '?'";
  }
  out += "\n";
  // Files follow the revision's order and get their ---/+++ pair only once a changed record of
  // theirs turns up.
  for (const std::string& file : c.files) {
    bool header = false;
    for (const RecordChange& r : c.records) {
      if (r.file != file) continue;
      if (!header) {
        out += "--- " + file + " (original)\n+++ " + file + " (revision " + std::to_string(c.revision) + ")\n";
        header = true;
      }
      out += "@@ record " + std::to_string(r.record) + " @@\n";
      for (const ChangeLine& line : r.lines) {
        out += line.mark;
        out += "\t\t" + line.text + "\n";
      }
    }
  }
  return out;
}

std::string changes_json(const std::string& image, const Changes& c) {
  using nlohmann::ordered_json;
  ordered_json j = {{"image", image},
                    {"revision", c.revision},
                    {"carried", c.carried},
                    {"unknown_bytes", c.unknown_bytes},
                    {"files", c.files}};
  // Set to an empty array first so "records" appears even when nothing changed.
  j["records"] = ordered_json::array();
  for (const RecordChange& r : c.records) {
    ordered_json lines = ordered_json::array();
    for (const ChangeLine& line : r.lines) lines.push_back(std::string(1, line.mark) + line.text);
    j["records"].push_back({{"file", r.file},
                            {"record", r.record},
                            {"before", r.before},
                            {"after", r.after},
                            {"lines", std::move(lines)}});
  }
  // Two-space indent, non-ASCII written as is, and invalid UTF-8 replaced instead of throwing.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string revision_summary(int revision) {
  const PatchSet& set = patch_revision(revision);
  std::vector<std::string> names;
  int records = 0;
  for (int t = 0; t < set.target_count; ++t) {
    names.emplace_back(set.targets[t].file_name);
    // Each target's list ends at a record with mode '@', which is not counted.
    for (const PatchRecord* r = set.targets[t].records; r->mode != '@'; ++r) ++records;
  }
  return "rebuilds " + listed(names) + " with " + std::to_string(records) + " patch records";
}

std::string revision_records_text(const Inspection& inspection, int revision) {
  Changes c;
  std::string unused;
  // The error is dropped, so any failure gives an empty string; a revision of 0 is resolved as
  // changes_of does.
  if (changes_of(inspection, revision, &c, &unused) < 0) return {};
  return (c.carried ? "changed " : "changes ") + records_in_words(c) + " on this disk";
}
