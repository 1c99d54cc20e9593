// quintaro: guitar tablature from Standard MIDI Files, with the command
// line of today's shells.
#include <csignal>
#include <cstdio>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "console/console_options.h"
#include "console/console_run.h"
#include "console/output_file.h"
#include "console/terminal_text.h"
#include "core/standard_descriptors.h"

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Each track's arrangement takes tens of megabytes and gives them back
    // before the next one is made. Kept in the heap rather than returned to
    // the system, they are reused without a page fault a page.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Every thread of --jobs would otherwise get an arena of its own, each
    // keeping the megabytes above for itself: a file of long tracks then
    // holds a track's working memory for every processor. Two arenas keep
    // the threads from waiting on one lock and the memory near what one
    // arrangement at a time needs.
    mallopt(M_ARENA_MAX, 2);
#endif
    // A closed standard descriptor would be taken by the next file opened,
    // and text or diagnostics would land in an output file.
    hold_standard_descriptors();
    const command_line line = parse_command_line(argc, argv);
    switch (line.verdict) {
    case command_line_verdict::help:
    case command_line_verdict::version: {
        const std::string text = line.verdict == command_line_verdict::help ? help_text() : version_text();
        fputs(text.c_str(), stdout);
        return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
    }
    case command_line_verdict::usage_error:
        fprintf(stderr, "quintaro: %s\nTry 'quintaro --help' for more information.\n", terminal_safe(line.message).c_str());
        return 2;
    case command_line_verdict::run:
        break;
    }
    // Past a file size limit, writes fail with EFBIG instead of ending the
    // program, so the file is reported and its temporary removed.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    remove_temporary_file_on_signals();
    return run_console(line.options);
}
