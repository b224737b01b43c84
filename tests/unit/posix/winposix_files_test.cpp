// The POSIX layer's file calls, checked with the system's own calls.
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "testutil.h"
#include "winposix.h"

namespace {

// The same path written with Windows separators.
std::string win(std::string p)
{
    // Every '/' becomes '\\' and all other characters stay, so calls given win(...) see backslash
    // separators while calls given path(...) directly see the path as path() builds it; the tests
    // mix both.
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

// Uses the system's stat, which follows links, as the reference the layer is checked against; a
// failed stat is recorded against the path, and the zero-initialised struct is returned so later
// field checks fail rather than read garbage.
struct stat stat_of(const std::string &p)
{
    struct stat st = {};
    EXPECT_EQ(0, stat(p.c_str(), &st)) << p;
    return st;
}

class WinposixFiles : public TempDirTest {
protected:
    // Opens through the layer with read sharing, normal attributes and no template; the result may
    // be INVALID_HANDLE_VALUE, so each caller checks it before use.
    HANDLE open(const std::string &rel, DWORD access, DWORD disposition)
    {
        return CreateFileA(win(path(rel)).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

// Read and write access together, for cases that must both read and modify a file.
const DWORD kRW = GENERIC_READ | GENERIC_WRITE;

TEST_F(WinposixFiles, Dispositions)
{
    struct Case {
        DWORD disposition;
        bool existed;
        bool opens;
        DWORD code;
        const char *after;  // content afterwards; null: no file
    } cases[] = {
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "abc"},
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "abc"},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "abc"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    };
    // Each case gets its own name (f0, f1, ...) in the same directory, so a file made or left by
    // one case cannot change what the next case finds.
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "f" + std::to_string(n++);
        if (c.existed)
            write_file(name, "abc");
        // A value no call would set, so an open that leaves the last error untouched fails the
        // code check, even on success, where the expected code is ERROR_SUCCESS or
        // ERROR_ALREADY_EXISTS.
        SetLastError(12345);
        HANDLE h = open(name, kRW, c.disposition);
        DWORD code = GetLastError();
        SCOPED_TRACE(name + " disposition " + std::to_string(c.disposition));
        // For example, CREATE_ALWAYS on an existing file opens it, empties "abc" to "", and still
        // reports ERROR_ALREADY_EXISTS.
        EXPECT_EQ(c.opens, h != INVALID_HANDLE_VALUE);
        EXPECT_EQ(c.code, code);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // A null `after` means the failed OPEN_EXISTING and TRUNCATE_EXISTING opens of an absent
        // file must not create it.
        EXPECT_EQ(c.after != nullptr, exists(name));
        if (c.after) {
            EXPECT_EQ(c.after, read_file(name));
        }
    }
}

TEST_F(WinposixFiles, OpenFailures)
{
    write_file("file.txt", "x");
    write_file("ro.txt", "keep");
    // The read-only file is the target of every write refusal below and, at the end, of a read
    // that must still succeed.
    test_set_readonly(path("ro.txt"), true);
    make_dir("sub");
    struct Case {
        std::string path;
        DWORD access;
        DWORD disposition;
        DWORD code;
    } cases[] = {
        {path("missing/x.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {path("nofile.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {path("file.txt/x"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {path("missing/x.txt"), kRW, CREATE_NEW, ERROR_PATH_NOT_FOUND},
        {path("f*.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_NAME},
        {path("f?le.txt"), kRW, CREATE_ALWAYS, ERROR_INVALID_NAME},
        {"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {path("sub"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {path("sub"), kRW, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {path("sub/"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {path("file.txt/"), GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_NAME},
        {path(std::string(300, 'n')), GENERIC_READ, OPEN_EXISTING, ERROR_FILENAME_EXCED_RANGE},
        {path("ro.txt"), GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {path("ro.txt"), kRW, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {path("ro.txt"), GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {path("ro.txt"), kRW, TRUNCATE_EXISTING, ERROR_ACCESS_DENIED},
        {path("file.txt"), GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {path("file.txt"), GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " disposition " + std::to_string(c.disposition));
        // Cleared first so that a refusal which sets no code shows as 0 instead of an older code.
        SetLastError(0);
        // Passed with share mode 0 and no attributes, and with the path as built, without the
        // backslash conversion open() does.
        HANDLE h = CreateFileA(c.path.c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr);
        EXPECT_EQ(INVALID_HANDLE_VALUE, h);
        EXPECT_EQ(c.code, GetLastError());
    }
    // The refusals change nothing; reading a read-only file is allowed.
    EXPECT_EQ("keep", read_file("ro.txt"));
    EXPECT_EQ("x", read_file("file.txt"));
    HANDLE h = open("ro.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
}

TEST_F(WinposixFiles, ReadAndWriteWholeCounts)
{
    // One MiB plus 17 bytes, so the length is no round multiple and a transfer cut at a block
    // boundary would show as a short count.
    std::string data(1024 * 1024 + 17, 0);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>(i * 131 + i / 977);
    HANDLE h = open("big", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr));
    EXPECT_EQ(data.size(), done);
    char byte = 0;
    // A handle opened for writing only refuses reads with ERROR_ACCESS_DENIED, and the file
    // content written before stays intact.
    EXPECT_FALSE(ReadFile(h, &byte, 1, &done, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(data, read_file("big"));

    h = open("big", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The buffer is 100 bytes longer than the file, so one read must return exactly the file's
    // length and stop there.
    std::string back(data.size() + 100, 0);
    EXPECT_TRUE(ReadFile(h, &back[0], static_cast<DWORD>(back.size()), &done, nullptr));
    EXPECT_EQ(data.size(), done);
    back.resize(done);
    EXPECT_EQ(data, back);
    // Preset to a nonzero value so the end-of-file read is seen to reset the count to 0, not just
    // leave it.
    done = 99;
    EXPECT_TRUE(ReadFile(h, &byte, 1, &done, nullptr));  // at the end: success, no bytes
    EXPECT_EQ(0u, done);
    EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(WinposixFiles, HandlesOfTheWrongKindOrClosed)
{
    write_file("a", "1");
    HANDLE file = open("a", GENERIC_READ, OPEN_EXISTING);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path("*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    // Each kind of close refuses the other kind of handle with ERROR_INVALID_HANDLE and leaves it
    // open, as the proper closes that follow show.
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(CloseHandle(find));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_TRUE(FindClose(find));
    EXPECT_TRUE(CloseHandle(file));
    // A handle already closed, INVALID_HANDLE_VALUE and null are all refused by both close and
    // read; `done` doubles as the read buffer since no byte may arrive.
    HANDLE gone[] = {file, INVALID_HANDLE_VALUE, nullptr};
    for (HANDLE h : gone) {
        DWORD done;
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
        EXPECT_FALSE(ReadFile(h, &done, 1, &done, nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    }
}

TEST_F(WinposixFiles, InformationByHandle)
{
    write_file(".hidden", "12345");
    // A hard link, so both names are one inode and each reports two links.
    ASSERT_EQ(0, link(path(".hidden").c_str(), path("second").c_str()));
    test_set_mtime(path(".hidden"), 125911584000050001ull);
    struct {
        const char *name;
        bool read_only;
        DWORD attributes;
    } cases[] = {
        {".hidden", false, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
        {"second", true, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both names share one inode and so one mode: .hidden runs first with write permission on,
        // then "second" takes it away for both.
        test_set_readonly(path(c.name), c.read_only);
        HANDLE h = open(c.name, GENERIC_READ, OPEN_EXISTING);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        BY_HANDLE_FILE_INFORMATION info;
        ASSERT_TRUE(GetFileInformationByHandle(h, &info));
        struct stat st = stat_of(path(c.name));
        EXPECT_EQ(c.attributes, info.dwFileAttributes);
        EXPECT_EQ(2u, info.nNumberOfLinks);
        EXPECT_EQ(5u, info.nFileSizeLow);
        EXPECT_EQ(0u, info.nFileSizeHigh);
        // The file index is the inode split into its high and low 32 bits.
        EXPECT_EQ(static_cast<uint64_t>(st.st_ino),
                  (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
        // The last-write time read back by handle equals, to the 100 ns, the value stored through
        // the test helper.
        EXPECT_EQ(125911584000050001ull,
                  (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                      info.ftLastWriteTime.dwLowDateTime);
        LARGE_INTEGER size;
        ASSERT_TRUE(GetFileSizeEx(h, &size));
        EXPECT_EQ(5, size.QuadPart);
        CloseHandle(h);
    }
}

// Splits a 64-bit time into its two 32-bit halves; 0x100000002 gives low 2 and high 1.
FILETIME filetime(uint64_t v)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

TEST_F(WinposixFiles, SetFileTimeSetsOnlyWhatItIsGiven)
{
    write_file("t", "x");
    // 2000-01-01 00:00:00.0050001, 2100-01-01 00:00:00.0000009 and
    // 1969-12-31 23:59:59.9999999 UTC, to the 100 ns.
    const uint64_t times[] = {125911584000050001ull, 157469184000000009ull,
                              116444735999999999ull};
    // Only the last-write time is passed; the null creation and access pointers must leave the
    // access time as it was before the call.
    for (uint64_t t : times) {
        SCOPED_TRACE(t);
        struct stat before = stat_of(path("t"));
        HANDLE h = open("t", GENERIC_WRITE, OPEN_EXISTING);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        FILETIME ft = filetime(t);
        EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
        CloseHandle(h);
        EXPECT_EQ(t, test_get_mtime(path("t")));
        struct stat after = stat_of(path("t"));
        EXPECT_EQ(before.st_atim.tv_sec, after.st_atim.tv_sec);
        EXPECT_EQ(before.st_atim.tv_nsec, after.st_atim.tv_nsec);
    }
    // Zero means "leave it"; a read-only handle may not set times.
    uint64_t kept = test_get_mtime(path("t"));
    HANDLE h = open("t", GENERIC_WRITE, OPEN_EXISTING);
    // An all-zero time in every slot is accepted and changes nothing.
    FILETIME zero = filetime(0);
    EXPECT_TRUE(SetFileTime(h, &zero, &zero, &zero));
    CloseHandle(h);
    EXPECT_EQ(kept, test_get_mtime(path("t")));
    h = open("t", GENERIC_READ, OPEN_EXISTING);
    FILETIME ft = filetime(125911584000000000ull);
    // A read-only handle is refused with ERROR_ACCESS_DENIED, and the last-write time stays as
    // kept.
    EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &ft));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    CloseHandle(h);
    EXPECT_EQ(kept, test_get_mtime(path("t")));
}

TEST_F(WinposixFiles, PointerAndEndOfFile)
{
    write_file("e", "0123456789");
    HANDLE h = open("e", kRW, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The moves run in order on one handle over a 10-byte file: 4 from the start gives 4, 3 more
    // gives 7, 2 back from the end gives 8, 9 back from 8 would be -1 and is refused leaving 8, an
    // unknown method 7 is refused, and 20 past the start is allowed past the end.
    struct {
        int64_t distance;
        DWORD method;
        bool ok;
        int64_t position;
    } moves[] = {
        {4, FILE_BEGIN, true, 4},   {3, FILE_CURRENT, true, 7}, {-2, FILE_END, true, 8},
        {-9, FILE_CURRENT, false, 8}, {0, 7, false, 8},         {20, FILE_BEGIN, true, 20},
    };
    for (const auto &m : moves) {
        LARGE_INTEGER d, at;
        d.QuadPart = m.distance;
        // Preset to -1 so a successful move that fails to report its position does not pass by
        // chance.
        at.QuadPart = -1;
        EXPECT_EQ(m.ok, SetFilePointerEx(h, d, &at, m.method) != FALSE) << m.distance;
        if (m.ok) {
            EXPECT_EQ(m.position, at.QuadPart);
        } else {
            // Method 7 names none of the three starting points, hence ERROR_INVALID_PARAMETER; the
            // only other refusal here is the move before the start.
            EXPECT_EQ(static_cast<DWORD>(m.method == 7 ? ERROR_INVALID_PARAMETER
                                                       : ERROR_NEGATIVE_SEEK),
                      GetLastError());
        }
    }
    CloseHandle(h);
}

TEST_F(WinposixFiles, EntryOperations)
{
    write_file("a", "A");
    write_file("b", "B");
    write_file("ro", "R");
    test_set_readonly(path("ro"), true);
    make_dir("d/inner");
    // Each row makes its call and reads the last error at once, in order.
    struct Case {
        const char *what;
        BOOL ok;
        DWORD got;
        DWORD code;
    };
    // a and b are given with backslashes and ro and d with forward slashes, so both separators
    // reach each call.
    std::string a = win(path("a")), b = win(path("b")), ro = path("ro"), d = path("d");
    // Array initialisers are evaluated in order, so each GetLastError reads the code of the call
    // just before it in the same row.
    const Case cases[] = {
        {"move onto existing", MoveFileExA(a.c_str(), b.c_str(), 0),
         GetLastError(), ERROR_ALREADY_EXISTS},
        {"move onto read-only", MoveFileExA(a.c_str(), ro.c_str(), MOVEFILE_REPLACE_EXISTING),
         GetLastError(), ERROR_ACCESS_DENIED},
        {"move onto directory", MoveFileExA(a.c_str(), d.c_str(), MOVEFILE_REPLACE_EXISTING),
         GetLastError(), ERROR_ACCESS_DENIED},
        {"move missing", MoveFileExA(path("zz").c_str(), path("z2").c_str(), 0),
         GetLastError(), ERROR_FILE_NOT_FOUND},
        {"move into missing dir", MoveFileExA(a.c_str(), path("no/a").c_str(), 0),
         GetLastError(), ERROR_PATH_NOT_FOUND},
        {"move onto itself", MoveFileExA(a.c_str(), a.c_str(), 0), GetLastError(), ERROR_SUCCESS},
        {"delete read-only", DeleteFileA(ro.c_str()), GetLastError(), ERROR_ACCESS_DENIED},
        {"delete directory", DeleteFileA(d.c_str()), GetLastError(), ERROR_ACCESS_DENIED},
        {"delete missing", DeleteFileA(path("zz").c_str()), GetLastError(), ERROR_FILE_NOT_FOUND},
        {"delete in missing dir", DeleteFileA(path("no/zz").c_str()),
         GetLastError(), ERROR_PATH_NOT_FOUND},
        {"delete wildcard", DeleteFileA(path("*").c_str()), GetLastError(), ERROR_INVALID_NAME},
        {"mkdir existing", CreateDirectoryA(d.c_str(), nullptr),
         GetLastError(), ERROR_ALREADY_EXISTS},
        {"mkdir over file", CreateDirectoryA(a.c_str(), nullptr),
         GetLastError(), ERROR_ALREADY_EXISTS},
        {"mkdir missing parent", CreateDirectoryA(path("no/x").c_str(), nullptr),
         GetLastError(), ERROR_PATH_NOT_FOUND},
        {"rmdir not empty", RemoveDirectoryA(d.c_str()), GetLastError(), ERROR_DIR_NOT_EMPTY},
        {"rmdir file", RemoveDirectoryA(a.c_str()), GetLastError(), ERROR_DIRECTORY},
        {"rmdir missing", RemoveDirectoryA(path("zz").c_str()),
         GetLastError(), ERROR_FILE_NOT_FOUND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A row succeeds exactly when its expected code is ERROR_SUCCESS; the code is compared
        // only on failure, because a successful call's last error is not checked.
        EXPECT_EQ(c.code == ERROR_SUCCESS, c.ok != FALSE);
        if (!c.ok) {
            EXPECT_EQ(c.code, c.got);
        }
    }
    // The refused calls and the move of a onto itself leave every entry and its content as it was.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "d", "ro"}), list_dir(""));
    EXPECT_EQ("B", read_file("b"));
    EXPECT_EQ("R", read_file("ro"));

    // With MOVEFILE_REPLACE_EXISTING the same move that was refused at first now replaces b.
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(MoveFileExA(b.c_str(), win(path("d/moved")).c_str(), 0));
    EXPECT_TRUE(DeleteFileA(win(path("d/moved")).c_str()));
    EXPECT_TRUE(RemoveDirectoryA(win(path("d/inner")).c_str()));
    // A trailing separator is accepted when removing a directory, once it is empty.
    EXPECT_TRUE(RemoveDirectoryA((d + "/").c_str()));
    EXPECT_TRUE(CreateDirectoryA(win(path("new")).c_str(), nullptr));
    EXPECT_EQ((std::vector<std::string>{"new", "ro"}), list_dir(""));
}

TEST_F(WinposixFiles, Attributes)
{
    write_file("file.txt", "x");
    write_file("ro.txt", "x");
    test_set_readonly(path("ro.txt"), true);
    write_file(".hidden", "x");
    make_dir("dir");
    make_dir(".hdir");
    // What GetFileAttributesA returns for every failure row below.
    const DWORD bad = INVALID_FILE_ATTRIBUTES;
    struct {
        std::string path;
        DWORD attributes;
        DWORD code;
    } cases[] = {
        {path("file.txt"), FILE_ATTRIBUTE_ARCHIVE, 0},
        {path("ro.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0},
        {path(".hidden"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
        {path("dir"), FILE_ATTRIBUTE_DIRECTORY, 0},
        {win(path("dir/")), FILE_ATTRIBUTE_DIRECTORY, 0},
        {path(".hdir"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, 0},
        {path("dir/."), FILE_ATTRIBUTE_DIRECTORY, 0},
        {path("dir/.."), FILE_ATTRIBUTE_DIRECTORY, 0},
        {path("file.txt/"), bad, ERROR_PATH_NOT_FOUND},
        {path("missing"), bad, ERROR_FILE_NOT_FOUND},
        {path("missing/x"), bad, ERROR_PATH_NOT_FOUND},
        {path("f*.txt"), bad, ERROR_INVALID_NAME},
        {"", bad, ERROR_PATH_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared first: success rows expect the last error still 0, failures their own code.
        SetLastError(0);
        EXPECT_EQ(c.attributes, GetFileAttributesA(c.path.c_str()));
        EXPECT_EQ(c.code, GetLastError());
    }
    EXPECT_TRUE(SetFileAttributesA(path("file.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // Setting READONLY removes every write bit, for owner, group and others.
    EXPECT_EQ(0u, stat_of(path("file.txt")).st_mode & 0222);
    EXPECT_TRUE(SetFileAttributesA(path("ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    // Setting NORMAL gives the owner write permission back.
    EXPECT_NE(0u, stat_of(path("ro.txt")).st_mode & S_IWUSR);
    EXPECT_FALSE(SetFileAttributesA(path("missing").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

}  // namespace

// A new file made from a template whose descriptor cannot be had (no
// descriptor left) fails, and the file it had made is not left behind.
TEST_F(WinposixFiles, FailedCreateFromTemplateLeavesNoFile)
{
    write_file("t.txt", "template\n");
    // The descriptor limit and the exhausted descriptors stay in the child; the parent only reads
    // the exit status and the directory.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HANDLE templ = open("t.txt", GENERIC_READ, OPEN_EXISTING);
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
        int last = -1;
        // dup until it fails fills every free descriptor under the limit of 64; `last` ends as the
        // highest one taken.
        for (int fd; (fd = dup(0)) >= 0;)
            last = fd;
        close(last);  // room for the new file's descriptor, none for the template's
        HANDLE made = CreateFileA(win(path("made.txt")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, templ);
        // Only the refusal with ERROR_TOO_MANY_OPEN_FILES counts; another failure code, or
        // success, gives exit status 1.
        bool failed = made == INVALID_HANDLE_VALUE && GetLastError() == ERROR_TOO_MANY_OPEN_FILES;
        // _exit ends the child without running exit handlers or flushing the stdio buffers it
        // shares with the parent.
        _exit(templ != INVALID_HANDLE_VALUE && failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The parent sees only the template: made.txt was removed after the failed create, or never
    // made.
    EXPECT_EQ(std::vector<std::string>{"t.txt"}, list_dir(""));
}

// A flush started ahead is waited for by the flush or the close that
// follows, and reported by the flush: a fault due there still fails it, and
// a handle that cannot be flushed is still refused.
TEST_F(WinposixFiles, FlushStartedAheadIsWaitedFor)
{
    const struct {
        const char *what;
        DWORD access;
        bool flushed;   // FlushFileBuffers before the close
        DWORD fault;    // injected at the flush, or 0
        DWORD code;     // what the flush reports: 0 for success
    } cases[] = {
        {"flushed", GENERIC_WRITE, true, 0, 0},
        {"closed unflushed", GENERIC_WRITE, false, 0, 0},
        {"fault at the flush", GENERIC_WRITE, true, ERROR_DISK_FULL, ERROR_DISK_FULL},
        {"read only", GENERIC_READ, true, 0, ERROR_ACCESS_DENIED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("f", "");
        HANDLE h = open("f", c.access, OPEN_EXISTING);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD done = 0;
        if (c.access == GENERIC_WRITE) {
            EXPECT_TRUE(WriteFile(h, "data\n", 5, &done, nullptr));
        }
        // The flush is started ahead after the write, so the flush or close below must wait for
        // it.
        winposix_start_flush(h);
        // The fault is set on the first flush call that follows the start.
        if (c.fault != 0)
            winposix_fail_nth(WINPOSIX_CALL_FLUSH, 1, c.fault);
        if (c.flushed) {
            EXPECT_EQ(c.code == 0, FlushFileBuffers(h) == TRUE);
            if (c.code != 0) {
                EXPECT_EQ(c.code, GetLastError());
            }
            // Once waited for, the next flush is made afresh.
            EXPECT_EQ(c.access == GENERIC_WRITE, FlushFileBuffers(h) == TRUE);
        }
        // Cleared before the close, so the injected fault cannot reach the close, which must
        // succeed in every case.
        winposix_fail_reset();
        EXPECT_TRUE(CloseHandle(h));
        // The written bytes reach the file whether the handle was flushed or only closed; the
        // read-only handle wrote none.
        EXPECT_EQ(c.access == GENERIC_WRITE ? "data\n" : "", read_file("f"));
    }
}

// fork copies the C library's account of its flush helpers, not the helpers:
// a child of a process that made flushes ahead still flushes, a file whose
// flush the parent started ahead included, and ends.
TEST_F(WinposixFiles, FlushesAheadInAForkedChild)
{
    write_file("parent", "");
    write_file("shared", "");
    HANDLE parent = open("parent", GENERIC_WRITE, OPEN_EXISTING);
    HANDLE shared = open("shared", GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, parent);
    ASSERT_NE(INVALID_HANDLE_VALUE, shared);
    // Waited for, the flush leaves its helper idle, waiting for more work.
    winposix_start_flush(parent);
    EXPECT_TRUE(FlushFileBuffers(parent));
    // This flush is started ahead and never waited for before the fork, so the child inherits a
    // handle whose flush is still pending.
    winposix_start_flush(shared);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(10);  // a flush left waiting for a helper that is not there ends the child
        // The child waits for and closes its copy of the handle whose flush the parent started.
        bool ok = FlushFileBuffers(shared) && CloseHandle(shared);
        HANDLE own = open("child", GENERIC_WRITE, CREATE_NEW);
        DWORD done = 0;
        ok = ok && own != INVALID_HANDLE_VALUE && WriteFile(own, "data\n", 5, &done, nullptr);
        // A flush started ahead in the child itself, which must complete and let the child exit.
        winposix_start_flush(own);
        ok = ok && FlushFileBuffers(own) && CloseHandle(own);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The parent's own handle is still usable after the child closed its copy: its pending flush
    // completes and it closes.
    EXPECT_TRUE(FlushFileBuffers(shared));
    EXPECT_TRUE(CloseHandle(shared));
    EXPECT_TRUE(CloseHandle(parent));
    EXPECT_EQ("data\n", read_file("child"));
}
