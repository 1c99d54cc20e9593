// Show that a long run keeps a progress line on standard error when it is
// a terminal, wipes it at the end, and writes none when it is not.
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// The run reads a FIFO that gets its song only after a while: a run that
// lasts long on any machine and costs no work.
std::thread feed_later(const std::string& fifo, const bytes& song)
{
    return std::thread([fifo, song] {
        const int fd = open(fifo.c_str(), O_WRONLY);  // waits for the reader
        if (fd < 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        (void)!write(fd, song.data(), song.size());
        close(fd);
    });
}

TEST(progress, shown_on_a_terminal_only)
{
    scratch_directory dir;
    ASSERT_EQ(mkfifo((dir / "slow.mid").c_str(), 0600), 0);
    const std::vector<std::string> args{"slow.mid"};

    std::thread feeder = feed_later(dir / "slow.mid", simple_song());
    const terminal_run shown = run_on_terminal(dir.path(), args);
    feeder.join();
    ASSERT_EQ(shown.status, 0) << shown.errors;
    EXPECT_NE(shown.errors.find("\rquintaro: 0/1 files, 0.0 MB read"), std::string::npos) << shown.errors;
    // Wiped at the end: nothing but blanks after the last line start.
    ASSERT_FALSE(shown.errors.empty());
    EXPECT_EQ(shown.errors.back(), '\r');
    const size_t last_text = shown.errors.find_last_not_of(" \r");
    EXPECT_EQ(shown.errors.substr(last_text + 1).find_first_not_of(" \r"), std::string::npos);
    EXPECT_EQ(shown.errors.substr(last_text - 6, 7), "MB read");

    feeder = feed_later(dir / "slow.mid", simple_song());
    const program_result piped = run_quintaro(dir.path(), args);
    feeder.join();
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.errors, "");
}

// Show that the bytes of a pipe are on the line as they are read: a song
// whose last track is padded with 3 MB after its end arrives, all but its
// last bytes, then waits; the line tells the 3 MB the whole time it waits.
TEST(progress, counts_a_pipes_bytes_as_they_come)
{
    scratch_directory dir;
    ASSERT_EQ(mkfifo((dir / "slow.mid").c_str(), 0600), 0);
    const bytes events = note_on(0, 0, 60, 90) + note_off(96, 0, 60) + end_of_track();
    constexpr size_t padding = 3'050'000;
    const bytes head = header_chunk(0, 1, 96) + spell("\"MTrk\"") + u32(static_cast<uint32_t>(events.size() + padding)) +
                       events + bytes(padding - 1000, 0);
    std::thread feeder([fifo = dir / "slow.mid", head] {
        const int fd = open(fifo.c_str(), O_WRONLY);  // waits for the reader
        if (fd < 0)
            return;
        for (size_t done = 0; done < head.size();) {
            const ssize_t n = write(fd, head.data() + done, head.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        const bytes rest(1000, 0);
        (void)!write(fd, rest.data(), rest.size());
        close(fd);
    });
    const terminal_run shown = run_on_terminal(dir.path(), {"slow.mid"});
    feeder.join();
    ASSERT_EQ(shown.status, 0) << shown.errors;
    // Drawn every tenth of a second once the run has lasted a second.
    const std::string line = "\rquintaro: 0/1 files, 3.0 MB read";
    size_t draws = 0;
    for (size_t at = shown.errors.find(line); at != std::string::npos; at = shown.errors.find(line, at + 1))
        ++draws;
    EXPECT_GE(draws, 2u) << shown.errors;
}

}
