// A console window that closes when the program ends: the one Explorer opens for a
// program double-clicked, or for a file dropped onto it. Whatever the program printed
// there vanishes with it, unread; so every program of the family, before it ends, asks
// for Enter in such a window (platform_console_closes_at_exit says when it is one). In a
// console it shares with cmd or PowerShell, with its input or output redirected, and on
// POSIX systems, nothing here does anything.
#pragma once

// Flushes standard output, prints "Press Enter to close this window." on standard error
// (standard output stays the program's own) and reads standard input to the end of a
// line, or of the input.
void keep_console_window_open();

// Reads standard input to the end of the line in progress: for a program that takes
// one character of an answer, so that the Enter which ended the answer's line does not
// also close the window at once.
void finish_console_answer_line();
