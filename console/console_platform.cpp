/*
 * Wraps system calls twice over, once on the Windows C library and Win32 and once on POSIX, with
 * one branch chosen at build time; only the folder listing is shared. Where Windows lacks a
 * notion, its form returns a fixed answer, so callers need no branch of their own. Temporaries
 * follow a protocol: one is made, then held by a lock on its descriptor, then renamed into place,
 * while a sweep removes those whose lock it can take itself. Holder and sweep both compare device
 * and inode after locking, since a name can change hands between two calls.
 */
#include "console/console_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "core/platform_file.h"

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

// An unreadable folder and an empty one give the same empty list, so a caller cannot tell them
// apart. The names come in the order the system returns them, unsorted and without the folder in
// front.
std::vector<std::string> names_in_folder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

#ifdef _WIN32

int open_for_reading(const char* name)
{
    return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int open_for_writing(const char* name)
{
    return _open(name, _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

ssize_t read_at_start(int fd, void* buffer, size_t size)
{
    // Stands in for pread: the position is saved, moved to the start and put back. Something that
    // cannot seek, such as a pipe, fails here with -1 before a byte is consumed. The descriptor
    // must not be read by another thread meanwhile.
    const __int64 position = _lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(fd, 0, SEEK_SET) != 0)
        return -1;
    char* bytes = static_cast<char*>(buffer);
    size_t got = 0;
    // One _read may give fewer bytes than asked for; the loop goes on until the buffer is full or
    // the file ends.
    while (got < size) {
        const int n = _read(fd, bytes + got, static_cast<unsigned>(size - got));
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    _lseeki64(fd, position, SEEK_SET);
    return static_cast<ssize_t>(got);
}

namespace {

bool key_of_handle(HANDLE file, uint64_t& device, uint64_t& inode)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information))
        return false;
    device = information.dwVolumeSerialNumber;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x100000002.
    inode = uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
    return true;
}

// Opened for no access at all: enough to ask what it is, even while
// another program holds it.
HANDLE look_at(const char* name)
{
    // All three share modes are granted so that this look does not get in the way of other
    // openers; the backup flag is what lets CreateFileA open a folder.
    return CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool file_key_of_fd(int fd, uint64_t& device, uint64_t& inode)
{
    // The handle still belongs to `fd`, so it is not closed here, unlike the one file_key_of_path
    // opens.
    return key_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), device, inode);
}

bool file_key_of_path(const char* path, uint64_t& device, uint64_t& inode)
{
    HANDLE file = look_at(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = key_of_handle(file, device, inode);
    CloseHandle(file);
    return known;
}

bool names_a_device(const char* name)
{
    HANDLE file = look_at(name);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// MinGW-w64's mkstemp opens the file in binary mode, for the user alone.
int make_temporary_file(std::string& pattern) { return mkstemp(pattern.data()); }

int sync_file(int fd) { return _commit(fd); }

int set_file_mode(int, mode_t) { return 0; }

mode_t current_umask() { return 0; }

int make_folder(const char* path) { return _mkdir(path); }

bool follow_link(std::string&, int&) { return true; }

bool is_dangling_link(const char*) { return false; }

bool is_block_device(const char*) { return false; }

size_t longest_name_in(const std::string&) { return 255; }

bool hold_temporary(int, const std::string&) { return true; }

bool remove_unheld_temporary(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

int rename_no_replace(const std::string& from, const std::string& to)
{
    return move_file_unless_exists(from.c_str(), to.c_str()) ? 0 : errno;
}

bool standard_error_is_terminal()
{
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(2)), &mode) != 0;
}

std::string standard_input_name(size_t limit, std::string& error)
{
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // GetTempFileNameA, given 0, creates the file as well as naming it, so each later failure has
    // to delete it. A length above MAX_PATH means the folder did not fit and was not stored.
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "qnt", 0, name) == 0) {
        error = "cannot make a temporary copy of standard input";
        return {};
    }
    FILE* copy = std::fopen(name, "wb");
    if (copy == nullptr) {
        error = std::string("cannot write ") + name + ": " + std::strerror(errno);
        DeleteFileA(name);
        return {};
    }
    std::vector<char> block(size_t{1} << 16);
    size_t total = 0;
    for (;;) {
        const int n = _read(0, block.data(), static_cast<unsigned>(block.size()));
        if (n < 0) {
            error = std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
        // Checked before the block is written: exactly `limit` bytes pass, one more is refused.
        // The message's 1 GiB is the bound convert_with_engine passes.
        if (total > limit) {
            error = "larger than 1 GiB; too large to read";
            break;
        }
        if (std::fwrite(block.data(), 1, static_cast<size_t>(n), copy) != static_cast<size_t>(n)) {
            error = std::string("cannot write ") + name + ": " + std::strerror(errno);
            break;
        }
    }
    // Closing flushes the last buffered bytes, so a full disk may show only now. An earlier error
    // is kept, being the cause.
    if (std::fclose(copy) != 0 && error.empty())
        error = std::string("cannot write ") + name + ": " + std::strerror(errno);
    // Deleted only after the close, since Windows refuses to delete a file this program still has
    // open this way.
    if (!error.empty()) {
        DeleteFileA(name);
        return {};
    }
    return name;
}

