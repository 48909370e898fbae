// Fuzz target: the archive reader (core/archive.h) over hostile zip and gzip files.
//
// The input is the whole file. It is recognised, listed (as a .gz, so that a gzip file
// without a stored name is named too), and every member is extracted under a limit. The
// promises checked: a listing's members are at most as many as the file could describe;
// a member not readable is never extracted; an extracted member has exactly its declared
// size, within the limit; a failure leaves no bytes and says why. The seeds
// (fuzz/corpus/archive_fuzz) are small archives made by zip and gzip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/archive.h"

namespace {
constexpr std::size_t kLimit = std::size_t{4} << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string kind_name;
  const ArchiveKind kind = archive_kind(data, size, &kind_name);
  if ((kind == ArchiveKind::kNone) != kind_name.empty()) std::abort();

  std::vector<ArchiveMember> members;
  std::string error;
  if (archive_list(data, size, "fuzz.d88.gz", &members, &error) != 0) {
    if (error.empty() || !members.empty()) std::abort();
    return 0;
  }
  if (kind != ArchiveKind::kZip && kind != ArchiveKind::kGzip) std::abort();
  // A zip member takes 46 bytes of central directory at least; a gzip file holds one.
  if (members.size() > (kind == ArchiveKind::kGzip ? 1 : size / 46)) std::abort();

  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i <= members.size(); ++i) {  // one past the last, which is refused
    error.clear();
    const int r = archive_extract(data, size, i, kLimit, &out, &error);
    if (r != 0) {
      if (error.empty() || !out.empty()) std::abort();
      continue;
    }
    if (i == members.size() || !members[i].readable || out.size() != members[i].size || out.size() > kLimit)
      std::abort();
    if (!archive_member_leaf(members[i].name).empty() && members[i].name.back() == '/') std::abort();
  }
  return 0;
}
