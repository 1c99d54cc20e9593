// Standard input, output and error held open for the whole run.
//
// A program started with one of descriptors 0, 1 or 2 closed would give
// that number to the next file it opens: tabcli's -n file would then
// receive the usage text and the error messages meant for standard output.
// Every program calls `hold_standard_descriptors` first thing in main().
#pragma once

// Puts /dev/null on each of 0, 1 and 2 that is closed, opened the wrong way
// round (standard input for writing, the outputs for reading), so that
// using one still fails with EBADF as on the closed descriptor, and a
// failed write is reported as before rather than discarded. When /dev/null
// cannot be opened the descriptor is left as it is. On Windows NUL stands
// in for /dev/null, and all three are put in binary mode, so that the
// core's CR LF and the usage text's LF reach the file or pipe unchanged.
void hold_standard_descriptors();
