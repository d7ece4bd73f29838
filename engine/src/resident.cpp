/*
 * Pins memory in RAM so that the timer tick does not wait on page faults: the engine's own
 * writable segments once, lent buffers range by range.
 */
#include "engine/src/resident.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace tb {

namespace {

int LockWritableSegments(dl_phdr_info* info, size_t, void* self) {
    Dl_info own{};
    // Returning 0 moves the walk on to the next module; 1 ends it.
    if (!dladdr(self, &own) || reinterpret_cast<uintptr_t>(own.dli_fbase) != info->dlpi_addr) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W)) continue;
        // p_memsz also covers the zero-filled .bss, which p_filesz leaves out.
        mlock(reinterpret_cast<void*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz);
    }
    return 1;
}

}  // namespace

void LockEngineMemory() noexcept {
    static int anchor = 0;
    dl_iterate_phdr(LockWritableSegments, &anchor);
    // Touch a good piece of this thread's stack now, so the tick never faults it in.
    volatile char stack[64 * 1024];
    std::memset(const_cast<char*>(stack), 0, sizeof stack);
}

void LockRange(const void* data, size_t size) noexcept {
    // A refused lock is ignored; the memory stays usable but pageable.
    if (data && size) mlock(data, size);
}

void UnlockRange(const void* data, size_t size) noexcept {
    // Locks do not nest: one munlock undoes every earlier mlock of a page.
    if (data && size) munlock(data, size);
}

}  // namespace tb
