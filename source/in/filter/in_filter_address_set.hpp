// The filter's address set as the checks see it: per family, the allowed addresses turned into sorted,
// merged, inclusive ranges, plus the stack address rule. A set is immutable once built and is
// published through an atomic pointer; readers protect the set they read with a per-thread hazard
// slot instead of a lock or a shared count, so checks from many threads touch no common cache line.
#ifndef IN_FILTER_ADDRESS_SET_HPP
#define IN_FILTER_ADDRESS_SET_HPP

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "in/base/in_address.h"
#include "pb/pb_vector.h"

namespace in_imp {

using FilterU128 = unsigned __int128;

struct FilterRanges {
    std::vector<uint32_t> v4Low, v4High; // parallel, ascending, disjoint and not adjacent
    std::vector<FilterU128> v6Low, v6High;
};

// From the set in force: addresses (IN_ADDRESS) and their matching bits (boxed integers, -1 exact).
// Bits above the address width count as the width.
std::shared_ptr<const FilterRanges> filterRangesBuild(PB_VECTOR *addresses, PB_VECTOR *matchingBits);

struct FilterAddressSet {
    std::shared_ptr<const FilterRanges> ranges; // never null
    bool stackAddressAllowed = false;           // the stack has an address and the options permit it
    PB_INT stackVersion = -1;
    uint8_t stackBytes[16] = {};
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
    std::atomic<FilterAddressSet *> current_;
    std::vector<FilterAddressSet *> retired_;
};

} // namespace in_imp

#endif
