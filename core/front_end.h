// What each front end defines for the core, resolved at link time.
//
// tabcli (cli/) prints the message and ends the process with status 255;
// tab (windows/) shows a message box and returns; the core's own tests link
// a recording version (tests/support).
#pragma once

// Reports a condition that stops the current work. A null message is allowed
// (tab shows a text of its own for it); an empty one ends tabcli silently.
void report_error(const char* message);

// True in tab, false in tabcli: the temporary output file and the track
// separators, the console-only trace lines and the wording of the analysis.
extern const bool desktop_build;
