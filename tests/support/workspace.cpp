/*
 * Implements Scratch on top of its TempDir: names are joined to the folder's path, files go
 * through read_file and write_file, and programs run with the folder as working directory.
 */
#include "tests/support/workspace.h"

#include <filesystem>
#include <utility>

namespace testing_support {

void Scratch::put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  write_file(dir / name, bytes);
}

std::vector<std::uint8_t> Scratch::get(const std::string& name) const { return read_file(dir / name); }

std::map<std::string, std::vector<std::uint8_t>> Scratch::snapshot() const {
  std::map<std::string, std::vector<std::uint8_t>> all;
  for (const std::string& name : list_dir(dir.path())) {
    const std::filesystem::file_status status = std::filesystem::symlink_status(dir / name);
    // Folders and links get empty bytes, since get would fail on a folder and would read through a
    // link.
    all[name] = std::filesystem::is_directory(status) || std::filesystem::is_symlink(status)
                    ? std::vector<std::uint8_t>{}
                    : get(name);
  }
  return all;
}

RunResult Scratch::run_here(const std::string& program, const std::vector<std::string>& args,
                            RunOptions options) const {
  // Any cwd given in options is replaced, so every run happens in the folder.
  options.cwd = dir.path();
  return run_program(program_path(program), args, options);
}

}  // namespace testing_support
