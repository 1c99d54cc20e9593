// The run over the input files: each converted by the classic engine (or
// listed through the score reader) and written where the options say, its
// diagnostics on standard error as "quintaro: FILE: message".
//
// The engine keeps process-wide state, so files are converted one after
// another on the calling thread; only the progress line has a thread.
#pragma once

#include "console/console_options.h"

// 0 when every file was converted, 1 when any failed (the others still are).
int run_console(const console_options& options);

// quintaro's report_error: remembers the first message of the current
// file's run and returns, so that the engine stops and the run goes on with
// the next file.
void record_engine_error(const char* message);
