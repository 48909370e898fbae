// The text of the four conversation files, as `parle dump` shows it.
#pragma once

#include <string>
#include <vector>

#include "core/inspect.h"

#include "dump/tlk.h"
#include "volume/image.h"

class TextSink;

// Writes, for each conversation file in turn, "NAME:\n" and its records to `out`, in
// `text` form, with file offsets when `show_offsets`. A file that is missing, unreadable,
// of a size no conversation file has, or with a bad header stops the dump there: the
// files before it stay written, and *error is one line naming it ("KEEP.TLK: not found",
// "KEEP.TLK: bad header (npc count: 0)"). 0, or -1.
int dump_text(const DiskImage& disk, bool show_offsets, TlkText text, TextSink* out, std::string* error);

// The same for the files as read already (read_tlk_files' order and fields; a folder's).
int dump_text_files(const std::vector<TlkFile>& files, bool show_offsets, TlkText text, TextSink* out,
                    std::string* error);