void release_standard_input_name(const std::string& name)
{
    if (!name.empty())
        DeleteFileA(name.c_str());
}

#else

int open_for_reading(const char* name)
{
    return open(name, O_RDONLY | O_CLOEXEC);
}

int open_for_writing(const char* name)
{
    // Without O_CREAT a missing name is an error, not a new file; O_NOCTTY keeps a terminal opened
    // for output from becoming the controlling one.
    return open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

ssize_t read_at_start(int fd, void* buffer, size_t size)
{
    return pread(fd, buffer, size, 0);
}

bool file_key_of_fd(int fd, uint64_t& device, uint64_t& inode)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool file_key_of_path(const char* path, uint64_t& device, uint64_t& inode)
{
    struct stat st;
    // stat follows links, so a link and the file it leads to give the same key.
    if (stat(path, &st) != 0)
        return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool names_a_device(const char*) { return false; }

int make_temporary_file(std::string& pattern) { return mkostemp(pattern.data(), O_CLOEXEC); }

int sync_file(int fd) { return fsync(fd); }

int set_file_mode(int fd, mode_t mode) { return fchmod(fd, mode); }

mode_t current_umask()
{
    // The umask can be read only by setting it, and for a moment it is 0 for the whole process.
    // Call this before other threads create files; console_run does so before it builds its pool.
    mode_t bits = umask(0);
    umask(bits);
    return bits;
}

int make_folder(const char* path) { return mkdir(path, 0777); }

bool follow_link(std::string& target, int& error)
{
    struct stat link_st;
    // A name with nothing there yet also counts as success and stays as given.
    if (lstat(target.c_str(), &link_st) != 0 || !S_ISLNK(link_st.st_mode))
        return true;
    // Resolves the whole chain of links; a missing end or a loop fails with errno. The buffer is
    // malloc's, hence the free below.
    char* real = realpath(target.c_str(), nullptr);
    if (real == nullptr) {
        error = errno;
        return false;
    }
    target = real;
    std::free(real);
    return true;
}

bool is_dangling_link(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && stat(path, &st) != 0;
}

bool is_block_device(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISBLK(st.st_mode);
}

size_t longest_name_in(const std::string& folder)
{
    // -1 stands for both an error and no fixed limit; either gives 255.
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : 255;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool hold_temporary(int fd, const std::string& path)
{
    // Taken without waiting: the only other holder of a file this new is a
    // sweep that is about to remove it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR))
        return false;
    struct stat open_st, path_st;
    // A sweep may have locked, unlinked and closed the file before our lock, which then holds a
    // file without a name. lstat keeps a link put at `path` from passing for it.
    return fstat(fd, &open_st) == 0 && lstat(path.c_str(), &path_st) == 0 && same_file(open_st, path_st);
}

bool remove_unheld_temporary(const std::string& path)
{
    // Looked at before it is opened: opening a device can rewind a tape.
    struct stat path_st;
    if (lstat(path.c_str(), &path_st) != 0 || !S_ISREG(path_st.st_mode) || path_st.st_uid != geteuid())
        return false;
    // The temporary has the mode of the file it replaces, which may not be
    // readable.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A file its user may only write still opens this way, and flock accepts either kind of
    // descriptor. With neither permission the file stays.
    if (fd < 0)
        fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat open_st;
    // A file that cannot be locked at all is on a file system without
    // locks, where its owner could not mark it either: it is left alone.
    // Once locked, the name must still be the file that was locked, or it
    // is another's, made since.
    if (fstat(fd, &open_st) == 0 && same_file(open_st, path_st) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &path_st) == 0 && same_file(open_st, path_st))
        removed = unlink(path.c_str()) == 0;
    // Closing drops the lock, so it comes after the unlink: whoever locks the file next finds its
    // name gone.
    close(fd);
    return removed;
}

int rename_no_replace(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE  // glibc's; the web build's C library has no renameat2
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the file system or the kernel lacks the flag, so the link below is
    // tried; any other error, EEXIST among them, is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // File systems without RENAME_NOREPLACE: a hard link fails on an
    // existing name just as atomically.
    if (link(from.c_str(), to.c_str()) == 0) {
        // Both names now lead to the same file; dropping the old one completes the move.
        unlink(from.c_str());
        return 0;
    }
    return errno;
}

bool standard_error_is_terminal() { return isatty(2) == 1; }

// Nothing is copied, so the limit is not applied here and the release has nothing to remove.
std::string standard_input_name(size_t, std::string&) { return "/dev/stdin"; }

void release_standard_input_name(const std::string&) {}

#endif
