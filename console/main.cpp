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

#ifdef _WIN32
#include "core/standard_descriptors.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The ground's form: NUL on each closed one, and all three in binary mode,
// so that the text reaches a file or pipe with the line ends it was made
// with.
void hold_closed_standard_descriptors() { hold_standard_descriptors(); }
#else

// A standard descriptor the caller closed would be reused by the next file
// opened, and diagnostics or text would land in an output file. It is
// taken by /dev/null opened the wrong way round, so that using it fails
// with EBADF as it would have, and is reported.
void hold_closed_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}
#endif

}

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Each track's arrangement takes tens of megabytes and gives them back
    // before the next one is made. Kept in the heap rather than returned to
    // the system, they are reused without a page fault a page.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    hold_closed_standard_descriptors();
    const command_line line = parse_command_line(argc, argv);
    switch (line.verdict) {
    case command_line_verdict::help:
    case command_line_verdict::version: {
        const std::string text = line.verdict == command_line_verdict::help ? help_text() : version_text();
        fputs(text.c_str(), stdout);
        return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
    }
    case command_line_verdict::usage_error:
        fprintf(stderr, "quintaro: %s\nTry 'quintaro --help' for more information.\n", line.message.c_str());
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
