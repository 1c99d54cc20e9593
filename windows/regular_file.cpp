/*
 * Opens a path for reading and sorts the outcome into three states. Both open_regular_stream and
 * may_be_read go through open_regular_file, so the checks exist once. On success the caller owns
 * the descriptor or stream and must close it.
 */
#include "windows/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_regular_file(const std::string& path, chosen_file_state& state)
{
    struct stat info {};
    // A failed stat is not an answer yet: the open below fails too and leaves its own errno.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        state = chosen_file_state::not_regular;
        errno = EINVAL;
        return -1;
    }
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        state = chosen_file_state::cannot_open;
        return -1;
    }
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        state = chosen_file_state::not_regular;
        errno = EINVAL;
        return -1;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    state = chosen_file_state::regular;
    return descriptor;
}

FILE* open_regular_stream(const std::string& path, chosen_file_state& state)
{
    int descriptor = open_regular_file(path, state);
    if (descriptor < 0)
        return nullptr;
    FILE* stream = ::fdopen(descriptor, "rb");
    if (stream == nullptr) {
        ::close(descriptor);
        state = chosen_file_state::cannot_open;
    }
    return stream;
}

bool may_be_read(const std::string& path)
{
    chosen_file_state state = chosen_file_state::cannot_open;
    int descriptor = open_regular_file(path, state);
    if (descriptor >= 0)
        ::close(descriptor);
    // Only a refused kind of file gives false; a missing file gives true.
    return state != chosen_file_state::not_regular;
}
