#include "console/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "console/console_platform.h"
#include "core/platform_file.h"

namespace {

// The temporary file a signal handler must remove; only what is
// async-signal-safe to read is kept here. A longer path than fits is left
// to the program's normal end.
char signalled_temp[4096];
volatile sig_atomic_t signalled_temp_set = 0;
#ifdef _WIN32
// Windows deletes no file that is open: the handler closes it first.
volatile sig_atomic_t signalled_fd = -1;
#endif

void remove_temporary_and_end(int signal_number)
{
#ifdef _WIN32
    if (signalled_temp_set && signalled_fd >= 0)
        _close(signalled_fd);
#endif
    if (signalled_temp_set)
        unlink(signalled_temp);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void watch_temporary(const std::string& path)
{
    signalled_temp_set = 0;
    if (path.size() < sizeof signalled_temp) {
        std::memcpy(signalled_temp, path.c_str(), path.size() + 1);
        signalled_temp_set = 1;
    }
}

std::string folder_of(const std::string& path)
{
    size_t slash = path.find_last_of(path_separators);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    size_t slash = path.find_last_of(path_separators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}

#ifdef _WIN32
// Ctrl+C and Ctrl+Break in a console, and the C library's own SIGTERM.
void remove_temporary_file_on_signals()
{
    for (int signal_number : {SIGINT, SIGTERM, SIGBREAK}) {
        // A signal the caller ignores stays ignored.
        if (std::signal(signal_number, remove_temporary_and_end) == SIG_IGN)
            std::signal(signal_number, SIG_IGN);
    }
}
#else
void remove_temporary_file_on_signals()
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current;
        // A signal the caller ignores (nohup) stays ignored.
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = remove_temporary_and_end;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}
#endif

std::string cannot_write(const std::string& name, int error)
{
    return "cannot write " + name + ": " + std::strerror(error);
}

file_identity identity_of_fd(int fd)
{
    file_identity id;
    id.known = file_key_of_fd(fd, id.device, id.inode);
    return id;
}

file_identity identity_of_path(const std::string& path)
{
    file_identity id;
    id.known = file_key_of_path(path.c_str(), id.device, id.inode);
    return id;
}

output_file::~output_file()
{
    abandon();
}

std::string output_file::open(const std::string& target, bool force, const file_identity& input, mode_t umask_bits)
{
    abandon();
    shown_ = target;
    target_ = target;
    force_ = force;
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && input.known) {
        const file_identity found = identity_of_path(target);
        if (found.known && found.device == input.device && found.inode == input.inode)
            return target + " is the input file; it would be overwritten";
    }
    if (exists && S_ISDIR(st.st_mode))
        return cannot_write(target, EISDIR);
    if ((exists && !S_ISREG(st.st_mode)) || names_a_device(target.c_str())) {
        // A device or a pipe cannot be replaced by renaming, and must not be:
        // its bytes go to whatever listens on it.
        fd_ = open_for_writing(target.c_str());
        return fd_ < 0 ? cannot_write(target, errno) : std::string();
    }
    if (exists && !force)
        return target + " exists; use --force to replace it";
    // A name that links to a file stands for that file, as for the shell's
    // ">": the file is replaced in its own folder and the link stays.
    // Renaming onto the link itself could replace /dev/stdout.
    int link_error = 0;
    if (exists && !follow_link(target_, link_error))
        return cannot_write(target, link_error);

    std::string pattern = folder_of(target_) + "/." + base_of(target_) + ".XXXXXX";
    fd_ = make_temporary_file(pattern);
    if (fd_ < 0)
        return cannot_write(target, errno);
    temp_ = pattern;
    watch_temporary(temp_);
#ifdef _WIN32
    signalled_fd = fd_;
#endif
    // mkstemp makes the file 0600; the result should look as if the shell
    // had written it: the old file's mode when one is replaced, else what
    // the umask leaves of 0666.
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~umask_bits);
    if (set_file_mode(fd_, mode) != 0) {
        int error = errno;
        abandon();
        return cannot_write(target, error);
    }
    return std::string();
}

std::string output_file::commit()
{
    if (fd_ < 0)
        return cannot_write(shown_, EBADF);
    int error = 0;
    if (!temp_.empty() && sync_file(fd_) != 0)
        error = errno;
    if (::close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    if (temp_.empty())
        return error == 0 ? std::string() : cannot_write(shown_, error);
    if (error == 0) {
        if (force_)
            error = replace_file(temp_.c_str(), target_.c_str()) ? 0 : errno;
        else
            error = rename_no_replace(temp_, target_);
    }
    if (error != 0) {
        unlink(temp_.c_str());
        temp_.clear();
        signalled_temp_set = 0;
        if (error == EEXIST)
            return shown_ + " exists; use --force to replace it";
        return cannot_write(shown_, error);
    }
    temp_.clear();
    signalled_temp_set = 0;
    return std::string();
}

void output_file::abandon()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        unlink(temp_.c_str());
    temp_.clear();
    signalled_temp_set = 0;
}
