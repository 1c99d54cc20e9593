// Files the user chose, opened for reading without ever blocking.
//
// A FIFO chosen in a file dialog would hold `open` (and the program with
// it) until some writer came; a device or a folder is no file to read
// either. So the name is looked at first, then opened with O_NONBLOCK and
// the descriptor looked at again (the name may have changed in between):
// only a regular file is taken.
#pragma once

#include <cstdio>
#include <string>

enum class chosen_file_state {
    regular,      // opened
    cannot_open,  // missing, not allowed, ...: errno tells
    not_regular,  // a FIFO, device, socket or folder: refused unopened or closed at once
};

// The descriptor (blocking again, close-on-exec) when regular, else -1.
int open_regular_file(const std::string& path, chosen_file_state& state);
// The same as a stream for "rb"; null when not regular or not opened.
FILE* open_regular_stream(const std::string& path, chosen_file_state& state);
// Whether the name is one that a run may open: a regular file, or one
// that cannot be opened at all (the run then says so itself).
bool may_be_read(const std::string& path);
