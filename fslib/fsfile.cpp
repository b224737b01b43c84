// File information and whole-file I/O.
#include "fslib.h"

FileTypeLink *fs_type_tables = nullptr;

// 1900-01-01 00:00:00 UTC as a FILETIME, and 100-ns units in a centisecond.
static const int64_t kFiletime1900 = 94354848000000000LL;
static const int64_t kUnitsPerCentisecond = 100000;

static const uint32_t kStampMarker = 0xFFF00000u;
static const int32_t kTypeNone = 4093;
static const int64_t kMaxWholeFile = 0x7FFFFFFF;

// ---------------------------------------------------------------------------
// Times and stamps

int64_t fs_time_from_filetime(FILETIME filetime)
{
    // The two 32-bit halves joined give the count of 100-ns units since 1601 that a FILETIME
    // holds.
    uint64_t units = (static_cast<uint64_t>(filetime.dwHighDateTime) << 32) | filetime.dwLowDateTime;
    // The subtraction is done unsigned and then cast, so a time before 1900 comes out negative
    // rather than trapping; fs_stamp_set later holds it at 0 through fs_time_held.
    int64_t since1900 = static_cast<int64_t>(units - static_cast<uint64_t>(kFiletime1900));
    // Division truncates toward zero. For example, kFiletime1900 + 250000 units gives 2
    // centiseconds, and the remaining 50000 units are dropped.
    return since1900 / kUnitsPerCentisecond;
}

FILETIME fs_time_to_filetime(int64_t time)
{
    // This is the inverse of fs_time_from_filetime. For a time fs_stamp_get returns (40 bits at
    // most), the product stays below about 1.1e17, well inside 64 bits.
    uint64_t units = static_cast<uint64_t>(time) * static_cast<uint64_t>(kUnitsPerCentisecond) +
                     static_cast<uint64_t>(kFiletime1900);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(units);
    ft.dwHighDateTime = static_cast<DWORD>(units >> 32);
    return ft;
}

// A time outside the 40 bits is kept as the nearest one inside, so that a
// time put back later is the closest the record can hold, never a wrapped one.
int64_t fs_time_held(int64_t time) { return time < 0 ? 0 : time > FS_MAX_TIME ? FS_MAX_TIME : time; }

void fs_stamp_set(FileInfo *info, int64_t time)
{
    // Clamping first keeps any bit above 39 out of the marker bits.
    time = fs_time_held(time);
    uint32_t high = static_cast<uint32_t>(time >> 32) & 0xFFu;
    // Bits 8..19 (the type fs_info_from_find put there) are kept, and the marker and time bits
    // 32..39 are replaced. For example, type 0x123 with time 0x100000005 gives stamp 0xFFF12301
    // and time 5.
    info->stamp = (info->stamp & 0x000FFF00u) | kStampMarker | high;
    info->time = static_cast<uint32_t>(time);
}

int fs_stamp_get(const FileInfo *info, int64_t *time)
{
    // A stamp lacking any of the twelve marker bits holds no time: 0 is returned and *time is left
    // untouched.
    if ((info->stamp & kStampMarker) != kStampMarker)
        return 0;
    *time = (static_cast<int64_t>(info->stamp & 0xFFu) << 32) | info->time;
    return 1;
}

// ---------------------------------------------------------------------------
// Types and attributes

int32_t fs_type_lookup(const char *ext)
{
    // -1 stands when no row matches and no fallback row was met.
    int32_t result = -1;
    for (FileTypeLink *link = fs_type_tables; link; link = link->next) {
        for (const FileTypeEntry *row = link->rows; row->type != -1; ++row) {
            // A row with a null ext is a fallback: a later fallback replaces an earlier one, but a
            // case-insensitive match of ext returns at once, even from a later table in the chain.
            if (!row->ext)
                result = row->type;
            else if (xzstricmp(row->ext, ext) == 0)
                return row->type;
        }
    }
    return result;
}

