// Runs a real program the way a user would, for the end-to-end suites: one
// call starts it with its arguments, environment, working directory and
// limits, feeds its standard input and collects everything it writes.
//
//   program_request request;
//   request.program = TABCLI_PROGRAM;        // the path CMake gives the suite
//   request.args = {"-d", "song.mid"};
//   request.directory = scratch.path();
//   request.seconds = 30;
//   const program_result run = run_program(request);
//
// The caller owns the request and gets the result by value; nothing is kept
// between runs. A program that cannot be started at all (missing file, no
// such working directory) throws std::runtime_error naming the cause, so a
// suite never mistakes it for a run that ended with a status.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUINTARO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUINTARO_UNDER_ASAN 1
#endif
#endif

// AddressSanitizer's shadow memory makes a program's resident size larger
// and its address space far larger: a suite built with it (and so its
// programs) leaves address_space at 0.
#ifdef QUINTARO_UNDER_ASAN
constexpr bool under_address_sanitizer = true;
#else
constexpr bool under_address_sanitizer = false;
#endif

struct program_request {
    std::string program;                   // path of the executable, as for execve
    std::vector<std::string> args;         // argv[1] onwards
    std::string argv0;                     // argv[0]; empty: the last component of `program`
    std::string input;                     // standard input is a pipe that gives these bytes, then end of file
    std::vector<std::string> environment;  // "NAME=value" entries over the test's own environment; "NAME" alone removes NAME
    std::string directory;                 // working directory; empty: the test's own
    int seconds = 0;                       // killed with SIGKILL after this long; 0: no time limit
    size_t address_space = 0;              // RLIMIT_AS in bytes; 0: not limited
    size_t file_size = 0;                  // RLIMIT_FSIZE in bytes (writing past it fails with EFBIG); 0: not limited
    size_t kept_output = size_t{64} << 20; // bytes kept of each of standard output and standard error
    std::vector<int> closed;               // descriptors (0, 1, 2) the program starts without
};

struct program_result {
    std::string output;       // standard output, its first `kept_output` bytes
    size_t output_size = 0;   // every byte written to standard output
    std::string errors;       // standard error, its first `kept_output` bytes
    int status = -1;          // exit status; 128 + the signal when one ended the program
    int signal = 0;           // the signal that ended the program; 0 when it exited
    bool timed_out = false;   // the time limit ran out and the program was killed
    long peak_kilobytes = 0;  // the program's largest resident size
};

// Core dumps are always off in the child, and SIGPIPE has its default
// action there whatever the test process does with it.
program_result run_program(const program_request& request);
