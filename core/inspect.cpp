/*
 * Reads the conversation files from an image, or takes them as read from a folder, and collects
 * them into an Inspection with each patch revision's verdict, plus the image's geometry and write
 * protection. inspect_path and inspect_bytes load the image, then inspect every disk of a D88 set
 * by loading the same bytes again with each disk index. pick_disk and pick_revision choose from
 * these results, and the text helpers format reasons and CRCs for messages.
 */
#include "core/inspect.h"

#include <cstdio>

#include "common/text_sink.h"
#include "core/crc32.h"
#include "core/image_file.h"
#include "dump/tlk_files.h"
#include "volume/dir.h"
#include "volume/file.h"

// Gives one entry per name in tlk_file_names, in that order, whether or not the file was found. A
// failure sets error and leaves ok false and data empty.
std::vector<TlkFile> read_tlk_files(const DiskImage& disk, bool with_crc) {
  std::vector<TlkFile> files;
  for (const char* const* name = tlk_file_names; *name != nullptr; ++name) {
    TlkFile& f = files.emplace_back();
    f.name = *name;
    char name11[12];
    DirEntry entry;
    // The root directory is searched only if the name converts to 8.3 form; otherwise entry keeps
    // its default value.
    if (name_to_83(name11, *name) == 0) entry = vol_find_entry(&disk, -1, disk.root_entries, name11, kIgnoreCase);
    if (!entry) {
      f.error = "not found";
      continue;
    }
    const std::int32_t size = dent_size(entry);
    // The size field is not checked against the FAT: a size no image could hold is
    // refused before any memory is taken for it.
    if (size < 0 || size > disk.image_size) {
      // A negative size is printed as its unsigned 32-bit value, so -1 shows as 4294967295.
      f.error = "directory entry gives an impossible size (" + std::to_string(static_cast<std::uint32_t>(size)) + ")";
      continue;
    }
    f.data.assign(static_cast<std::size_t>(size), 0);
    StringSink lines;
    if (vol_read_file_to(&disk, *name, f.data.data(), size, kIgnoreCase, &lines) < 0) {
      f.error = joined_lines(lines.text());
      if (f.error.empty()) f.error = "cannot be read";
      f.data.clear();
      continue;
    }
    f.ok = true;
    // Without with_crc, crc32 keeps its default value.
    if (with_crc) f.crc32 = crc32_of(f.data.data(), f.data.size());
  }
  return files;
}

// The views point into the strings and buffers of `files`, so they are valid only while `files`
// lives unchanged. A failed file gives a null data pointer and its error text; a readable one
// gives a null error.
std::vector<TlkFileData> tlk_file_views(const std::vector<TlkFile>& files) {
  std::vector<TlkFileData> views;
  views.reserve(files.size());
  for (const TlkFile& f : files) {
    views.push_back({f.name.c_str(), f.ok ? f.data.data() : nullptr, static_cast<std::int32_t>(f.data.size()),
                     f.ok ? nullptr : f.error.c_str()});
  }
  return views;
}

Inspection inspect_disk(const DiskImage& disk, const std::string& name, const std::vector<std::string>& notes,
                        bool with_crc) {
  Inspection report;
  report.name = name;
  report.notes = notes;
  report.form = disk.form;
  report.write_protected = disk.write_protected != 0;
  report.cylinders = disk.cylinders;
  report.heads = disk.heads;
  report.sectors_per_track = disk.sectors_per_track;
  report.bytes_per_sector = disk.bytes_per_sector;
  report.files = read_tlk_files(disk, with_crc);
  // The verdicts come from the same files the report keeps, so report.files can serve as the
  // `before` of a fix.
  revision_verdicts(tlk_file_views(report.files), report.verdicts);
  return report;
}

// Every readable folder file gets its CRC. Geometry and write protection stay at their defaults
// because there is no image.
Inspection inspect_files(const std::string& name, std::vector<TlkFile> files) {
  Inspection report;
  report.name = name;
  report.folder = true;
  report.files = std::move(files);
  for (TlkFile& f : report.files) {
    if (f.ok) f.crc32 = crc32_of(f.data.data(), f.data.size());
  }
  revision_verdicts(tlk_file_views(report.files), report.verdicts);
  return report;
}

