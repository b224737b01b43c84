// Reading, writing, flushing, seeking and sizing an open file.
#include <aio.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

// The most one system call is asked to move; larger counts loop.
static const size_t kChunk = 1u << 30;

static size_t chunk(size_t left) { return left < kChunk ? left : kChunk; }

// Past the process's file size limit a write fails on Windows; here the
// system would end the process with SIGXFSZ instead, in the middle of a
// file. Ignored, the write fails with EFBIG.
static void fail_past_size_limit(void)
{
    static bool ignored;
    if (!ignored)
        signal(SIGXFSZ, SIG_IGN);
    ignored = true;
}

static WinposixHandle *file_for_transfer(HANDLE file, const void *buffer, DWORD count,
                                         LPOVERLAPPED overlapped, bool writing)
{
    WinposixHandle *record = winposix_handle_get(file, WINPOSIX_FILE);
    if (!record)
        return nullptr;
    if (overlapped || (!buffer && count > 0)) {
        winposix_fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!(writing ? record->writable : record->readable)) {
        winposix_fail(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (writing)
        fail_past_size_limit();
    return record;
}

// One read (into `into`) or write (from `from`) of up to `count` bytes, in
// as many system calls as it takes. A read stops at the end of the file, and
// on a pipe or a terminal once it has what was there; a write stops when
// nothing more goes. *done is what moved, a failure's included.
static BOOL transfer(HANDLE file, bool writing, char *into, const char *from, DWORD count, LPDWORD done,
                     LPOVERLAPPED overlapped)
{
    if (done)
        *done = 0;
    if (winposix_fault_due(writing ? WINPOSIX_CALL_WRITE : WINPOSIX_CALL_READ))
        return FALSE;
    const void *buffer = writing ? static_cast<const void *>(from) : into;
    WinposixHandle *record = file_for_transfer(file, buffer, count, overlapped, writing);
    if (!record)
        return FALSE;
    size_t moved = 0;
    while (moved < count) {
        size_t asked = chunk(count - moved);
        ssize_t n = writing ? write(record->fd, from + moved, asked) : read(record->fd, into + moved, asked);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            if (done)
                *done = static_cast<DWORD>(moved);
            return winposix_fail(winposix_error_from_errno(err));
        }
        moved += static_cast<size_t>(n);
        // End of file, no room, or a pipe or terminal that gave what it had.
        if (n == 0 || (!writing && !record->regular))
            break;
    }
    if (done)
        *done = static_cast<DWORD>(moved);
    return TRUE;
}

BOOL ReadFile(HANDLE file, void *buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped)
{
    return transfer(file, false, static_cast<char *>(buffer), nullptr, count, done, overlapped);
}

BOOL WriteFile(HANDLE file, const void *buffer, DWORD count, LPDWORD done,
               LPOVERLAPPED overlapped)
{
    return transfer(file, true, nullptr, static_cast<const char *>(buffer), count, done, overlapped);
}

// The file's data, and what reading it back needs (its size), reach the
// disk before this returns. Windows asks for write access, as here.
BOOL FlushFileBuffers(HANDLE file)
{
    WinposixHandle *record = winposix_handle_get(file, WINPOSIX_FILE);
    int ahead = record != nullptr ? winposix_flush_wait(record) : -1;
    if (winposix_fault_due(WINPOSIX_CALL_FLUSH) || !record)
        return FALSE;
    if (!record->writable)
        return winposix_fail(ERROR_ACCESS_DENIED);
    // A flush that failed is not tried again: the pages it could not write
    // may since count as clean, and a second one would report success.
    if (ahead >= 0)
        return ahead == 0 ? TRUE : winposix_fail(winposix_error_from_errno(ahead));
    while (fdatasync(record->fd) != 0) {
        if (errno != EINTR)
            return winposix_fail_errno();
    }
    return TRUE;
}

// fork copies the C library's account of its helper threads, not the
// threads: in the child a new request would be handed to a helper that is
// not there (or wait for the lock one held), and one under way at the fork
// would never end. A process made so starts no flush ahead and waits for
// none; its flushes are made by FlushFileBuffers itself.
static bool forked;

static void note_fork(void) { forked = true; }

static bool helpers_usable(void)
{
    static bool watched;
    if (!watched)
        watched = pthread_atfork(nullptr, nullptr, note_fork) == 0;
    return watched && !forked;
}

// The request's memory stays with the record until it is waited for, by
// the flush or at the latest by the close.
void winposix_start_flush(HANDLE file)
{
    WinposixHandle *record = winposix_handle_get(file, WINPOSIX_FILE);
    if (record == nullptr || !record->writable || !record->regular || record->flush != nullptr)
        return;
    if (!helpers_usable())
        return;
    aiocb *request = new aiocb();
    request->aio_fildes = record->fd;
    request->aio_sigevent.sigev_notify = SIGEV_NONE;
    if (aio_fsync(O_DSYNC, request) == 0)
        record->flush = request;
    else
        delete request;
}

int winposix_flush_wait(WinposixHandle *record)
{
    aiocb *request = record->flush;
    if (request == nullptr)
        return -1;
    if (forked) {
        // Started before the fork: no helper here will end it.
        delete request;
        record->flush = nullptr;
        return -1;
    }
    const aiocb *list[1] = {request};
    int err;
    while ((err = aio_error(request)) == EINPROGRESS)
        aio_suspend(list, 1, nullptr);
    aio_return(request);
    delete request;
    record->flush = nullptr;
    return err;
}

void winposix_start_writeout(HANDLE file)
{
    WinposixHandle *record = winposix_handle_get(file, WINPOSIX_FILE);
    if (record != nullptr && record->writable && record->regular)
        sync_file_range(record->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position,
                      DWORD method)
{
    WinposixHandle *record = winposix_handle_get(file, WINPOSIX_FILE);
    if (!record)
        return FALSE;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR
               : method == FILE_END   ? SEEK_END : -1;
    if (whence < 0)
        return winposix_fail(ERROR_INVALID_PARAMETER);
    off_t at = lseek(record->fd, static_cast<off_t>(distance.QuadPart), whence);
    if (at < 0)
        return winposix_fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK
                                             : winposix_error_from_errno(errno));
    if (position)
        position->QuadPart = at;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    WinposixHandle *record = winposix_handle_get(file, WINPOSIX_FILE);
    if (!record)
        return FALSE;
    if (!size)
        return winposix_fail(ERROR_INVALID_PARAMETER);
    struct stat st;
    if (fstat(record->fd, &st) != 0)
        return winposix_fail_errno();
    size->QuadPart = st.st_size;
    return TRUE;
}
