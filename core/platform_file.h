// The few things the core asks of the operating system beyond standard C
// and C++, behind small functions with a POSIX form and a Windows form
// (platform_file.cpp): the size of an open file, reading into memory,
// whether two names are one file, putting a file in another's place, the
// null device, and fresh pages of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The size of the regular file open as `stream`; -1 when it is something
// else (a pipe, a device, a folder) or its size cannot be told.
int64_t regular_file_size(FILE* stream);

// Reads up to `size` bytes of `stream` straight from beneath its buffer,
// retrying an interrupted read; returns how many it read (fewer at the end
// of the file or on an error). For a stream nothing has been read from yet.
size_t read_unbuffered(FILE* stream, void* buffer, size_t size);

// Whether the two names stand for the same existing file (one file under
// two names, links and all); false when either cannot be looked at.
bool same_file(const char* a, const char* b);

// Puts the file `from` in the place of `to`, replacing a file already
// there (rename on POSIX; on Windows, whose rename refuses an existing
// target, MoveFileEx with MOVEFILE_REPLACE_EXISTING). False with errno set
// when that fails.
bool replace_file(const char* from, const char* to);

#ifdef _WIN32
// Moves the file `from` to `to` only when no file is there: refused with
// errno EEXIST otherwise, with no moment in which a file that appears at
// `to` could be replaced. (POSIX programs use renameat2 or link.)
bool move_file_unless_exists(const char* from, const char* to);
#endif

// The device that reads as empty and swallows what is written.
#ifdef _WIN32
inline constexpr char null_device_name[] = "NUL";
#else
inline constexpr char null_device_name[] = "/dev/null";
#endif

// Fresh zeroed memory of `size` bytes straight from the system, starting at
// a multiple of `alignment` (a power of two: 0 or a page is enough for
// any), with the hint that huge pages suit it; null when there is none.
// Fresh pages cost no zeroing by the program.
void* allocate_pages(size_t size, size_t alignment);
// Gives back what allocate_pages gave, with the same size.
void release_pages(void* pages, size_t size);

#ifdef _WIN32
// The C library MinGW-w64 links (MSVCRT) has no unlocked stream writes;
// its locked ones cost little for a program of one thread.
inline size_t fwrite_unlocked(const void* data, size_t size, size_t count, FILE* stream)
{
    return fwrite(data, size, count, stream);
}
inline int ferror_unlocked(FILE* stream) { return ferror(stream); }
#endif
