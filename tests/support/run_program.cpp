/*
 * Starts a program with fork and execve, with pipes on its three standard streams and a fourth on
 * which the child reports a failed start. Arguments and environment are laid out before the fork,
 * because the child must not allocate. run_program first waits for that report, then serves input
 * and outputs in one poll loop, and last reaps the child for its status and peak memory. One
 * deadline, counted from just before the fork, covers both the loop and the wait.
 */
#include "tests/support/run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

// What the child writes back on the close-on-exec pipe when it cannot start
// the program: end of file there means execve succeeded.
struct start_failure {
    int changing_directory;  // 1: chdir failed, 0: execve failed
    int error;
};

struct pipe_pair {
    int read_end = -1;
    int write_end = -1;
};

pipe_pair make_pipe()
{
    int ends[2];
    // Close-on-exec removes the original pipe ends at execve, while the dup2 copies on 0 to 2 lack
    // the flag and survive. Otherwise the program would hold a write end of its own input and
    // never see end of file.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    return {ends[0], ends[1]};
}

void close_fd(int& fd)
{
    // The -1 left behind makes a second call harmless, and poll skips negative descriptors, so a
    // closed stream simply drops out of the loop.
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The test's environment with the request's entries laid over it.
std::vector<std::string> environment_of(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry)
        result.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        // Comparing with the "=" included keeps a change to PATH from removing PATH_EXTRA. Old
        // entries go before the new one is added, so the last change to a name wins.
        std::erase_if(result, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos)
            result.push_back(change);
    }
    return result;
}

// The pointers lead into `texts`, which must therefore stay alive and unchanged until execve. The
// null at the end closes the list, as execve requires.
std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

void set_limit(int resource, size_t value)
{
    if (value == 0)
        return;
    const rlimit r{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    setrlimit(resource, &r);
}

// Only async-signal-safe calls from here to execve: the test process may
// have threads of its own (GoogleTest death tests, Qt).
[[noreturn]] void start_child(const program_request& request, char* const* argv, char* const* envp, int input, int output,
                              int errors, int report)
{
    dup2(input, 0);
    dup2(output, 1);
    dup2(errors, 2);
    // Has to follow the dup2 calls, which would open these descriptors again.
    for (int fd : request.closed)
        close(fd);
    // Ignored signals and the signal mask are both inherited through execve, and the parent is
    // ignoring SIGPIPE at this moment, so both are reset for the program.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    set_limit(RLIMIT_AS, request.address_space);
    set_limit(RLIMIT_FSIZE, request.file_size);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Assumes that chdir fails; the flag is cleared only after execve has returned, which it does
    // only on failure.
    start_failure failure{1, 0};
    if (request.directory.empty() || chdir(request.directory.c_str()) == 0) {
        execve(request.program.c_str(), argv, envp);
        failure.changing_directory = 0;
    }
    failure.error = errno;
    (void)!write(report, &failure, sizeof failure);
    // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
    // would run and flush a second time.
    _exit(127);
}

// Ignores SIGPIPE in the test process while a run lasts, so that a program
// which exits before reading all of its input does not end the test.
class sigpipe_ignored {
public:
    // The signal action belongs to the whole process, so the old one is saved and put back by the
    // destructor, also when run_program throws.
    sigpipe_ignored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &saved_);
    }
    ~sigpipe_ignored() { sigaction(SIGPIPE, &saved_, nullptr); }
    sigpipe_ignored(const sigpipe_ignored&) = delete;
    sigpipe_ignored& operator=(const sigpipe_ignored&) = delete;

private:
    struct sigaction saved_ {};
};

// Appends what `fd` gives to `kept` (up to `limit` bytes) and counts it all;
// false at end of file or on an error.
bool drain(int fd, std::string& kept, size_t& total, size_t limit)
{
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0)
        return false;
    total += static_cast<size_t>(n);
    // Reading goes on past the limit so that the program does not block on a full pipe. With a
    // limit of 10 and 8 bytes kept, a read of 5 adds 2 to `kept` and 5 to `total`.
    if (kept.size() < limit)
        kept.append(buffer, std::min(static_cast<size_t>(n), limit - kept.size()));
    return true;
}

}

