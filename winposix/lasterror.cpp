// The thread's last-error code and its translation from errno: the one
// table through which every failure of the layer passes.
#include <errno.h>

#include "internal.h"

// Thread-local, so each thread keeps its own code and a failure on one thread never overwrites
// what another reads; it starts at ERROR_SUCCESS (0) on every thread.
static thread_local DWORD last_error;

DWORD GetLastError(void) { return last_error; }

void SetLastError(DWORD code) { last_error = code; }

DWORD winposix_error_from_errno(int err)
{
    // Several errno values share one code: EACCES, EPERM, EROFS and EISDIR all give 5. Any errno
    // not listed, EAGAIN for one, falls to ERROR_INVALID_FUNCTION (1).
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EIO: return ERROR_IO_DEVICE;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Reads errno when called, so it must come before any other call that could change errno.
BOOL winposix_fail_errno(void)
{
    last_error = winposix_error_from_errno(errno);
    return FALSE;
}

BOOL winposix_fail(DWORD code)
{
    last_error = code;
    return FALSE;
}

// The last error is set first, then the handle-shaped failure value is returned.
HANDLE winposix_fail_handle(DWORD code)
{
    winposix_fail(code);
    return INVALID_HANDLE_VALUE;
}
