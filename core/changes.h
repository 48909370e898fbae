// What a patch revision does to the story: every conversation record it changes, before
// and after, in the dump's notation. The answer of `parle changes`, and of the short
// account of each revision that `parle info` gives.
//
// The records are compared as text, descrambled (each record with its own key) and
// rendered as the dump renders them in UTF-8, so a record whose bytes moved (an offset
// table entry shifted after a byte was dropped in front of it) but whose text did not
// change is not a change. Records are numbered as the dump numbers them, from 0.
//
// For an image that already carries the revision, "before" is the original the patch
// was run over, rebuilt from the image (patch/revision.h: target_original); bytes the
// patch neither kept nor verified cannot be known: they read as '?' there, and the
// first line of the text says how many there are.
//
// Nothing here prints or changes the image; errors come back as values.
#pragma once

#include <string>
#include <vector>

#include "core/inspect.h"

// One line of a record's difference, marked as a unified diff marks it: ' ' a line both
// versions have, '-' one only the original has, '+' one only the patched file has.
struct ChangeLine {
  char mark = ' ';
  std::string text;  // the line as the dump prints it, without its two-tab prefix
};

// One changed record.
struct RecordChange {
  std::string file;                 // "KEEP.TLK"
  int record = 0;                   // its number in the dump, from 0
  std::vector<std::string> before;  // its lines in the original
  std::vector<std::string> after;   // and once patched
  std::vector<ChangeLine> lines;    // the two merged, fewest '-' and '+' lines
};

struct Changes {
  int revision = 0;
  bool carried = false;            // the image already carries it; "before" is rebuilt
  int unknown_bytes = 0;           // carried: bytes of the original that cannot be known,
                                   // which read as '?' in "before"
  std::vector<std::string> files;  // the files the revision rebuilds, in its order
  std::vector<RecordChange> records;
};

// The changes `revision` (1 to 3; 0: the one the image carries, else the one `fix` would
// pick) makes to the image inspected. 0, or -1 with `error` one sentence without the
// image's name: the revision neither applies to the image nor is carried by it (with the
// first difference), no revision fits, or a file's header is damaged.
int changes_of(const Inspection& inspection, int revision, Changes* changes, std::string* error);

// The text of `parle changes`: a first line that says what the revision changes, then
// per rebuilt file a "--- FILE (original)" and "+++ FILE (revision N)" pair and, for each
// changed record, "@@ record N @@" and its merged lines behind their marks.
std::string changes_text(const Changes& changes);

// The same as a JSON object, indented by two spaces, ending with a line end:
// {"image", "revision", "carried", "unknown_bytes", "files", "records": [{"file", "record", "before",
// "after", "lines": ["-...", "+...", " ..."]}]}.
std::string changes_json(const std::string& image, const Changes& changes);

// What `revision` is, in one line taken from its patch set: the files it rebuilds
// ("rebuilds DWELLING.TLK, KEEP.TLK and TOWNE.TLK with 59 patch records").
std::string revision_summary(int revision);

// The records `revision` changes on this image, in words ("2 conversation records change:
// KEEP.TLK 1, TOWNE.TLK 36"); empty when the revision neither applies nor is carried.
std::string revision_records_text(const Inspection& inspection, int revision);