program_result run_program(const program_request& request)
{
    std::string argv0 = request.argv0;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is used.
    if (argv0.empty())
        argv0 = request.program.substr(request.program.rfind('/') + 1);
    std::vector<std::string> arg_texts{argv0};
    arg_texts.insert(arg_texts.end(), request.args.begin(), request.args.end());
    std::vector<std::string> env_texts = environment_of(request.environment);
    const std::vector<char*> argv = pointers_to(arg_texts);
    const std::vector<char*> envp = pointers_to(env_texts);

    sigpipe_ignored guard;
    pipe_pair to_child = make_pipe(), from_child = make_pipe(), errors_of_child = make_pipe(), report = make_pipe();
    const auto start = clock_type::now();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid == 0)
        start_child(request, argv.data(), envp.data(), to_child.read_end, from_child.write_end, errors_of_child.write_end,
                    report.write_end);
    // The parent must drop its copies of the child's ends: while it held a write end, the reads
    // below would never reach end of file.
    close_fd(to_child.read_end);
    close_fd(from_child.write_end);
    close_fd(errors_of_child.write_end);
    close_fd(report.write_end);

    start_failure failure{};
    ssize_t got;
    // Blocks until execve closes the child's end, which gives 0 bytes, or until a failure record
    // arrives.
    while ((got = read(report.read_end, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close_fd(report.read_end);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        close_fd(to_child.write_end);
        close_fd(from_child.read_end);
        close_fd(errors_of_child.read_end);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error(failure.changing_directory ? "cannot enter " + request.directory + ": " + std::strerror(failure.error)
                                                            : "cannot run " + request.program + ": " + std::strerror(failure.error));
    }

    program_result run;
    size_t errors_size = 0;
    size_t sent = 0;
    // Closing at once gives an empty input its end of file. Otherwise the pipe is made
    // non-blocking, so that a large write cannot stall the loop while the child waits for its
    // outputs to be read.
    if (request.input.empty())
        close_fd(to_child.write_end);
    else
        fcntl(to_child.write_end, F_SETFL, O_NONBLOCK);
    const auto deadline = start + std::chrono::seconds(request.seconds);
    // Gives -1 without a limit, which poll takes as waiting forever. Less than a whole millisecond
    // left is cut to 0 and counts as expired.
    const auto milliseconds_left = [&] {
        if (request.seconds <= 0)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
        return static_cast<int>(std::max<long long>(left, 0));
    };

    // Input and both outputs are served together, so that neither side waits
    // on a full pipe.
    while (from_child.read_end >= 0 || errors_of_child.read_end >= 0) {
        const int wait = milliseconds_left();
        if (wait == 0) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3] = {{from_child.read_end, POLLIN, 0}, {errors_of_child.read_end, POLLIN, 0}, {to_child.write_end, POLLOUT, 0}};
        const int ready = poll(fds, 3, wait);
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
        if (ready <= 0)
            continue;
        // A hang-up may arrive with data still in the pipe, so it leads to a read as well; only
        // drain() decides that the stream has ended.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !drain(from_child.read_end, run.output, run.output_size, request.kept_output))
            close_fd(from_child.read_end);
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !drain(errors_of_child.read_end, run.errors, errors_size, request.kept_output))
            close_fd(errors_of_child.read_end);
        // When the program has closed its input, the write fails with EPIPE and the pipe is
        // closed; EAGAIN and EINTR only mean trying again later.
        if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const ssize_t n = write(to_child.write_end, request.input.data() + sent, request.input.size() - sent);
            if (n > 0)
                sent += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == request.input.size())
                close_fd(to_child.write_end);
        }
    }
    close_fd(to_child.write_end);
    close_fd(from_child.read_end);
    close_fd(errors_of_child.read_end);

    // A program that closed its outputs may still run: it too has its time.
    int status = 0;
    rusage usage{};
    if (request.seconds > 0 && !run.timed_out) {
        // wait4 has no timeout of its own, so it is asked without blocking about every millisecond
        // until the deadline.
        while (wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (milliseconds_left() == 0) {
                run.timed_out = true;
                kill(pid, SIGKILL);
                break;
            }
            usleep(1000);
        }
    }
    // After a kill, or without a limit, a blocking wait is enough. It also reaps the killed child,
    // whose status becomes 128 + 9 = 137.
    if (run.timed_out || request.seconds <= 0)
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
    if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
        run.status = 128 + run.signal;
    } else {
        run.status = WEXITSTATUS(status);
    }
    run.peak_kilobytes = usage.ru_maxrss;
    return run;
}
