// A lock on a range of bytes of an open file that belongs to the open file
// itself (an open file description lock): every connection a process opens
// to a database file locks apart from the others, as SQLite's own readers
// and writers in other processes expect, and closing another descriptor of
// the same file drops none of them.
#pragma once

#include <fcntl.h>

#include <cerrno>

namespace qvsave {

// F_RDLCK, F_WRLCK or F_UNLCK on `length` bytes from `start`, without
// waiting; 0, or the errno (EAGAIN or EACCES while another holds it).
inline int SetOfdLock(int fd, short type, off_t start, off_t length)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    int rc = 0;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

}  // namespace qvsave
