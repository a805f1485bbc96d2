// A set of object pointers in no particular order, for the watcher lists of signals and alerts: a
// plain vector while small (a linear search over a few pointers beats any hashing), with an
// open-addressing index from pointer to position once it grows. Add and remove are O(1); a removal
// moves the last pointer into the freed place. Not synchronised: the owner holds its lock.
#ifndef PB_PTR_SET_HPP
#define PB_PTR_SET_HPP

#include <cstdint>
#include <cstddef>
#include <vector>

#include "pb/pb_base.h"

namespace pb::imp {

template <class T>
class PtrSet {
public:
    const std::vector<T *> &items() const { return items_; }
    bool empty() const { return items_.empty(); }

    // False when p is in the set already.
    bool add(T *p)
    {
        if (find(p) >= 0)
            return false;
        PB_ASSERT(items_.size() < 0xFFFFFFFEu);
        items_.push_back(p);
        if (!table_.empty() && 2 * items_.size() <= table_.size())
            put(items_.size() - 1);
        else if (items_.size() > kLinear)
            rebuild();
        return true;
    }

    // False when p was not in the set.
    bool remove(T *p)
    {
        if (table_.empty()) {
            for (size_t i = 0; i < items_.size(); ++i)
                if (items_[i] == p) {
                    items_[i] = items_.back();
                    items_.pop_back();
                    return true;
                }
            return false;
        }
        size_t cell = cellOf(p);
        if (cell == kNone)
            return false;
        size_t at = table_[cell] - 1;
        erase(cell);
        size_t last = items_.size() - 1;
        if (at != last) {
            // The last pointer takes the freed position; its cell follows it.
            table_[cellOf(items_[last])] = static_cast<uint32_t>(at + 1);
            items_[at] = items_[last];
        }
        items_.pop_back();
        return true;
    }

    // Hands over every pointer and leaves the set empty.
    std::vector<T *> take()
    {
        std::vector<T *> out;
        out.swap(items_);
        table_.clear();
        table_.shrink_to_fit();
        return out;
    }

private:
    static constexpr size_t kLinear = 16;
    static constexpr size_t kNone = ~static_cast<size_t>(0);

    static size_t hash(const T *p)
    {
        uint64_t h = reinterpret_cast<uintptr_t>(p);
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 32;
        return static_cast<size_t>(h);
    }

    // Position of p in items_, or -1.
    std::ptrdiff_t find(const T *p) const
    {
        if (table_.empty()) {
            for (size_t i = 0; i < items_.size(); ++i)
                if (items_[i] == p)
                    return static_cast<std::ptrdiff_t>(i);
            return -1;
        }
        size_t cell = cellOf(p);
        return cell == kNone ? -1 : static_cast<std::ptrdiff_t>(table_[cell] - 1);
    }

    size_t cellOf(const T *p) const
    {
        const size_t mask = table_.size() - 1;
        for (size_t c = hash(p) & mask; table_[c]; c = (c + 1) & mask)
            if (items_[table_[c] - 1] == p)
                return c;
        return kNone;
    }

    void put(size_t at)
    {
        const size_t mask = table_.size() - 1;
        size_t c = hash(items_[at]) & mask;
        while (table_[c])
            c = (c + 1) & mask;
        table_[c] = static_cast<uint32_t>(at + 1);
    }

    // Frees a cell; later cells of its probe run move back so that every pointer stays reachable.
    void erase(size_t cell)
    {
        const size_t mask = table_.size() - 1;
        size_t hole = cell;
        for (size_t next = (hole + 1) & mask; table_[next]; next = (next + 1) & mask) {
            size_t home = hash(items_[table_[next] - 1]) & mask;
            bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (!stays) {
                table_[hole] = table_[next];
                hole = next;
            }
        }
        table_[hole] = 0;
    }

    void rebuild()
    {
        size_t size = 64;
        while (size < 2 * items_.size())
            size *= 2;
        table_.assign(size, 0);
        for (size_t i = 0; i < items_.size(); ++i)
            put(i);
    }

    std::vector<T *> items_;
    std::vector<uint32_t> table_;  // position + 1, 0 free; a power of two, or empty while small
};

} // namespace pb::imp

#endif
