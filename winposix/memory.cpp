// VirtualAlloc and VirtualFree over mmap: a reservation is address space
// that cannot be used until it is committed; committed pages come as they
// are first touched.
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "internal.h"

// Guards `regions`; reserve, inside_reservation and VirtualFree each take it around their use of
// the map.
static std::mutex regions_lock;
// Keyed by start address, so upper_bound can find the reservation that begins at or before a given
// address.
static std::map<uintptr_t, size_t> regions;  // reservation start -> length

static size_t page_size(void) { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

static size_t round_up(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// Address space with nothing usable yet.
static void *reserve(size_t length)
{
    // PROT_NONE makes any touch before commit fault; MAP_NORESERVE sets no swap aside for the
    // whole length.
    void *start = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    std::lock_guard<std::mutex> guard(regions_lock);
    regions[reinterpret_cast<uintptr_t>(start)] = length;
    return start;
}

static bool inside_reservation(uintptr_t start, size_t length)
{
    std::lock_guard<std::mutex> guard(regions_lock);
    // upper_bound gives the first reservation starting above `start`; stepping back gives the last
    // one starting at or below it. Example: a reservation at 0x10000 of 0x4000 and start 0x11000
    // with length 0x1000 gives 0x12000 <= 0x14000, inside.
    auto it = regions.upper_bound(start);
    if (it == regions.begin())
        return false;
    --it;
    return start >= it->first && start + length <= it->first + it->second;
}

static bool commit(void *address, size_t length)
{
    return mprotect(address, length, PROT_READ | PROT_WRITE) == 0;
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect)
{
    if (size == 0 || (type & (MEM_COMMIT | MEM_RESERVE)) == 0 ||
        (protect != PAGE_READWRITE && protect != PAGE_NOACCESS)) {
        winposix_fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Example: with 4096-byte pages, a size of 5000 reserves 8192.
    size_t length = round_up(size, page_size());
    if (type & MEM_RESERVE) {
        // Reserving at a chosen address is refused.
        if (address != nullptr) {
            winposix_fail(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // An injected fault returns with its last error already set.
        if (winposix_fault_due(WINPOSIX_CALL_RESERVE))
            return nullptr;
        address = reserve(length);
        if (address == nullptr) {
            winposix_fail(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    // A commit asked with PAGE_NOACCESS checks and changes nothing and just returns the address.
    if ((type & MEM_COMMIT) && protect == PAGE_READWRITE) {
        // Start rounds down and the end rounds up to whole pages: address 0x10100, size 0x100,
        // page 0x1000 gives start 0x10000 and span 0x1000.
        uintptr_t start = reinterpret_cast<uintptr_t>(address) / page_size() * page_size();
        size_t span = round_up(reinterpret_cast<uintptr_t>(address) + size, page_size()) - start;
        if (!inside_reservation(start, span)) {
            winposix_fail(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        if (!commit(reinterpret_cast<void *>(start), span)) {
            winposix_fail(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    return address;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type)
{
    // Only a whole reservation is released, never part of one.
    if (type != MEM_RELEASE || size != 0)
        return winposix_fail(ERROR_INVALID_PARAMETER);
    size_t length;
    {
        std::lock_guard<std::mutex> guard(regions_lock);
        // Only the exact start of a reservation is found; an address inside one fails with 487.
        auto it = regions.find(reinterpret_cast<uintptr_t>(address));
        if (it == regions.end())
            return winposix_fail(ERROR_INVALID_ADDRESS);
        length = it->second;
        regions.erase(it);
    }
    // Runs after the lock is dropped; the entry is already erased, so a second free of the same
    // address fails.
    munmap(address, length);
    return TRUE;
}
