// Printing: File > Print Tab prints `tab_buffer` page by page in the
// printer's default font, an empty line with fewer than 9 lines left ending
// the page so that a block of tablature is never split; File > Print Setup
// chooses the printer for the jobs that follow.
#pragma once

#include <cstdint>

#include "windows/platform/platform.h"

extern print_dlg_record print_dlg;  // kept between Print Setup and the jobs
extern int16_t print_setup_done;    // 1 once a Print Setup ended with OK

constexpr int print_line_size = 256;  // a printed line and its terminator

void print_setup(window_handle window);
void print_tab_buffer(window_handle window);

// Cuts the next line (up to CR LF, or the end) out of the text at `cursor`
// into `line` and moves the cursor past it; 0 when the text is used up. A
// line longer than the buffer comes out in pieces, one per call.
int16_t next_print_line(const char*& cursor, char (&line)[print_line_size]);