namespace {

// The first disk as loaded, then every other disk of a set, loaded again from the first
// one's bytes (the record holds the whole file).
std::vector<Inspection> inspect_every_disk(const DiskImage& first, const std::string& name, const LoadReport& load) {
  std::vector<Inspection> disks;
  // For any form other than a D88 set, names holds one entry, so the loop below does not run.
  const std::vector<std::string> names =
      image_disk_names(first.image, static_cast<std::size_t>(first.image_size));
  disks.push_back(inspect_disk(first, name, load.notes));
  for (std::size_t k = 1; k < names.size(); ++k) {
    OwnedDisk other;
    LoadReport other_load;
    // Each further disk is loaded from the first record's bytes with its own index, into an
    // OwnedDisk that lasts only for this iteration.
    if (load_image_bytes(first.image, static_cast<std::size_t>(first.image_size), name.c_str(), &other.disk,
                         &other_load, static_cast<int>(k)) < 0) {
      // A disk that fails to load still gets an entry, holding its name and error, so the indices
      // stay aligned with names.
      Inspection failed;
      failed.name = name;
      failed.error = other_load.error;
      disks.push_back(std::move(failed));
    } else {
      disks.push_back(inspect_disk(other.disk, name, other_load.notes));
    }
  }
  // The numbering runs after the loop, so failed entries also get their disk index, count and
  // name.
  for (std::size_t k = 0; k < disks.size(); ++k) {
    disks[k].disk = static_cast<int>(k);
    disks[k].disk_count = static_cast<int>(names.size());
    disks[k].disk_name = names[k];
  }
  return disks;
}

std::vector<Inspection> failed_load(const std::string& name, const std::string& error) {
  Inspection failed;
  failed.name = name;
  failed.error = error;
  return {failed};
}

}  // namespace

std::vector<Inspection> inspect_path(const char* path) {
  OwnedDisk loaded;
  LoadReport load;
  if (load_image_file(path, nullptr, &loaded.disk, &load) < 0) return failed_load(path, load.error);
  return inspect_every_disk(loaded.disk, path, load);
}

std::vector<Inspection> inspect_bytes(const std::uint8_t* data, std::size_t size, const std::string& name) {
  OwnedDisk loaded;
  LoadReport load;
  if (load_image_bytes(data, size, name.c_str(), &loaded.disk, &load) < 0) return failed_load(name, load.error);
  return inspect_every_disk(loaded.disk, name, load);
}

// `chosen` counts from 1; 0 or less picks automatically. The automatic pick is the only disk with
// a readable conversation file, or the first disk when none has one. When several have one, it is
// an error listing them; files on disks 2 and 3 give "(2, 3)".
int pick_disk(const std::vector<Inspection>& disks, int chosen, std::string* error) {
  if (chosen > 0) {
    if (chosen <= static_cast<int>(disks.size())) return chosen - 1;
    *error = "it holds " + std::to_string(disks.size()) + (disks.size() == 1 ? " disk" : " disks") +
             ", so it has no disk " + std::to_string(chosen);
    return -1;
  }
  int picked = -1;
  std::string which;
  for (std::size_t k = 0; k < disks.size(); ++k) {
    bool any_file = false;
    for (const TlkFile& f : disks[k].files) any_file = any_file || f.ok;
    if (!any_file) continue;
    which += (which.empty() ? "" : ", ") + std::to_string(k + 1);
    // -2 marks that a second disk with files was found.
    picked = picked == -1 ? static_cast<int>(k) : -2;
  }
  if (picked >= 0) return picked;
  if (picked == -1) return 0;
  *error = "the conversation files are on several of its disks (" + which + "); choose one with --disk";
  return -1;
}

int pick_revision(const RevisionVerdict (&verdicts)[kRevisionCount]) {
  // Returns 0 when a revision is already present or when none applies.
  if (patched_revision(verdicts) != 0) return 0;
  // The highest revision that applies: of two that fit one release, the later.
  for (int r = kRevisionCount; r >= 1; --r) {
    if (verdicts[r - 1].status == RevisionStatus::kApplies) return r;
  }
  return 0;
}

int patched_revision(const RevisionVerdict (&verdicts)[kRevisionCount]) {
  for (const RevisionVerdict& v : verdicts) {
    if (v.status == RevisionStatus::kPatched) return v.revision;
  }
  return 0;
}

std::string reason_text(const RevisionReason& reason) {
  char text[512];
  // Formats into a 512-byte stack buffer, then copies the text into a string.
  revision_reason_text(text, sizeof text, reason);
  return text;
}

std::string crc_text(std::uint32_t crc) {
  char text[9];
  (void)std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}
