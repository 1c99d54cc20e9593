// The console program's few calls to the operating system beyond standard
// C and C++ and the ground's (core/platform_file.h), each with a POSIX form
// and a Windows form (console_platform.cpp): opening, reading and syncing
// files by descriptor, temporary files and their locks, modes and the
// umask, folders, symbolic links and devices, whether standard error is a
// terminal, and a copy of standard input for the engine, which opens its
// input by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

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

// Whether `path` is a symbolic link that leads to no file (a missing one,
// or a loop). Never on Windows, whose links are replaced as themselves.
bool is_dangling_link(const char* path);

// Whether `path` is a block device (a disk, a loop device); never on
// Windows, which has no such names.
bool is_block_device(const char* path);

// The longest file name `folder` takes (NAME_MAX where the system can
// tell, else 255).
size_t longest_name_in(const std::string& folder);

// The names in `folder` but "." and ".."; none when it cannot be read.
std::vector<std::string> names_in_folder(const std::string& folder);

// Marks the temporary just made at `path` and open as `fd` as held by this
// process, for as long as `fd` stays open, and checks that `path` still
// names it: false when another run's sweep removed it in the moment
// between its making and the lock (make another). On POSIX the mark is an
// exclusive flock; where the file system has no locks it is not marked,
// and no sweep can take it either. On Windows the open file is its own
// mark: a file open for writing there cannot be deleted.
bool hold_temporary(int fd, const std::string& path);

// Removes the temporary at `path` unless a live process holds it; only a
// regular file of this user is removed. Whether it was.
bool remove_unheld_temporary(const std::string& path);

// Whether a file may be renamed or removed while it is open. On Windows it
// must be closed first, which ends the mark of hold_temporary a moment
// early.
#ifdef _WIN32
inline constexpr bool files_move_while_open = false;
#else
inline constexpr bool files_move_while_open = true;
#endif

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
