// The filter's address set as the checks see it: per family, the allowed addresses turned into sorted,
// merged, inclusive ranges, plus the stack address rule. A set is immutable once built and is
// published through an atomic pointer; readers protect the set they read with a per-thread hazard
// slot instead of a lock or a shared count. Everything a check reads or writes (the published pointer,
// the set, its range arrays, the slots) sits on lines of its own, so that checks from many threads
// touch no line another thread or the filter's process writes.
#ifndef IN_FILTER_ADDRESS_SET_HPP
#define IN_FILTER_ADDRESS_SET_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "in/base/in_address.h"
#include "pb/pb_vector.h"

namespace in_imp {

using FilterU128 = unsigned __int128;

// The unit of sharing kept apart: two 64-byte lines, as the adjacent-line prefetchers pull them in pairs.
constexpr size_t kFilterLine = 128;

// Whole, aligned lines per allocation, so no other heap block lands on the first or last line of an array.
template <class T>
struct FilterLineAllocator {
    using value_type = T;
    FilterLineAllocator() = default;
    template <class U>
    FilterLineAllocator(const FilterLineAllocator<U> &) noexcept
    {
    }
    static size_t bytes(size_t n) { return (n * sizeof(T) + kFilterLine - 1) / kFilterLine * kFilterLine; }
    T *allocate(size_t n) { return static_cast<T *>(::operator new(bytes(n), std::align_val_t(kFilterLine))); }
    void deallocate(T *p, size_t) noexcept { ::operator delete(p, std::align_val_t(kFilterLine)); }
    template <class U>
    bool operator==(const FilterLineAllocator<U> &) const noexcept
    {
        return true;
    }
};

struct FilterRanges {
    template <class T>
    using Lines = std::vector<T, FilterLineAllocator<T>>;
    Lines<uint32_t> v4Low, v4High; // parallel, ascending, disjoint and not adjacent
    Lines<FilterU128> v6Low, v6High;
};

// From the set in force: addresses (IN_ADDRESS) and their matching bits (boxed integers, -1 exact).
// Bits above the address width count as the width.
std::shared_ptr<const FilterRanges> filterRangesBuild(PB_VECTOR *addresses, PB_VECTOR *matchingBits);

// One published set. The writer keeps the ranges alive through the shared pointer; checks read only
// the plain views below, so the ranges' reference count and vector headers are never on their path.
struct alignas(kFilterLine) FilterAddressSet {
    std::shared_ptr<const FilterRanges> ranges; // never null once bound
    const uint32_t *v4Low = nullptr, *v4High = nullptr;
    const FilterU128 *v6Low = nullptr, *v6High = nullptr;
    size_t v4Count = 0, v6Count = 0;
    bool stackAddressAllowed = false; // the stack has an address and the options permit it
    PB_INT stackVersion = -1;
    uint8_t stackBytes[16] = {};

    void bind(std::shared_ptr<const FilterRanges> r);
};

bool filterAddressSetDecide(const FilterAddressSet &set, IN_ADDRESS *address);

// The literal decision over the vectors, with the readings the fast set follows: an address equal to
// a permitted stack address is allowed, any other goes on to the walk; bits are clamped to the width.
bool filterLiteralDecide(IN_ADDRESS *stackAddressOrNull, bool stackAddressPermitted, PB_VECTOR *addresses,
                         PB_VECTOR *matchingBits, IN_ADDRESS *address);

// One published set. publish and the destructor belong to one writer at a time (the filter's process,
// or the owner at free); read may run on any thread at any time in between.
class FilterAddressSetCell {
public:
    FilterAddressSetCell();
    ~FilterAddressSetCell();
    FilterAddressSetCell(const FilterAddressSetCell &) = delete;
    FilterAddressSetCell &operator=(const FilterAddressSetCell &) = delete;

    void publish(std::unique_ptr<FilterAddressSet> set);
    // A copy of the current set's fields (for the writer, which alone replaces it).
    const FilterAddressSet &current() const { return *current_.load(std::memory_order_acquire); }
    bool decide(IN_ADDRESS *address) const;

private:
    void reclaim();
    // Padding rather than alignment: the cell lives inside objects of any alignment, and the pointer
    // every check reads must share no line with what the owner or the writer changes.
    [[maybe_unused]] char apart_[kFilterLine];
    std::atomic<FilterAddressSet *> current_;
    [[maybe_unused]] char apart2_[kFilterLine];
    std::vector<FilterAddressSet *> retired_;
};

} // namespace in_imp

#endif
