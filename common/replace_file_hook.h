// A test's way into the save: called, when set, right after replace_file has looked at
// the output and before it acts on what it found, so that a test can change the output
// in that window (a link swapped in by another user) as a race would. Null in every
// program.
#pragma once

extern void (*g_replace_file_hook)(const char* path);
