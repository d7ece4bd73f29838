#pragma once
// Allocation of the song's large blocks. Every block that the song model sizes from outside
// input goes through here, so that exhausted memory becomes a result instead of an exception,
// and so that tests can make an allocation fail on purpose.

#include <cstddef>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace cx {

// A hook that may veto an allocation of `bytes`; tests install one, the program never does.
using AllocationGate = std::function<bool(std::size_t bytes)>;
void SetAllocationGate(AllocationGate gate);
bool AllocationAllowed(std::size_t bytes);

// Tests make every unlock of a NoteArray move the array to a new block, as an edit that grows
// the track may do at any later time, so that a pointer kept past its unlock is caught.
void SetMoveNotesOnUnlock(bool on);
bool MoveNotesOnUnlock();

// Resizes `v` to exactly `n` elements (new ones value-initialised); false when memory ran out,
// in which case `v` is unchanged.
template <class T>
bool TryResize(std::vector<T>& v, std::size_t n) {
    if (n > v.size() && !AllocationAllowed((n - v.size()) * sizeof(T))) return false;
    try {
        v.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Like TryResize, and then gives back what the vector holds beyond `n`.
template <class T>
bool TryResizeExact(std::vector<T>& v, std::size_t n) {
    if (!TryResize(v, n)) return false;
    if (v.capacity() > n) {
        try {
            v.shrink_to_fit();
        } catch (const std::bad_alloc&) {
        }
    }
    return true;
}

}  // namespace cx
