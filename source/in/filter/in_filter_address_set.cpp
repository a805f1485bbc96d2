#include "in/filter/in_filter_address_set.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <pthread.h>

#include "pb/pb_boxed_int.h"

namespace in_imp {

namespace {

// Hazard slots, one line pair each, claimed by a thread on its first check and given back when it
// ends. A thread that finds no free slot takes the fallback lock instead.
constexpr int kSlots = 256;

struct alignas(kFilterLine) Slot {
    std::atomic<const void *> hazard{nullptr};
    std::atomic<bool> claimed{false};
};

// The array's own lines: padding keeps the library's other data off the first and last slot's pairs.
struct alignas(kFilterLine) Slots {
    char before[kFilterLine];
    Slot at[kSlots];
    char after[kFilterLine];
};
Slots slotArea;
Slot *const slots = slotArea.at;
std::mutex fallbackMutex; // held by fallback readers while they read, and by writers to retire

// Slot index + 1 per thread; 0: none claimed yet, -1: none free. A plain int keeps the library's static
// TLS small; the slot is given back through a key destructor at thread exit.
thread_local int threadSlot = 0;
pthread_key_t slotKey;
std::once_flag slotKeyOnce;

void releaseSlot(void *value)
{
    const intptr_t index = reinterpret_cast<intptr_t>(value) - 1;
    if (index >= 0 && index < kSlots) {
        slots[index].hazard.store(nullptr, std::memory_order_release);
        slots[index].claimed.store(false, std::memory_order_release);
    }
}

Slot *mySlot()
{
    int s = threadSlot;
    if (s > 0)
        return &slots[s - 1];
    if (s < 0)
        return nullptr;
    std::call_once(slotKeyOnce, [] { pthread_key_create(&slotKey, releaseSlot); });
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!slots[i].claimed.load(std::memory_order_relaxed) &&
            slots[i].claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            threadSlot = i + 1;
            pthread_setspecific(slotKey, reinterpret_cast<void *>(static_cast<intptr_t>(i + 1)));
            return &slots[i];
        }
    }
    threadSlot = -1;
    return nullptr;
}

uint32_t load32(const uint8_t *b)
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

FilterU128 load128(const uint8_t *b)
{
    FilterU128 v = 0;
    for (int i = 0; i < 16; ++i)
        v = (v << 8) | b[i];
    return v;
}

template <class T>
void addRange(std::vector<std::pair<T, T>> &out, T value, PB_INT bits, int width)
{
    if (bits < 0 || bits >= width) {
        out.emplace_back(value, value);
        return;
    }
    const T host = bits == 0 ? ~T(0) : (T(1) << (width - bits)) - 1;
    out.emplace_back(value & ~host, value | host);
}

template <class T>
void merge(std::vector<std::pair<T, T>> &in, FilterRanges::Lines<T> &low, FilterRanges::Lines<T> &high)
{
    std::sort(in.begin(), in.end());
    for (const auto &[lo, hi] : in) {
        // Overlapping or adjacent: extend the last range (hi + 1 cannot wrap below lo here).
        if (!high.empty() && (lo <= high.back() || lo == high.back() + 1)) {
            if (hi > high.back())
                high.back() = hi;
        } else {
            low.push_back(lo);
            high.push_back(hi);
        }
    }
}

template <class T>
bool inRanges(const T *low, const T *high, size_t count, T value)
{
    // The last range that starts at or below value.
    const T *it = std::upper_bound(low, low + count, value);
    if (it == low)
        return false;
    return value <= high[it - low - 1];
}

bool sameAddress(IN_ADDRESS *a, IN_ADDRESS *b)
{
    return inAddressVersion(a) == inAddressVersion(b) &&
           std::memcmp(inAddressBacking(a), inAddressBacking(b), static_cast<size_t>(inAddressLength(a))) == 0;
}

} // namespace

std::shared_ptr<const FilterRanges> filterRangesBuild(PB_VECTOR *addresses, PB_VECTOR *matchingBits)
{
    auto ranges = std::make_shared<FilterRanges>();
    std::vector<std::pair<uint32_t, uint32_t>> v4;
    std::vector<std::pair<FilterU128, FilterU128>> v6;
    const PB_INT n = addresses ? pbVectorLength(addresses) : 0;
    for (PB_INT i = 0; i < n; ++i) {
        auto *a = inAddressFrom(pbVectorPeekAt(addresses, i));
        const PB_INT bits = pbBoxedIntValue(pbBoxedIntFrom(pbVectorPeekAt(matchingBits, i)));
        if (inAddressIsV4(a))
            addRange<uint32_t>(v4, load32(inAddressBacking(a)), bits, 32);
        else
            addRange<FilterU128>(v6, load128(inAddressBacking(a)), bits, 128);
    }
    merge(v4, ranges->v4Low, ranges->v4High);
    merge(v6, ranges->v6Low, ranges->v6High);
    return ranges;
}

