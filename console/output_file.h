// Where one result goes: a named file, written beside its final place and
// renamed onto it only once it is complete, or a character device or pipe
// written as it is (a terminal, /dev/null, a FIFO named with -o).
//
// A result that fails is never seen: the temporary file is removed, so an
// existing file is neither emptied nor half replaced. Without `force` an
// existing file is refused before any work and again, atomically, at the
// rename. No input of the run is ever a target, by device and inode,
// whatever name (a hard link, a symbolic link) reaches it: checked at
// `open`, before any work, and again just before the rename.
//
// The rules for what a target may be:
// - a symbolic link to a file is written through: the file it names is
//   replaced and the link stays; a link to nothing is refused, with or
//   without `force` (writing through it would make a file wherever the
//   link points, replacing it would lose the link);
// - a block device holds data as a file does: it is written only with
//   `force`, directly, since renaming onto it would replace the node;
// - under an output folder the name was made by the program, not chosen:
//   anything there that is not a regular file (a FIFO, which would block
//   until a reader came, a device, a socket) is refused.
//
// Each temporary, ".NAME.quintaro-XXXXXX" in the target's folder (or
// ".quintaro-XXXXXX" where the longer name would pass the folder's name
// limit), is held under an exclusive lock by the process writing it, from
// just after it is made until it is renamed or removed. A temporary whose
// lock is free was left by a process that is gone (killed before it could
// clean up): `remove_stale_temporaries` removes those.
//
// The caller owns the `output_file` and the `input_set` it was opened with,
// which must outlive it; its destructor removes a temporary file that was
// not committed.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>

// The device and inode (on Windows the volume and file index).
struct file_identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known = false;
};

// The identities of every input of a run, taken before any output is made.
class input_set {
public:
    void add(const file_identity& id)
    {
        if (id.known)
            keys_.emplace(id.device, id.inode);
    }
    bool contains(const file_identity& id) const { return id.known && keys_.count({id.device, id.inode}) > 0; }

private:
    std::set<std::pair<uint64_t, uint64_t>> keys_;
};

struct output_target {
    std::string name;             // as given (-o) or made (-d)
    bool force = false;
    bool in_output_folder = false;
    file_identity input;          // of the input being converted
    const input_set* inputs = nullptr;  // every input of the run, `input` among them
    mode_t umask_bits = 0;
    // Whether `commit` flushes the result to the disk before its rename.
    // A run of many files passes false and flushes their file systems once
    // at its end (flush_file_systems): a power cut before that may lose
    // results already in place, never leave a part of one under its name
    // where the file system orders data before the rename, and never harm
    // a file that was not replaced.
    bool sync = true;
};

class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Checks the target and opens what will be written; an empty string
    // when it can be written, else the message (without file names before
    // it).
    std::string open(const output_target& target);
    int fd() const { return fd_; }
    // The folder of the temporary file; empty when the target is written
    // directly.
    const std::string& temporary_folder() const { return temp_folder_; }

    // Flushes the result to the disk and puts it in place; an empty string
    // on success, else the message. Either way the descriptor is closed.
    std::string commit();
    // Drops the result: the temporary file is removed.
    void abandon();

private:
    // The message when the file at `path` is an input; empty otherwise.
    std::string input_at(const std::string& path) const;

    std::string shown_;     // the name as given, for messages
    std::string target_;    // where the result goes: the file a link names
    std::string temp_;      // empty when writing to the target directly
    std::string temp_folder_;
    bool force_ = false;
    bool sync_ = true;
    int watch_slot_ = -1;   // which of the signal handler's slots names `temp_`
    file_identity input_;
    const input_set* inputs_ = nullptr;
    int fd_ = -1;
};

// The identity of an open descriptor or of a path (following links);
// `known` false when there is none.
file_identity identity_of_fd(int fd);
file_identity identity_of_path(const std::string& path);

// Removes the temporaries in `folder` that no live process holds (see
// above), of this user only; the count removed. Nothing else is touched,
// and a temporary that is being made or written is never removed.
int remove_stale_temporaries(const std::string& folder);

// Whether `name` (without its folder) is one of the temporary names above.
bool is_temporary_name(const std::string& name);

// Makes SIGINT, SIGTERM and SIGHUP (on Windows SIGINT, SIGTERM and
// SIGBREAK) remove the temporary file being written
// before they end the program, so an interrupted run leaves nothing behind.
void remove_temporary_file_on_signals();

// Whether results under an output folder may wait for flush_file_systems
// (false where there is no flush of a whole file system: each result is
// then flushed before its rename).
#ifdef __linux__
constexpr bool file_systems_flush_at_once = true;
#else
constexpr bool file_systems_flush_at_once = false;
#endif

// Flushes to the disk everything written to the file systems of
// `folders` (syncfs where there is one, else a sync of each folder);
// "" when done, else "FOLDER: cannot flush to the disk: reason" of the
// first that failed.
std::string flush_file_systems(const std::set<std::string>& folders);

// "cannot write NAME: reason" with the reason from errno.
std::string cannot_write(const std::string& name, int error);
