// Conversation files that lie in a folder instead of on a disk: copied out of a hard-disk
// installation, or in an emulator's shared folder. parle reads them as it reads a disk's.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "common/platform.h"
#include "dump/tlk_files.h"

namespace {

// Paths are UTF-8 throughout parle (Windows' wide names are converted at the start).
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool same_ignoring_case(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// A conversation file's offsets are 16-bit: anything longer is no conversation file,
// and is refused before it is read.
constexpr std::uintmax_t kLargestFile = 0x10000;

// The names of the entries in `folder`, as it spells them (only its regular files, with
// `files_only`). 0, or -1 with `error`.
int list_folder(const std::string& folder, bool files_only, std::vector<std::string>* leaves, std::string* error) {
  leaves->clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(utf8_path(folder), ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (files_only && !it->is_regular_file(type_ec)) continue;
    leaves->push_back(utf8_text(it->path().filename()));
  }
  if (ec) {
    *error = "cannot list the folder (" + ec.message() + ")";
    return -1;
  }
  return 0;
}

// How `folder` spells each conversation file, in tlk_file_names' order; "" for one it
// lacks. File systems differ in case, the disk does not. 0, or -1 with `error`.
int conversation_names(const std::string& folder, std::vector<std::string>* found, std::string* error) {
  std::vector<std::string> leaves;
  if (list_folder(folder, false, &leaves, error) < 0) return -1;
  found->assign(kTlkFileCount, std::string());
  for (const std::string& leaf : leaves) {
    for (int k = 0; k < kTlkFileCount; ++k) {
      if (same_ignoring_case(leaf, tlk_file_names[k])) (*found)[static_cast<std::size_t>(k)] = leaf;
    }
  }
  return 0;
}

}  // namespace

int read_folder_files(const std::string& folder, std::vector<TlkFile>* files, std::string* error) {
  files->clear();
  std::vector<std::string> found;
  if (conversation_names(folder, &found, error) < 0) return -1;
  for (int k = 0; k < kTlkFileCount; ++k) {
    TlkFile& f = files->emplace_back();
    f.name = tlk_file_names[k];
    const std::string& leaf = found[static_cast<std::size_t>(k)];
    if (leaf.empty()) {
      f.error = "not found";
      continue;
    }
    const std::string path = folder_file(folder, leaf);
    std::FILE* stream = platform_fopen_read(path.c_str());
    if (stream == nullptr) {
      f.error = std::string("cannot be read (") + std::strerror(errno) + ")";
      continue;
    }
    std::vector<std::uint8_t> data;
    std::uint8_t block[8192];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0 && data.size() <= kLargestFile)
      data.insert(data.end(), block, block + got);
    const bool failed = std::ferror(stream) != 0;
    (void)std::fclose(stream);
    if (failed) {
      f.error = "cannot be read";
    } else if (data.size() > kLargestFile) {
      f.error = "larger than any conversation file";
    } else {
      f.data = std::move(data);
      f.ok = true;
    }
  }
  return 0;
}

std::string folder_file(const std::string& folder, const std::string& leaf) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + leaf;
  return folder + "/" + leaf;
}

std::string folder_new_name(const std::string& folder) {
  std::string name = folder;
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  return name + ".NEW";
}

bool folder_holds_any(const std::string& folder) {
  // The names decide; the files are read once, by whoever works on them.
  std::vector<std::string> found;
  std::string error;
  if (conversation_names(folder, &found, &error) < 0) return false;
  for (const std::string& leaf : found) {
    if (!leaf.empty()) return true;
  }
  return false;
}

Inspection inspect_folder(const std::string& folder) {
  std::vector<TlkFile> files;
  std::string error;
  if (read_folder_files(folder, &files, &error) < 0) {
    Inspection failed;
    failed.name = folder;
    failed.error = error;
    return failed;
  }
  return inspect_files(folder, std::move(files));
}

bool folder_spelling(const std::string& folder, const char* name, std::string* spelled) {
  std::vector<std::string> leaves;
  std::string error;
  if (list_folder(folder, false, &leaves, &error) < 0) return false;
  for (const std::string& leaf : leaves) {
    if (same_ignoring_case(leaf, name)) {
      *spelled = leaf;
      return true;
    }
  }
  return false;
}

std::vector<std::string> folder_files(const std::string& folder) {
  std::vector<std::string> leaves;
  std::string error;
  if (list_folder(folder, true, &leaves, &error) < 0) return {};
  std::sort(leaves.begin(), leaves.end());
  std::vector<std::string> paths;
  paths.reserve(leaves.size());
  for (const std::string& leaf : leaves) paths.push_back(folder_file(folder, leaf));
  return paths;
}

bool folder_same(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(utf8_path(a), utf8_path(b), ec) && !ec;
}

bool folder_make(const std::string& folder) {
  std::error_code ec;
  if (std::filesystem::create_directory(utf8_path(folder), ec)) return true;
  errno = ec.value();
  return false;
}
