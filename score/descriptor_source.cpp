/*
 * Reads bytes from a file descriptor, on Windows or POSIX, up to a limit on the total read. End of
 * input, a failed read and passing the limit all end in a return of 0, told apart by error_ and
 * over_limit_. Once ended_ is set, later calls leave the descriptor alone. Skipping and measuring
 * work from the descriptor's own current offset, so they follow whatever has been read so far.
 */
#include "score/descriptor_source.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The few calls that differ on Windows, whose off_t is 32 bits wide.
#ifdef _WIN32
bool is_regular(int fd)
{
    struct _stati64 st;
    return _fstati64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
int64_t file_size(int fd)
{
    struct _stati64 st;
    return _fstati64(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
int64_t seek(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }
long read_some(int fd, uint8_t* into, size_t size)
{
    // _read returns an int, so a larger request is cut to INT_MAX and comes back as a short read.
    return _read(fd, into, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}
#else
bool is_regular(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
int64_t file_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
int64_t seek(int fd, int64_t offset, int whence) { return lseek(fd, static_cast<off_t>(offset), whence); }
long read_some(int fd, uint8_t* into, size_t size) { return static_cast<long>(::read(fd, into, size)); }
#endif

}

descriptor_source::descriptor_source(int fd, uint64_t read_limit) : fd_(fd), limit_(read_limit)
{
    // Seeking alone is not proof enough, since some devices accept it without having a meaningful
    // size or position.
    seekable_ = is_regular(fd) && seek(fd, 0, SEEK_CUR) >= 0;
}

size_t descriptor_source::read(uint8_t* into, size_t size)
{
    if (ended_ || size == 0)
        return 0;
    for (;;) {
        const long got = read_some(fd_, into, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ended_ = true;
            error_ = got < 0 ? errno : 0;
            return 0;
        }
        read_ += static_cast<uint64_t>(got);
        // Reaching the limit exactly is fine. With a limit of 100 and 90 read, a further 20 makes
        // 110, and that whole chunk is withheld.
        if (read_ > limit_) {
            ended_ = over_limit_ = true;
            return 0;
        }
        return static_cast<size_t>(got);
    }
}

uint64_t descriptor_source::skip(uint64_t size)
{
    if (!seekable_)
        return score_source::skip(size);
    if (ended_)
        return 0;
    // Seeking past the end succeeds, so the size says how far there is to
    // go; a file that grows or shrinks meanwhile is read as it is then.
    const int64_t at = seek(fd_, 0, SEEK_CUR);
    const int64_t end = file_size(fd_);
    if (at < 0 || end < 0)
        return score_source::skip(size);
    // At offset 100 of a 250-byte file, a skip of 400 passes 150; at or beyond the end it passes
    // 0.
    const uint64_t passed = std::min<uint64_t>(size, end > at ? static_cast<uint64_t>(end - at) : 0);
    if (seek(fd_, static_cast<int64_t>(passed), SEEK_CUR) < 0)
        return score_source::skip(size);
    return passed;
}

uint64_t descriptor_source::size_left()
{
    if (!seekable_ || ended_)
        return unknown_size;
    const int64_t at = seek(fd_, 0, SEEK_CUR);
    const int64_t end = file_size(fd_);
    if (at < 0 || end < 0)
        return unknown_size;
    return end > at ? static_cast<uint64_t>(end - at) : 0;
}