bool filterAddressSetDecide(const FilterAddressSet &set, IN_ADDRESS *address)
{
    const uint8_t *bytes = inAddressBacking(address);
    const bool v4 = inAddressIsV4(address);
    if (set.stackAddressAllowed && set.stackVersion == inAddressVersion(address) &&
        std::memcmp(set.stackBytes, bytes, v4 ? 4 : 16) == 0)
        return true;
    return v4 ? inRanges(set.v4Low, set.v4High, set.v4Count, load32(bytes))
              : inRanges(set.v6Low, set.v6High, set.v6Count, load128(bytes));
}

void FilterAddressSet::bind(std::shared_ptr<const FilterRanges> r)
{
    ranges = std::move(r);
    v4Low = ranges->v4Low.data();
    v4High = ranges->v4High.data();
    v4Count = ranges->v4Low.size();
    v6Low = ranges->v6Low.data();
    v6High = ranges->v6High.data();
    v6Count = ranges->v6Low.size();
}

bool filterLiteralDecide(IN_ADDRESS *stackAddressOrNull, bool stackAddressPermitted, PB_VECTOR *addresses,
                         PB_VECTOR *matchingBits, IN_ADDRESS *address)
{
    if (stackAddressOrNull && stackAddressPermitted && sameAddress(stackAddressOrNull, address))
        return true;
    const PB_INT width = inAddressIsV4(address) ? 32 : 128;
    const PB_INT n = addresses ? pbVectorLength(addresses) : 0;
    for (PB_INT i = 0; i < n; ++i) {
        auto *a = inAddressFrom(pbVectorPeekAt(addresses, i));
        if (inAddressVersion(a) != inAddressVersion(address))
            continue;
        PB_INT bits = pbBoxedIntValue(pbBoxedIntFrom(pbVectorPeekAt(matchingBits, i)));
        if (bits < 0) {
            if (sameAddress(a, address))
                return true;
        } else if (inAddressMatchingBits(a, address) >= std::min(bits, width)) {
            return true;
        }
    }
    return false;
}

FilterAddressSetCell::FilterAddressSetCell()
{
    auto *empty = new FilterAddressSet;
    empty->bind(std::make_shared<FilterRanges>());
    current_.store(empty, std::memory_order_release);
}

FilterAddressSetCell::~FilterAddressSetCell()
{
    // The owner is going, so no reader can still hold its sets.
    delete current_.load(std::memory_order_acquire);
    for (FilterAddressSet *s : retired_)
        delete s;
}

void FilterAddressSetCell::publish(std::unique_ptr<FilterAddressSet> set)
{
    FilterAddressSet *old;
    {
        // Fallback readers hold this lock while they use a set, so none holds the old one afterwards.
        std::lock_guard<std::mutex> lock(fallbackMutex);
        old = current_.exchange(set.release(), std::memory_order_seq_cst);
    }
    retired_.push_back(old);
    reclaim();
}

void FilterAddressSetCell::reclaim()
{
    std::vector<FilterAddressSet *> kept;
    for (FilterAddressSet *s : retired_) {
        bool held = false;
        for (const Slot &slot : slotArea.at)
            if (slot.hazard.load(std::memory_order_seq_cst) == s) {
                held = true;
                break;
            }
        if (held)
            kept.push_back(s);
        else
            delete s;
    }
    retired_.swap(kept);
}

bool FilterAddressSetCell::decide(IN_ADDRESS *address) const
{
    Slot *slot = mySlot();
    if (!slot) {
        std::lock_guard<std::mutex> lock(fallbackMutex);
        return filterAddressSetDecide(*current_.load(std::memory_order_acquire), address);
    }
    FilterAddressSet *set = current_.load(std::memory_order_acquire);
    for (;;) {
        // Announce, then confirm the set is still current: a writer that swapped it out before the
        // announcement is seen here; one that swaps it out after sees the announcement when it reclaims.
        slot->hazard.store(set, std::memory_order_seq_cst);
        FilterAddressSet *again = current_.load(std::memory_order_seq_cst);
        if (again == set)
            break;
        set = again;
    }
    const bool allowed = filterAddressSetDecide(*set, address);
    slot->hazard.store(nullptr, std::memory_order_release);
    return allowed;
}

} // namespace in_imp
