// The golden outputs in tests/golden: what the programs printed on the sample disk when
// the files were made, reviewed once by eye (tests/golden/README.md). A patch program's
// transcript is expected from them, never worked out again from the patch records.
//
// A run on other files than the sample's prints the same transcript as long as it goes:
// the record lines name offsets and the bytes the records expect, which are the same for
// every file, except the lines of an offset-table record, which show the entry the file
// holds. A run that stops is the golden transcript up to the line where it stops, with
// those entries read from the files it ran on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The conversation files found in an image's root directory, by upper-case name.
using FileMap = std::map<std::string, std::vector<std::uint8_t>>;

// The text of tests/golden/<name>; throws when there is no such file.
std::string golden(const std::string& name);

// A patch program's whole standard output on the sample disk: its patch pass, then
// "completed".
std::string golden_run(const std::string& program);

// The patch pass alone: the golden run without its last line.
std::string golden_pass(const std::string& program);

// The lines of the golden pass before the first one equal to `stop` (a whole line,
// without its line end), with each offset-table line showing the entry as `files` hold
// it: where a run on `files` that stops at `stop` has got to. Throws when the golden
// pass has no such line.
std::string golden_pass_before(const std::string& program, const std::string& stop, const FileMap& files);

}  // namespace testing_support
