// What each program defines for the classic engine, resolved at link time.
//
// tabcli (cli/) prints the message and ends the process with status 255;
// tab (windows/) shows a message box and returns; quintaro (console/)
// records the message for its own diagnostic and returns; the engine's own
// tests link a recording version (tests/support). A report_error that
// returns is fine: the engine stops the work at hand and returns from
// convert_file.
#pragma once

// Reports a condition that stops the current work. A null message is allowed
// (tab shows a text of its own for it); an empty one ends tabcli silently.
void report_error(const char* message);

// True in tab, false in the console programs. The engine branches on it in
// these places only:
// - convert_file (driver/run.cpp): tab's run closes the previous output
//   first and writes into the temporary file `temp_tab_file`, which it
//   opens and closes itself; it writes the byte `track_separator` before
//   each track; it closes its output before it reports an error.
// - read_tracks (driver/run.cpp): the "In loop with ... bytes to read." line
//   of the trace is the console's only.
// - print_analysis (driver/analysis.cpp): tab's wording of the lowest and
//   highest note (with a closing quote) and of "no transposition needed",
//   and the console's blank line after the report.
extern const bool desktop_build;
