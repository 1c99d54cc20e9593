#include "core/standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32

void hold_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // A program without a console, or started with a handle closed,
        // has no valid handle behind the number (-2 or -1).
        if (_get_osfhandle(fd) < 0) {
            const int held = _open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
            if (held >= 0 && held != fd) {
                _dup2(held, fd);
                _close(held);
            }
        }
        // Bytes pass as they are: the core writes its own CR LF.
        _setmode(fd, _O_BINARY);
    }
}

#else

void hold_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is given: this one, since those below it
        // are open by now.
        const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

#endif
