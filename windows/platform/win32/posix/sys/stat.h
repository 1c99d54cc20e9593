// The model's POSIX folder and mode calls in their Windows forms. Found
// before MinGW-w64's own <sys/stat.h>, which this includes first.
#pragma once
#include_next <sys/stat.h>
#include <direct.h>

#ifdef __cplusplus
// Windows folders carry no POSIX modes: a folder of the user's profile is
// the user's already.
inline int mkdir(const char* path, int) { return ::_mkdir(path); }
// A new file takes the access of its folder; there is no mode to set.
inline int fchmod(int, int) { return 0; }
#endif
