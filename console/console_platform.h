// The console program's few calls to the operating system beyond standard
// C and C++ and the ground's (core/platform_file.h), each with a POSIX form
// and a Windows form (console_platform.cpp): opening, reading and syncing
// files by descriptor, temporary files, modes and the umask, folders,
// symbolic links, whether standard error is a terminal, and a copy of
// standard input for the engine, which opens its input by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// The characters that end a folder's name in a path.
#ifdef _WIN32
inline constexpr char path_separators[] = "\\/";
#else
inline constexpr char path_separators[] = "/";
#endif

// A file opened for reading, or a device or pipe opened for writing, as it
// is (binary on Windows) and inherited by no child; -1 with errno set.
int open_for_reading(const char* name);
int open_for_writing(const char* name);

// Reads up to `size` bytes from the start of the regular file open as `fd`
// and leaves its position where it was; the count, or -1.
ssize_t read_at_start(int fd, void* buffer, size_t size);

// What tells a file from every other: the device and inode on POSIX, the
// volume's serial number and the file index on Windows (whose stat gives
// no inode). False when the file cannot be looked at.
bool file_key_of_fd(int fd, uint64_t& device, uint64_t& inode);
bool file_key_of_path(const char* path, uint64_t& device, uint64_t& inode);

// Whether `name` opens a device or a pipe rather than a file where stat
// cannot tell (Windows' NUL and CON, named pipes); false on POSIX, whose
// stat tells.
bool names_a_device(const char* name);

// Makes and opens a new file from `pattern` (ending in XXXXXX, replaced by
// the name made), readable and writable by the user alone; -1 with errno
// set.
int make_temporary_file(std::string& pattern);
// Puts what was written to `fd` on the disk; 0, or -1 with errno set.
int sync_file(int fd);
// Gives the file open as `fd` the permission bits `mode`. Windows files
// carry no POSIX mode: a new file takes the access of its folder there.
int set_file_mode(int fd, mode_t mode);
// The process's umask (0 on Windows, which has none that matters).
mode_t current_umask();

// Makes the folder `path` (0777 less the umask on POSIX); 0, or -1 with
// errno set (EEXIST when something is there).
int make_folder(const char* path);

// A target that is a symbolic link stands for the file it names: `target`
// becomes that file's path. False with `error` when the link cannot be
// followed. Windows' links are replaced as themselves.
bool follow_link(std::string& target, int& error);

// Puts the file `from` at `to` unless something is there, without a moment
// in which another program's file at `to` could be replaced; 0 or the
// errno (EEXIST when `to` exists).
int rename_no_replace(const std::string& from, const std::string& to);

// Whether standard error is a terminal (a console window on Windows; its
// NUL device, which the C library counts as a terminal, is none).
bool standard_error_is_terminal();

// The name the engine opens for standard input: /dev/stdin on POSIX. On
// Windows, which has no name for it, standard input is copied whole (up
// to `limit` bytes) into a temporary file whose name is given; `release`
// removes it. Empty with a message in `error` when that fails.
std::string standard_input_name(size_t limit, std::string& error);
void release_standard_input_name(const std::string& name);