static const char *last_comma(const char *text)
{
    const char *found = nullptr;
    for (; *text; ++text)
        if (*text == ',')
            found = text;
    return found;
}

int32_t fs_type_of(const char *path)
{
    // PathFindExtensionA points at the dot, or at the closing NUL when there is none; ext + 1
    // skips the dot.
    const char *ext = PathFindExtensionA(path);
    if (*ext)
        return fs_type_lookup(ext + 1);
    const char *name = PathFindFileNameA(path);
    // A name without a dot may carry its type after its last comma; "notes,fff" looks up "fff".
    // The comma must lie inside the file name past its first character, so a comma in a directory
    // part does not count.
    const char *comma = last_comma(path);
    if (comma && comma > name)
        return fs_type_lookup(comma + 1);
    return kTypeNone;
}

// These return the masked bit itself, nonzero when set, not 1.
uint32_t fs_attr_readonly(uint32_t attributes) { return attributes & FILE_ATTRIBUTE_READONLY; }
uint32_t fs_attr_hidden(uint32_t attributes) { return attributes & FILE_ATTRIBUTE_HIDDEN; }
uint32_t fs_attr_system(uint32_t attributes) { return attributes & FILE_ATTRIBUTE_SYSTEM; }

// ---------------------------------------------------------------------------
// Looking at a path

ErrorRecord *fs_stat_raw(const char *path, FileInfo *info)
{
    WIN32_FIND_DATAA found;
    HANDLE search = INVALID_HANDLE_VALUE;
    // A path the search cannot find is no error here: kind is set to FS_KIND_NONE, null is
    // returned, and the wrapper's record is dropped.
    if (w32_FindFirstFile(path, &found, &search)) {
        info->kind = FS_KIND_NONE;
        return nullptr;
    }
    // Only the first match is used, so the search handle is closed at once; a path with wildcards
    // describes its first match.
    w32_FindClose(search);
    fs_info_from_find(&found, path, info);
    return nullptr;
}

void fs_info_from_find(const WIN32_FIND_DATAA *found, const char *typed_name, FileInfo *info)
{
    // The type comes from typed_name, not from found->cFileName, so the caller decides whose
    // extension counts.
    info->type = fs_type_of(typed_name);
    // The type goes into bits 8..19 before fs_stamp_set, which keeps those bits; bits of the type
    // past its low 12 are masked away there.
    info->stamp = static_cast<uint32_t>(info->type) << 8;
    fs_stamp_set(info, fs_time_from_filetime(found->ftLastWriteTime));
    // Only nFileSizeLow is taken, matching the size field's rule of the low 32 bits.
    info->size = found->nFileSizeLow;
    info->attributes = found->dwFileAttributes;
    info->kind = (info->attributes & FILE_ATTRIBUTE_DIRECTORY) ? FS_KIND_DIR : FS_KIND_FILE;
}

ErrorRecord *fs_stat(const char *path, FileInfo *info)
{
    char expanded[FS_MAX_PATH];
    ErrorRecord *r = fs_expand_path(path, expanded, FS_MAX_PATH);
    // When expansion fails, kind is still set so the caller never reads a stale one.
    if (r) {
        info->kind = FS_KIND_NONE;
        return r;
    }
    return fs_stat_raw(expanded, info);
}

