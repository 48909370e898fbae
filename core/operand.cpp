/*
 * Turns what a user typed into either a plain image path or an archive read into memory with its
 * members extracted as bytes, then finds and loads the disk a fix or a dump works on. open_operand
 * fills an Operand, inspect_archive and pick_archive_image work over its members, and
 * load_archive_work_disk chains the two. The member pointer it returns points into
 * operand.members, so the Operand must outlive it. load_work_disk and load_work_disk_bytes make
 * the same choice among the disks of a D88 set, given as a file or as bytes.
 */
#include "core/operand.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/platform.h"
#include "core/archive.h"
#include "volume/source.h"

namespace {

// Reads the whole file at `path` into `bytes` (regular files only, at most `limit`).
int read_file(const char* path, std::size_t limit, std::vector<std::uint8_t>* bytes, std::string* error) {
  SourceRequest request;
  request.limit = limit;
  request.regular_only = true;
  request.check_end = true;
  ImageBlock block;
  SourceResult result;
  if (vol_read_source(path, request, &block, &result) < 0) {
    *error = result.failure == SourceFailure::kTooLarge ? "too large to be an archive of disk images"
                                                         : "cannot be read";
    return -1;
  }
  // The bytes are copied out before the block is released, so `bytes` stays valid after
  // vol_release_block.
  bytes->assign(block.bytes, block.bytes + block.size);
  vol_release_block(&block);
  return 0;
}

// The first bytes of a file, enough to recognise an archive; empty when it cannot be read.
std::vector<std::uint8_t> first_bytes(const char* path) {
  FileKind kind;
  const int fd = platform_open_read(path, &kind);
  if (fd < 0) return {};
  constexpr unsigned kHead = 16;  // the longest magic looked for is 8 bytes
  std::vector<std::uint8_t> head(kHead);
  long n = 0;
  // Only a regular file is read. For anything else n stays 0 and the head comes back empty, so
  // nothing is taken from a pipe or device here.
  if (kind == FileKind::kRegular) {
    // A single read, repeated only when a signal interrupts it. A short read just gives a shorter
    // head.
    do {
      n = read(fd, head.data(), kHead);
    } while (n < 0 && errno == EINTR);
  }
  (void)close(fd);
  // A failed read (n = -1) gives an empty head rather than 16 zero bytes that were never read.
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return head;
}

// A zip of a few dozen images; beyond this it is not read into memory at all.
constexpr std::size_t kArchiveLimit = std::size_t{256} << 20;

}  // namespace

// Archives hold a few disk images at most: a member larger than the largest container
// file is no image, and is not inflated.
const std::size_t kArchiveMemberLimit = kMaxContainerSize;

int open_operand(const char* operand, Operand* out) {
  *out = Operand{};
  out->path = operand;
  std::string member;
  bool named = false;
  // "ARCHIVE:MEMBER" only where no file has the whole name: a file is always itself.
  if (!platform_exists(operand)) {
    const std::string text = operand;
    // Colons are tried from the rightmost leftward, so the longest prefix that is an existing
    // non-directory file becomes the archive. For "disks.zip:GAME.D88" the colon at index 9 gives
    // archive "disks.zip" and member "GAME.D88". A colon at index 0 is never tried, because it
    // would leave an empty archive name.
    for (std::size_t colon = text.rfind(':'); colon != std::string::npos && colon > 0;
         colon = text.rfind(':', colon - 1)) {
      const std::string archive = text.substr(0, colon);
      if (platform_exists(archive.c_str()) && !platform_is_directory(archive.c_str())) {
        out->path = archive;
        member = text.substr(colon + 1);
        named = true;
        break;
      }
      if (colon == 0) break;
    }
  }
  // The first bytes alone decide whether the path is an archive. A plain image is left unread for
  // the caller to load.
  const std::vector<std::uint8_t> head = first_bytes(out->path.c_str());
  std::string kind_name;
  const ArchiveKind kind = archive_kind(head.data(), head.size(), &kind_name);
  if (kind == ArchiveKind::kNone) {
    // A member was named, but the file is no archive. This is an error, rather than loading the
    // whole file as an image.
    if (named) {
      out->error = "is not an archive, so it has no member '" + member + "'";
      return -1;
    }
    return 0;
  }
  if (kind == ArchiveKind::kOther) {
    out->error = "is a " + kind_name + " archive; extract the image from it first";
    return -1;
  }
  out->archive = true;
  std::vector<std::uint8_t> bytes;
  // The whole archive is held in memory, because listing and extraction both work on the bytes in
  // hand.
  if (read_file(out->path.c_str(), kArchiveLimit, &bytes, &out->error) < 0) return -1;
  std::vector<ArchiveMember> listed;
  if (archive_list(bytes.data(), bytes.size(), out->path, &listed, &out->error) < 0) return -1;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const ArchiveMember& m = listed[i];
    // With a member named, every entry whose name matches exactly is kept.
    if (named && m.name != member) continue;
    ArchiveImage& image = out->members.emplace_back();
    image.name = out->path + ":" + m.name;
    image.leaf = archive_member_leaf(m.name);
    // An unreadable member still gets an entry, with the listing's reason and no bytes, so it is
    // reported as skipped later.
    if (!m.readable) {
      image.error = m.why_not;
      continue;
    }
    // On failure the error stays in image.error and any partial bytes are dropped, so each entry
    // holds either bytes or an error.
    if (archive_extract(bytes.data(), bytes.size(), i, kArchiveMemberLimit, &image.bytes, &image.error) < 0) {
      image.bytes.clear();
    }
  }
  // An unreadable member counts as found here. Only a name absent from the listing is an error.
  if (named && out->members.empty()) {
    out->error = "has no member '" + member + "'";
    return -1;
  }
  return 0;
}

