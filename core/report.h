// The texts `parle info` prints, made once for every front end: the command line
// prints them, the browser module hands them to the page. Nothing is printed here.
#pragma once

#include <string>
#include <vector>

#include "core/inspect.h"

// The block of text for one readable image: a line with its form and geometry, the
// verdict in one sentence, one line for each conversation file, one for each revision.
// Ends with a line end.
std::string info_text(const Inspection& inspection);

// The JSON document of `parle info --json`: an array with one object per image in the
// given order, indented by two spaces, ending with a line end. Bytes of names and
// messages that are not UTF-8 become U+FFFD.
std::string info_json(const std::vector<Inspection>& inspections);
