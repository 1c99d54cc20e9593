/*
 * Wraps the file and memory calls that differ between Windows and POSIX, with one half of the file
 * compiled on each. Failures come back as -1, false, null or a short count. The Windows moves also
 * translate the system's error into errno, so callers can report it the same way on both
 * platforms. Memory from allocate_pages goes back through release_pages with the same size.
 */
#include "core/platform_file.h"

#include <cerrno>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

int64_t regular_file_size(FILE* stream)
{
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    LARGE_INTEGER size{};
    // Consoles and pipes fail the disk test; directories are sorted out by their attributes below.
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size))
        return -1;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    return size.QuadPart;
}

size_t read_unbuffered(FILE* stream, void* buffer, size_t size)
{
    // _read takes at most INT_MAX bytes a call.
    const int descriptor = _fileno(stream);
    char* bytes = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < size) {
        const size_t ask = size - got < (size_t{1} << 30) ? size - got : size_t{1} << 30;
        const int n = _read(descriptor, bytes + got, static_cast<unsigned>(ask));
        // The end of the file and an error both end the loop; the caller sees only a count below
        // `size`.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

namespace {

bool identity_of(const char* name, BY_HANDLE_FILE_INFORMATION& information)
{
    // Opened for no access at all: enough to ask what the file is, and
    // possible even while another program holds it.
    HANDLE file = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

// False also when either name cannot be opened, so false does not prove that the files differ.
bool same_file(const char* a, const char* b)
{
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    if (!identity_of(a, first) || !identity_of(b, second))
        return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

namespace {

// The errno closest to a failed file call's Windows error.
int errno_of_windows_error(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    // Moves are made without permission to copy, so one to another volume fails with this error.
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    default:
        return EIO;
    }
}

// A name as the C library's narrow calls (fopen) take it: in the ANSI code
// page.
std::wstring wide_name(const char* name)
{
    // The length of -1 makes the count include the terminating null, which the resize below takes
    // off again: "abc" gives 4 and ends as 3 characters. A failed conversion gives 0 and returns
    // an empty name, which move_file refuses with EINVAL.
    const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

bool move_file(const char* from, const char* to, DWORD flags)
{
    const std::wstring wide_from = wide_name(from), wide_to = wide_name(to);
    if (wide_from.empty() || wide_to.empty()) {
        errno = EINVAL;
        return false;
    }
    // Write-through makes the call return only once the move has reached the disk.
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errno_of_windows_error(GetLastError());
    return false;
}

}  // namespace

bool replace_file(const char* from, const char* to)
{
    return move_file(from, to, MOVEFILE_REPLACE_EXISTING);
}

bool move_file_unless_exists(const char* from, const char* to)
{
    // Without the replace flag the system itself refuses an existing target, leaving no gap
    // between a check and the move.
    return move_file(from, to, 0);
}

// Windows starts every allocation on a 64 KiB boundary and gives back only
// whole allocations; an alignment beyond that is not needed by any caller.
void* allocate_pages(size_t size, size_t)
{
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_pages(void* pages, size_t)
{
    // MEM_RELEASE takes the address VirtualAlloc returned and a size of 0, and frees the whole
    // allocation.
    VirtualFree(pages, 0, MEM_RELEASE);
}

#else

int64_t regular_file_size(FILE* stream)
{
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

// Reads from the descriptor beneath the stream, so bytes already in the stream's buffer would be
// skipped: use it before any buffered read. An interrupted read is repeated; the end or another
// error returns what has arrived.
size_t read_unbuffered(FILE* stream, void* buffer, size_t size)
{
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fileno(stream), bytes + got, size - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return got;
}

bool same_file(const char* a, const char* b)
{
    struct stat sa, sb;
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool replace_file(const char* from, const char* to)
{
    // rename replaces an existing target in one step, but only within one file system.
    return std::rename(from, to) == 0;
}

// The alignment must be a power of two for the mask below, and `size` a whole number of pages,
// since munmap takes only page boundaries. Pages arrive filled with zeros.
void* allocate_pages(size_t size, size_t alignment)
{
    if (alignment <= 4096) {
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return nullptr;
#ifdef MADV_HUGEPAGE
        // Only a hint: if it is refused, the memory works with ordinary pages.
        madvise(memory, size, MADV_HUGEPAGE);
#endif
        return memory;
    }
    // Mapped with room to start on the boundary; the ends are given back.
    void* mapped = mmap(nullptr, size + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(mapped);
    // Rounds up to the boundary. With begin 0x10003000 and alignment 0x200000, start is
    // 0x10200000; 0x1FD000 bytes are given back in front and 0x3000 behind, together exactly the
    // extra room. When begin is already aligned, all of it is behind.
    const uintptr_t start = (begin + alignment - 1) & ~(alignment - 1);
    if (start > begin)
        munmap(mapped, start - begin);
    if (begin + alignment > start)
        munmap(reinterpret_cast<void*>(start + size), begin + alignment - start);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(start);
}

void release_pages(void* pages, size_t size)
{
    // Needs the size given to allocate_pages, because the trimmed ends are no longer part of the
    // mapping.
    munmap(pages, size);
}

#endif
