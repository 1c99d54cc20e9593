// Show that a long run keeps a progress line on standard error when it is
// a terminal, wipes it at the end, and writes none when it is not.
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/midi_generator.h"
#include "tests/console/console_fixture.h"

namespace {

struct terminal_run {
    std::string errors;  // what reached the terminal
    int status = -1;
};

// Runs quintaro with standard error on a new pseudo-terminal and standard
// output thrown away.
terminal_run run_on_terminal(const std::string& directory, const std::vector<std::string>& args)
{
    terminal_run run;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return run;
    const std::string slave_name = ptsname(master);
    std::vector<std::string> words{"quintaro"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int slave = open(slave_name.c_str(), O_RDWR);
        int null = open("/dev/null", O_WRONLY);
        if (slave < 0 || null < 0 || chdir(directory.c_str()) != 0)
            _exit(127);
        dup2(null, 1);
        dup2(slave, 2);
        execv(QUINTARO_PROGRAM, argv.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 60000) <= 0)
            break;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)  // EIO once the child's side is closed
            break;
        run.errors.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(progress, shown_on_a_terminal_only)
{
    scratch_directory dir;
    generator_options options;
    options.tracks = 8;
    options.notes_per_track = 200000;
    write_bytes(dir / "large.mid", generate_midi(options).bytes);
    // Long enough to pass the quiet first second on any machine.
    const std::vector<std::string> args(16, "large.mid");

    const terminal_run shown = run_on_terminal(dir.path(), args);
    ASSERT_EQ(shown.status, 0) << shown.errors;
    EXPECT_NE(shown.errors.find("\rquintaro: "), std::string::npos) << shown.errors;
    EXPECT_NE(shown.errors.find("/16 files, "), std::string::npos) << shown.errors;
    EXPECT_NE(shown.errors.find(" MB read"), std::string::npos) << shown.errors;
    // Wiped at the end: the last thing on the terminal is a blank line start.
    ASSERT_GE(shown.errors.size(), 2u);
    EXPECT_EQ(shown.errors.back(), '\r');
    EXPECT_EQ(shown.errors.substr(shown.errors.find_last_not_of(" \r") + 1).find_first_not_of(" \r"), std::string::npos);

    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = args;
    request.directory = dir.path();
    request.kept_output = 4096;  // the tablature itself is of no interest here
    const program_result piped = run_program(request);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.errors, "");
}

}
