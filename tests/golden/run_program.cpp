/*
 * Starts tabcli as a child process with both standard streams on pipes, and returns its output and
 * exit status. The parent feeds input and collects output in one poll loop until the output
 * closes, then waits for the child. Standard error is not redirected.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/golden/golden.h"

program_run run_tabcli(const std::string& directory, const std::vector<std::string>& args, const std::string& input)
{
    const std::string program = std::string(QUINTARO_BINARY_DIR) + "/bin/tabcli";
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        // If the child kept this write end, it would hold its own standard input open and never
        // see its end.
        close(to_child[1]);
        close(from_child[0]);
        if (chdir(directory.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("tabcli"));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(to_child[0]);
    // The read below reports the end of output only once no process holds a write end, so the
    // parent must give up its copy.
    close(from_child[1]);
    // Feed the input and drain the output together so neither side blocks.
    size_t sent = 0;
    bool input_open = true;
    if (input.empty()) {
        close(to_child[1]);
        input_open = false;
    } else {
        // A blocking write of a long input could stall here while the child is itself stuck on a
        // full output pipe.
        fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    }
    program_run run;
    char buffer[65536];
    for (;;) {
        pollfd fds[2] = {{from_child[0], POLLIN, 0}, {input_open ? to_child[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (input_open && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(to_child[1], input.data() + sent, input.size() - sent);
            if (n > 0)
                sent += static_cast<size_t>(n);
            if (n < 0 || sent == input.size()) {
                close(to_child[1]);
                input_open = false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(from_child[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            run.output.append(buffer, static_cast<size_t>(n));
        }
    }
    if (input_open)
        close(to_child[1]);
    close(from_child[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as the shell does it: signal 6 gives 134.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
