#pragma once

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

// Gives a file the mode bits of the file it replaces, where the file system keeps modes at all.
// A drive of another system (FAT, exFAT through FUSE, SMB mounted without them) has none and says
// so with ENOSYS, EOPNOTSUPP or EPERM: the content is what matters, so that is no failure. False
// only for a real error, with errno set.
inline bool copyModeWherePossible(int fd, mode_t mode) {
    if (::fchmod(fd, mode) == 0)
        return true;
    return errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP;
}
