// Windows build: the handful of POSIX file names the library's file code
// uses, given their Windows meaning. Included ahead of every source of the
// Windows build, so the shared file code reads the same on both platforms.
#pragma once

#ifdef __cplusplus
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Every descriptor the library opens asks for O_CLOEXEC. On Windows that is
// "not inherited" and also binary mode: in its default text mode the C
// runtime would turn CR LF into LF and stop reading at a Ctrl-Z.
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
// No FIFOs or terminals to guard against, and the library refuses links by
// looking before it opens; these flags ask for nothing here.
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_NOFOLLOW 0

#define F_GETFL 3
#define F_SETFL 4
#define F_DUPFD_CLOEXEC 1030

// Symbolic links are not followed by the C runtime's stat either way.
#define S_ISLNK(mode) 0

// F_GETFL and F_SETFL (no flags to keep) and F_DUPFD_CLOEXEC (_dup).
int fcntl(int fd, int command, ...);

inline int lstat(const char* path, struct stat* info) { return stat(path, info); }

// A read at offset that leaves the file position where it was (put back
// after the read: the library never shares a descriptor between threads).
ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
#endif
