#include "console/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file a signal handler must remove; only what is
// async-signal-safe to read is kept here. A longer path than fits is left
// to the program's normal end.
char signalled_temp[4096];
volatile sig_atomic_t signalled_temp_set = 0;

void remove_temporary_and_end(int signal_number)
{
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
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts `from` at `to` unless `to` exists, without a moment in which another
// program's file at `to` could be replaced.
int rename_no_replace(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE  // glibc's; the web build's C library has no renameat2
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // File systems without RENAME_NOREPLACE: a hard link fails on an
    // existing name just as atomically.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    return errno;
}

}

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

std::string cannot_write(const std::string& name, int error)
{
    return "cannot write " + name + ": " + std::strerror(error);
}

file_identity identity_of_fd(int fd)
{
    struct stat st;
    file_identity id;
    if (fstat(fd, &st) == 0)
        id = {st.st_dev, st.st_ino, true};
    return id;
}

file_identity identity_of_path(const std::string& path)
{
    struct stat st;
    file_identity id;
    if (stat(path.c_str(), &st) == 0)
        id = {st.st_dev, st.st_ino, true};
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
    if (exists && input.known && st.st_dev == input.device && st.st_ino == input.inode)
        return target + " is the input file; it would be overwritten";
    if (exists && S_ISDIR(st.st_mode))
        return cannot_write(target, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe cannot be replaced by renaming, and must not be:
        // its bytes go to whatever listens on it.
        fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        return fd_ < 0 ? cannot_write(target, errno) : std::string();
    }
    if (exists && !force)
        return target + " exists; use --force to replace it";
    // A name that links to a file stands for that file, as for the shell's
    // ">": the file is replaced in its own folder and the link stays.
    // Renaming onto the link itself could replace /dev/stdout.
    struct stat link_st;
    if (exists && lstat(target.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
        char* real = realpath(target.c_str(), nullptr);
        if (real == nullptr)
            return cannot_write(target, errno);
        target_ = real;
        std::free(real);
    }

    std::string pattern = folder_of(target_) + "/." + base_of(target_) + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        return cannot_write(target, errno);
    temp_ = pattern;
    watch_temporary(temp_);
    // mkstemp makes the file 0600; the result should look as if the shell
    // had written it: the old file's mode when one is replaced, else what
    // the umask leaves of 0666.
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~umask_bits);
    if (fchmod(fd_, mode) != 0) {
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
    if (!temp_.empty() && fsync(fd_) != 0)
        error = errno;
    if (::close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    if (temp_.empty())
        return error == 0 ? std::string() : cannot_write(shown_, error);
    if (error == 0) {
        if (force_)
            error = rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno;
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
