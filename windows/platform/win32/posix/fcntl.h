// The open flags the model uses that Windows has no need of, and the one it
// has under another name. Found before MinGW-w64's own <fcntl.h>.
#pragma once
#include_next <fcntl.h>

// Opening a file never blocks on Windows (there are no FIFOs among its
// files), and there is no controlling terminal to take.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
// A descriptor no child process inherits.
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef F_GETFL
#define F_GETFL 3
#define F_SETFL 4
#endif

#ifdef __cplusplus
// Only the flags above are ever asked for and changed: nothing to do.
inline int fcntl(int, int, ...) { return 0; }
#endif
