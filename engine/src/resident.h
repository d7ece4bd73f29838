#pragma once
// Keeping what the tick touches in memory: page faults on the tick thread would cost as much as
// a lock. Every call is quiet when the system does not allow locking.

#include <cstddef>

namespace tb {

// Locks the library's own static data (every fixed table the tick uses lives there).
void LockEngineMemory() noexcept;
// Locks and unlocks a client block or an engine buffer while the tick may read it.
void LockRange(const void* data, size_t size) noexcept;
void UnlockRange(const void* data, size_t size) noexcept;

}  // namespace tb
