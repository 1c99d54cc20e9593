#include "console/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <csignal>
#include <sys/stat.h>
#ifdef __linux__
#include <fcntl.h>
#endif

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "console/console_platform.h"
#include "core/platform_file.h"

namespace {

// The temporaries a signal handler must remove, one slot each: several
// files are written at once when a run's files are converted side by side.
// Only what is async-signal-safe to read is kept here. A path longer than
// a slot holds, or a temporary made while every slot is taken, is left to
// the program's normal end (or to the next run's sweep, its lock being
// free once the process is gone).
constexpr size_t watched_slots = 256;
struct watched_temporary {
    std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 to be removed on a signal
    char path[4096];
#ifdef _WIN32
    // Windows deletes no file that is open: the handler closes it first.
    std::atomic<int> fd{-1};
#endif
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");
watched_temporary watched[watched_slots];

void remove_temporary_and_end(int signal_number)
{
    for (watched_temporary& slot : watched) {
        if (slot.state.load() != 2)
            continue;
#ifdef _WIN32
        if (slot.fd.load() >= 0)
            _close(slot.fd.load());
#endif
        unlink(slot.path);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The slot now watching `path`, or -1 when none could take it.
int watch_temporary(const std::string& path, [[maybe_unused]] int fd)
{
    if (path.size() >= sizeof watched[0].path)
        return -1;
    for (size_t i = 0; i < watched_slots; ++i) {
        int expected = 0;
        if (!watched[i].state.compare_exchange_strong(expected, 1))
            continue;
        std::memcpy(watched[i].path, path.c_str(), path.size() + 1);
#ifdef _WIN32
        watched[i].fd = fd;
#endif
        watched[i].state = 2;
        return static_cast<int>(i);
    }
    return -1;
}

void unwatch_temporary(int& slot)
{
    if (slot < 0)
        return;
    watched[slot].state = 1;
#ifdef _WIN32
    watched[slot].fd = -1;
#endif
    watched[slot].state = 0;
    slot = -1;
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

bool is_temporary_name(const std::string& name)
{
    // ".NAME.quintaro-XXXXXX" or ".quintaro-XXXXXX"; the X's are what
    // mkstemp puts there, letters and digits.
    static const std::string marker = ".quintaro-";
    const size_t size = name.size();
    if (size < marker.size() + 6 || name[0] != '.' || name.compare(size - 6 - marker.size(), marker.size(), marker) != 0)
        return false;
    for (size_t i = size - 6; i < size; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return size == marker.size() + 6 || size > marker.size() + 7;
}

int remove_stale_temporaries(const std::string& folder)
{
    int removed = 0;
    const std::string prefix = folder.empty() || std::strchr(path_separators, folder.back()) != nullptr ? folder : folder + "/";
    for (const std::string& name : names_in_folder(folder))
        if (is_temporary_name(name) && remove_unheld_temporary(prefix + name))
            ++removed;
    return removed;
}

output_file::~output_file()
{
    abandon();
}

std::string output_file::input_at(const std::string& path) const
{
    const file_identity found = identity_of_path(path);
    if (!found.known)
        return std::string();
    if (input_.known && found.device == input_.device && found.inode == input_.inode)
        return shown_ + " is the input file; it would be overwritten";
    if (inputs_ != nullptr && inputs_->contains(found))
        return shown_ + " is another input file; it would be overwritten";
    return std::string();
}

std::string output_file::open(const output_target& request)
{
    abandon();
    const std::string& target = request.name;
    shown_ = target;
    target_ = target;
    force_ = request.force;
    sync_ = request.sync;
    input_ = request.input;
    inputs_ = request.inputs;
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (!exists && is_dangling_link(target.c_str()))
        return target + " is a symbolic link that leads to no file; nothing is written through it";
    std::string error;
    if (exists && !(error = input_at(target)).empty())
        return error;
    if (exists && S_ISDIR(st.st_mode))
        return cannot_write(target, EISDIR);
    if ((exists && !S_ISREG(st.st_mode)) || names_a_device(target.c_str())) {
        if (request.in_output_folder)
            return target + " is not a regular file; an output folder takes regular files only";
        if (is_block_device(target.c_str()) && !force_)
            return target + " is a block device; use --force to write to it";
        // A device or a pipe cannot be replaced by renaming, and must not be:
        // its bytes go to whatever listens on it.
        fd_ = open_for_writing(target.c_str());
        return fd_ < 0 ? cannot_write(target, errno) : std::string();
    }
    if (exists && !force_)
        return target + " exists; use --force to replace it";
    // A name that links to a file stands for that file, as for the shell's
    // ">": the file is replaced in its own folder and the link stays.
    // Renaming onto the link itself could replace /dev/stdout.
    int link_error = 0;
    if (exists && !follow_link(target_, link_error))
        return cannot_write(target, link_error);

    const std::string folder = folder_of(target_);
    const std::string base = base_of(target_);
    // The long name tells which result a leftover temporary was for; it
    // adds 17 bytes, so a result's name near the folder's limit gets the
    // short one.
    const std::string long_name = "." + base + ".quintaro-XXXXXX";
    const std::string pattern = folder + "/" + (long_name.size() <= longest_name_in(folder) ? long_name : ".quintaro-XXXXXX");
    // A sweep of another run may take a temporary in the moment before it
    // is held; a few more tries are enough, since each sweep takes only
    // what it saw.
    for (int attempt = 0; attempt < 8 && temp_.empty(); ++attempt) {
        std::string name = pattern;
        const int fd = make_temporary_file(name);
        if (fd < 0)
            return cannot_write(target, errno);
        if (!hold_temporary(fd, name)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        temp_ = name;
    }
    if (temp_.empty())
        return cannot_write(target, EAGAIN);
    temp_folder_ = folder;
    watch_slot_ = watch_temporary(temp_, fd_);
    // mkstemp makes the file 0600; the result should look as if the shell
    // had written it: the old file's mode when one is replaced, else what
    // the umask leaves of 0666.
    mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~request.umask_bits);
    if (set_file_mode(fd_, mode) != 0) {
        int error_number = errno;
        abandon();
        return cannot_write(target, error_number);
    }
    return std::string();
}

std::string output_file::commit()
{
    if (fd_ < 0)
        return cannot_write(shown_, EBADF);
    int error = 0;
    if (temp_.empty()) {
        if (::close(fd_) != 0)
            error = errno;
        fd_ = -1;
        return error == 0 ? std::string() : cannot_write(shown_, error);
    }
    if (sync_ && sync_file(fd_) != 0)
        error = errno;
    // Closed before the rename only where an open file cannot be renamed:
    // elsewhere the lock that marks it as live holds until it is in place.
    if (!files_move_while_open) {
        if (::close(fd_) != 0 && error == 0)
            error = errno;
        fd_ = -1;
    }
    // An input may have come to the target's name since it was opened.
    std::string refused = error == 0 ? input_at(target_) : std::string();
    if (error == 0 && refused.empty()) {
        if (force_)
            error = replace_file(temp_.c_str(), target_.c_str()) ? 0 : errno;
        else
            error = rename_no_replace(temp_, target_);
    }
    if (error != 0 || !refused.empty()) {
        abandon();
        if (!refused.empty())
            return refused;
        if (error == EEXIST)
            return shown_ + " exists; use --force to replace it";
        return cannot_write(shown_, error);
    }
    temp_.clear();
    unwatch_temporary(watch_slot_);
    // Its data are on the disk and in place: a late error of close changes
    // nothing of the result.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    return std::string();
}

void output_file::abandon()
{
    // Removed while still held, so that no sweep sees it free, where an
    // open file can be removed.
    if (fd_ >= 0 && !files_move_while_open) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty())
        unlink(temp_.c_str());
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    temp_.clear();
    temp_folder_.clear();
    unwatch_temporary(watch_slot_);
}

std::string flush_file_systems(const std::set<std::string>& folders)
{
#ifdef __linux__
    // One syncfs for the file system of each folder: a batch of thousands
    // of results costs one flush instead of a wait on the disk for each.
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int error = fd < 0 ? errno : 0;
        if (fd >= 0 && syncfs(fd) != 0)
            error = errno;
        if (fd >= 0)
            ::close(fd);
        if (error != 0)
            return folder + ": cannot flush to the disk: " + std::strerror(error);
    }
#else
    (void)folders;
#endif
    return std::string();
}
