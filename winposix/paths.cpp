// Windows paths in POSIX form, and the path-related error codes.
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include "internal.h"

bool winposix_is_separator(char c) { return c == '\\' || c == '/'; }

std::string winposix_native_path(const char *path)
{
    // A null path gives an empty string.
    std::string native = path ? path : "";
    for (char &c : native)
        if (c == '\\')
            c = '/';
    return native;
}

bool winposix_native_path_buf(const char *path, char *out, size_t size)
{
    size_t len = path ? strlen(path) : 0;
    // Room is needed for the terminating zero: a size of 4 holds at most 3 characters.
    if (len >= size)
        return false;
    for (size_t i = 0; i < len; i++)
        out[i] = path[i] == '\\' ? '/' : path[i];
    out[len] = 0;
    return true;
}

bool winposix_has_wildcards(const char *path)
{
    return path && strpbrk(path, "*?") != nullptr;
}

bool winposix_ends_in_separator(const char *path)
{
    size_t len = path ? strlen(path) : 0;
    return len > 0 && winposix_is_separator(path[len - 1]);
}

size_t winposix_length_without_trailing_slashes(const char *native)
{
    size_t len = strlen(native);
    // Stopping at one keeps a lone slash: "///" gives 1, "a/b//" gives 3.
    while (len > 1 && native[len - 1] == '/')
        len--;
    return len;
}

const char *winposix_last_component(const char *native)
{
    size_t len = winposix_length_without_trailing_slashes(native);
    // Example: "a/b/" has length 3 without its slash, and the walk stops at 2, giving "b/".
    while (len > 0 && native[len - 1] != '/')
        len--;
    return native + len;
}

DWORD winposix_missing_code(const char *native)
{
    // An empty path counts as a missing directory (3).
    if (native[0] == '\0')
        return ERROR_PATH_NOT_FOUND;
    size_t len = static_cast<size_t>(winposix_last_component(native) - native);
    // Zero means no '/' precedes the last component.
    if (len == 0)
        return ERROR_FILE_NOT_FOUND;  // a bare name: its directory is the current one
    char parent[PATH_MAX];
    // A parent too long to copy is reported as 3 without a stat.
    if (len >= sizeof parent)
        return ERROR_PATH_NOT_FOUND;
    memcpy(parent, native, len);
    parent[len] = 0;
    struct stat st;
    // A parent that exists but is no directory also gives 3.
    if (stat(parent, &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

BOOL winposix_fail_path(const char *native)
{
    // errno is read before winposix_missing_code runs its own stat.
    if (errno == ENOENT)
        return winposix_fail(winposix_missing_code(native));
    return winposix_fail_errno();
}