std::vector<Inspection> inspect_archive(const Operand& operand, std::vector<std::string>* skipped,
                                        std::string* error) {
  std::vector<Inspection> found;
  for (const ArchiveImage& m : operand.members) {
    const std::string why = inspect_archive_member(m.name, m.bytes.data(), m.bytes.size(), m.error, &found);
    if (!why.empty()) skipped->push_back(m.name + ": " + why);
  }
  // Skipped members alone are no error. The error is set only when no inspection came out at all.
  if (found.empty()) *error = kNoArchiveImage;
  return found;
}

std::string inspect_archive_member(const std::string& name, const std::uint8_t* data, std::size_t size,
                                   const std::string& error, std::vector<Inspection>* found) {
  if (!error.empty()) return error;
  std::vector<Inspection> disks = inspect_bytes(data, size, name);
  // Only the first inspection is checked, since a load that fails gives one inspection carrying
  // the error. A failing member is therefore skipped whole, while a D88 set adds one inspection
  // per disk, all under the member's name.
  if (!disks.front().error.empty()) return "not a disk image parle reads";
  for (Inspection& d : disks) found->push_back(std::move(d));
  return "";
}

int pick_archive_image(const Operand& operand, const std::vector<Inspection>& inspections, std::string* error,
                       std::vector<std::size_t>* candidates) {
  // picked is -1 before any candidate, that candidate's index after one, and -2 once a second
  // appears. With files on inspections 0 and 2 of three, it goes -1, 0, -2, and names reads "A,
  // C".
  int picked = -1;
  std::string names;
  if (candidates != nullptr) candidates->clear();
  for (std::size_t i = 0; i < inspections.size(); ++i) {
    bool any_file = false;
    for (const TlkFile& f : inspections[i].files) any_file = any_file || f.ok;
    // An inspection with no readable conversation file is passed over only when there are several.
    // A lone inspection is always the candidate.
    if (!any_file && inspections.size() > 1) continue;
    if (!names.empty()) names += ", ";
    names += inspections[i].name;
    if (candidates != nullptr) candidates->push_back(i);
    picked = picked < 0 ? static_cast<int>(i) : -2;
  }
  if (picked >= 0) return picked;
  if (picked == -1) {
    *error = "holds no data disk (no image in it has the conversation files)";
  } else {
    *error = "holds several data disks (" + names + "); name one as " + operand.path + ":MEMBER";
  }
  return -1;
}

int load_work_disk(const char* path, const char* stage_for, int chosen, DiskImage* disk, LoadReport* report) {
  if (load_image_file(path, stage_for, disk, report) < 0) return -1;
  const auto size = static_cast<std::size_t>(disk->image_size);
  // Only a D88 set, or a disk asked for by number, needs its disks looked at first.
  if (chosen == 0 && image_disk_names(disk->image, size).size() == 1) return 0;
  const std::vector<Inspection> disks = inspect_bytes(disk->image, size, path);
  const int pick = pick_disk(disks, chosen, &report->error);
  // Index 0 is the disk the first load already holds, so it is kept without reloading.
  if (pick == 0) return 0;
  if (pick > 0 && std::strcmp(path, kStandardInput) == 0) {
    // Standard input cannot be read twice: the disk is loaded from the bytes in hand.
    const std::vector<std::uint8_t> bytes(disk->image, disk->image + size);
    vol_free(disk, 0);
    return load_image_bytes(bytes.data(), bytes.size(), path, disk, report, pick);
  }
  // The first load is freed on every other path, so a failed pick (report->error set by pick_disk)
  // leaves `disk` empty.
  vol_free(disk, 0);
  if (pick < 0) return -1;
  return load_image_file(path, stage_for, disk, report, pick);
}

int load_work_disk_bytes(const std::uint8_t* data, std::size_t size, const char* name, int chosen, DiskImage* disk,
                         LoadReport* report) {
  int pick = 0;
  // Otherwise pick stays 0, and the bytes are loaded without being inspected first.
  if (chosen > 0 || image_disk_names(data, size).size() > 1) {
    const std::vector<Inspection> disks = inspect_bytes(data, size, name);
    if (!disks.front().error.empty()) {
      *disk = DiskImage{};
      *report = LoadReport{};
      report->error = disks.front().error;
      return -1;
    }
    std::string error;
    pick = pick_disk(disks, chosen, &error);
    if (pick < 0) {
      *disk = DiskImage{};
      *report = LoadReport{};
      report->error = error;
      return -1;
    }
  }
  return load_image_bytes(data, size, name, disk, report, pick);
}

int load_archive_work_disk(const Operand& operand, DiskImage* disk, LoadReport* report, const ArchiveImage** member,
                           std::string* failed_name) {
  *disk = DiskImage{};
  *report = LoadReport{};
  std::vector<std::string> skipped;
  const std::vector<Inspection> found = inspect_archive(operand, &skipped, &report->error);
  // When nothing was found, inspect_archive has already set kNoArchiveImage. Skipping
  // pick_archive_image keeps that message from being overwritten.
  const int pick = found.empty() ? -1 : pick_archive_image(operand, found, &report->error);
  if (pick < 0) {
    *failed_name = operand.path;
    return -1;
  }
  const Inspection& chosen = found[static_cast<std::size_t>(pick)];
  // The chosen inspection is matched back to its member by name and loaded at the disk index the
  // inspection recorded.
  for (const ArchiveImage& m : operand.members) {
    if (m.name != chosen.name) continue;
    *member = &m;
    *failed_name = m.name;
    return load_image_bytes(m.bytes.data(), m.bytes.size(), m.name.c_str(), disk, report, chosen.disk);
  }
  *failed_name = operand.path;
  report->error = "holds no data disk (no image in it has the conversation files)";
  return -1;
}
