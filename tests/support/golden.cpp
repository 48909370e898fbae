#include "tests/support/golden.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tests/support/process.h"

#ifndef PARLE_GOLDEN_DIR
#error "PARLE_GOLDEN_DIR must name the folder of the golden outputs"
#endif

namespace testing_support {

std::string golden(const std::string& name) {
  const std::vector<std::uint8_t> bytes = read_file(std::string(PARLE_GOLDEN_DIR) + "/" + name);
  return {bytes.begin(), bytes.end()};
}

std::string golden_run(const std::string& program) { return golden(program + ".out"); }

std::string golden_pass(const std::string& program) {
  std::string run = golden_run(program);
  const std::string last = "completed\n";
  if (run.size() < last.size() || run.compare(run.size() - last.size(), last.size(), last) != 0) {
    throw std::runtime_error(program + ".out does not end in \"completed\"");
  }
  run.resize(run.size() - last.size());
  return run;
}

std::string golden_pass_before(const std::string& program, const std::string& stop, const FileMap& files) {
  std::istringstream in(golden_pass(program));
  std::string out;
  std::string target;     // the file of the "modifying" line above
  bool in_table = false;  // below a "modify offset table" line, among its entry lines
  for (std::string line; std::getline(in, line);) {
    if (line == stop) return out;
    if (line.rfind("modifying ", 0) == 0) target = line.substr(10);
    // An entry line, "PLACE:OLD -> NEW" in hexadecimal: the 16-bit little-endian entry
    // at PLACE, and that entry moved by the record's step. Another file keeps the place
    // and the step and shows its own entry.
    unsigned place = 0, old_value = 0, new_value = 0;
    if (in_table && std::sscanf(line.c_str(), "%4X:%X -> %X", &place, &old_value, &new_value) == 3) {
      const std::vector<std::uint8_t>& file = files.at(target);
      const int entry = file.at(place) | (file.at(place + 1) << 8);
      const int moved = entry + static_cast<int>(new_value) - static_cast<int>(old_value);
      char text[32];
      std::snprintf(text, sizeof text, "%04X:%02X -> %02X", place, static_cast<unsigned>(entry),
                    static_cast<unsigned>(moved));
      line = text;
    } else {
      in_table = line == "modify offset table";
    }
    out += line + "\n";
  }
  throw std::invalid_argument(program + ": the golden pass has no line \"" + stop + "\"");
}

}  // namespace testing_support
