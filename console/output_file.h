// Where one result goes: a named file, written beside its final place and
// renamed onto it only once it is complete, or a device or pipe written as
// it is (a terminal, /dev/null, a FIFO).
//
// A result that fails is never seen: the temporary file is removed, so an
// existing file is neither emptied nor half replaced. Without `force` an
// existing file is refused before any work and again, atomically, at the
// rename. A symbolic link to a file is written through: the file it names
// is replaced and the link stays. The file being read is refused as a target, by device and inode,
// whatever name (a hard link, a symbolic link) reaches it.
//
// The caller owns the `output_file`; its destructor removes a temporary file
// that was not committed.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

// The device and inode (on Windows the volume and file index).
struct file_identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known = false;
};

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Checks `target` and opens what will be written; an empty string when
    // it can be written, else the message (without file names before it).
    std::string open(const std::string& target, bool force, const file_identity& input, mode_t umask_bits);
    int fd() const { return fd_; }

    // Flushes the result to the disk and puts it in place; an empty string
    // on success, else the message. Either way the descriptor is closed.
    std::string commit();
    // Drops the result: the temporary file is removed.
    void abandon();

private:
    std::string shown_;     // the name as given, for messages
    std::string target_;    // where the result goes: the file a link names
    std::string temp_;      // empty when writing to the target directly
    bool force_ = false;
    int fd_ = -1;
};

// The identity of an open descriptor or of a path (following links);
// `known` false when there is none.
file_identity identity_of_fd(int fd);
file_identity identity_of_path(const std::string& path);

// Makes SIGINT, SIGTERM and SIGHUP (on Windows SIGINT, SIGTERM and
// SIGBREAK) remove the temporary file being written
// before they end the program, so an interrupted run leaves nothing behind.
void remove_temporary_file_on_signals();

// "cannot write NAME: reason" with the reason from errno.
std::string cannot_write(const std::string& name, int error);