ErrorRecord *fs_kind(const char *path, int32_t *kind)
{
    DWORD attributes = 0;
    // A null path and a failed attribute query both give FS_KIND_NONE with a null return.
    if (!path || w32_GetFileAttributes(path, &attributes)) {
        *kind = FS_KIND_NONE;
        return nullptr;
    }
    *kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FS_KIND_DIR : FS_KIND_FILE;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Opening, reading and writing

static ErrorRecord *open_expanded(const char *expanded, int mode, HANDLE *handle)
{
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition;
    // 'r' opens an existing file read-only, and 'u' opens or creates one for reading and writing.
    // Any other mode truncates an existing file and otherwise creates a new one; a directory at
    // the path also gets CREATE_NEW.
    if (mode == 'r') {
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
    } else if (mode == 'u') {
        disposition = OPEN_ALWAYS;
    } else {
        int32_t kind = FS_KIND_NONE;
        fs_kind(expanded, &kind);
        disposition = kind == FS_KIND_FILE ? TRUNCATE_EXISTING : CREATE_NEW;
    }
    HANDLE h = INVALID_HANDLE_VALUE;
    // With FILE_SHARE_READ, others may read the file while it is open but not write it.
    ErrorRecord *r = w32_CreateFile(expanded, access, FILE_SHARE_READ, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr, &h);
    *handle = r ? nullptr : h;
    return r;
}

ErrorRecord *fs_open(const char *path, int mode, HANDLE *handle)
{
    char expanded[FS_MAX_PATH];
    ErrorRecord *r = fs_expand_path(path, expanded, FS_MAX_PATH);
    if (r) {
        *handle = nullptr;
        return r;
    }
    return open_expanded(expanded, mode, handle);
}

// Moves `count` bytes, reading them into `into` or writing them from `from`,
// in as many calls as it takes; a call that moves nothing ends it.
static ErrorRecord *move_all(HANDLE handle, bool reading, char *into, const char *from, int32_t count)
{
    int32_t moved = 0;
    while (moved < count) {
        DWORD done = 0;
        DWORD asked = static_cast<DWORD>(count - moved);
        ErrorRecord *r = reading ? w32_ReadFile(handle, into + moved, asked, &done, nullptr)
                                 : w32_WriteFile(handle, from + moved, asked, &done, nullptr);
        if (r)
            return r;
        // A call that moves nothing without an error, such as a read at end of file, becomes
        // ERR_READ or ERR_WRITE, which fs_read_exact turns into FS_ERROR_FILE_CHANGED.
        if (done == 0)
            return err_code(reading ? ERR_READ : ERR_WRITE);
        moved += static_cast<int32_t>(done);
    }
    return nullptr;
}

ErrorRecord *fs_read_all(HANDLE handle, void *buffer, int32_t count)
{
    return move_all(handle, true, static_cast<char *>(buffer), nullptr, count);
}

ErrorRecord *fs_write_all(HANDLE handle, const void *buffer, int32_t count)
{
    if (count < 0)
        return err_code(ERR_NEGSIZE);
    return move_all(handle, false, nullptr, static_cast<const char *>(buffer), count);
}

ErrorRecord *fs_write_file(const char *path, const void *buffer, int32_t count)
{
    HANDLE h = nullptr;
    ErrorRecord *r = fs_open(path, 'w', &h);
    if (r)
        return r;
    // fs_close closes the handle and keeps the write's error over its own.
    return fs_close(h, fs_write_all(h, buffer, count));
}

// The length of an open file as the system reports it, all 64 bits.
static ErrorRecord *open_file_size(HANDLE handle, const char *name, int64_t *size)
{
    LARGE_INTEGER length;
    // GetFileSizeEx returns nonzero on success.
    if (GetFileSizeEx(handle, &length)) {
        *size = length.QuadPart;
        return nullptr;
    }
    return err_win32_failed("GetFileSize", name);
}

// Reads exactly `size` bytes of an open file that must be that long: the
// length is checked before, and a further read must find the end. Only a
// disk file is read: a pipe or a device could block that read for ever.
ErrorRecord *fs_read_handle_exact(HANDLE handle, const char *name, void *buffer, uint32_t size)
{
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return err_win32_code(ERROR_NOT_SUPPORTED, "GetFileType", "%s", name);
    int64_t length = 0;
    ErrorRecord *r = open_file_size(handle, name, &length);
    if (r)
        return r;
    // Capping at kMaxWholeFile keeps the int32_t cast of size below non-negative.
    if (length > kMaxWholeFile)
        return err_win32_code(ERROR_FILE_TOO_LARGE, "GetFileSize", "%s", name);
    if (length != static_cast<int64_t>(size))
        return err_win32_code(FS_ERROR_FILE_CHANGED, "GetFileSize", "%s", name);

    // Once length equals size, a file that shrinks before the read ends shows as a short read; one
    // that grows shows in fs_read_end.
    r = fs_read_exact(handle, name, buffer, static_cast<int32_t>(size));
    return r ? r : fs_read_end(handle, name);
}

ErrorRecord *fs_read_exact(HANDLE handle, const char *name, void *buffer, int32_t count)
{
    ErrorRecord *r = fs_read_all(handle, buffer, count);
    // Only the library record's ERR_READ, a read that found the end early, is reported as a
    // changed file.
    if (r == &err_lib_record && r->code == ERR_READ)
        return err_win32_code(FS_ERROR_FILE_CHANGED, "ReadFile", "%s", name);
    return err_about_file(r, "ReadFile", name);
}

ErrorRecord *fs_read_end(HANDLE handle, const char *name)
{
    char extra;
    DWORD done = 0;
    // A one-byte probe that must find nothing.
    ErrorRecord *r = w32_ReadFile(handle, &extra, 1, &done, nullptr);
    if (r)
        return err_about_file(r, "ReadFile", name);
    if (done != 0)
        return err_win32_code(FS_ERROR_FILE_CHANGED, "ReadFile", "%s", name);
    return nullptr;
}

static ErrorRecord *read_whole_expanded(const char *expanded, void *buffer, uint32_t size)
{
    HANDLE h = nullptr;
    ErrorRecord *r = open_expanded(expanded, 'r', &h);
    if (r)
        return r;
    r = fs_read_handle_exact(h, expanded, buffer, size);
    // The handle is closed whether or not the read failed, and the earlier error wins.
    return fs_close_named(h, r, expanded);
}

ErrorRecord *fs_read_file_exact(const char *path, void *buffer, uint32_t size)
{
    char expanded[FS_MAX_PATH];
    ErrorRecord *r = fs_expand_path(path, expanded, FS_MAX_PATH);
    if (r)
        return r;
    return read_whole_expanded(expanded, buffer, size);
}

// The size comes from a fresh look at the path; the read then insists on it,
// so a file that changes in between is reported, not read in part.
ErrorRecord *fs_read_file(const char *path, void *buffer)
{
    char expanded[FS_MAX_PATH];
    ErrorRecord *r = fs_expand_path(path, expanded, FS_MAX_PATH);
    if (r)
        return r;
    FileInfo info;
    // The result is not checked: a path not found leaves kind FS_KIND_NONE, and then nothing is
    // read.
    fs_stat_raw(expanded, &info);
    if (info.kind != FS_KIND_FILE)
        return nullptr;
    return read_whole_expanded(expanded, buffer, info.size);
}

// ---------------------------------------------------------------------------
// Putting a time back

ErrorRecord *fs_set_time(const char *path, const FileInfo *info)
{
    HANDLE h = INVALID_HANDLE_VALUE;
    // The path is used as given, without fs_expand_path, and a file that cannot be opened leaves
    // the call returning null.
    if (w32_CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr, &h))
        return nullptr;
    fs_set_time_handle(h, info);
    w32_CloseHandle(h);
    return nullptr;
}

void fs_set_time_handle(HANDLE handle, const FileInfo *info)
{
    int64_t time = 0;
    // Without the stamp marker there is no time to put back, so the file is left as it is.
    if (!fs_stamp_get(info, &time))
        return;
    FILETIME ft = fs_time_to_filetime(time);
    // The null creation and access times leave those two unchanged; only the last-write time is
    // set.
    SetFileTime(handle, nullptr, nullptr, &ft);
}
