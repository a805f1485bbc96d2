// A module enumeration that exists between its startup and shutdown steps; PB___INVALID_PTR outside.
#ifndef IN_ENUM_TABLE_HPP
#define IN_ENUM_TABLE_HPP

#include <initializer_list>
#include <utility>

#include "pb/pb_enum.h"

namespace in_imp {

class EnumTable {
public:
    void startup(std::initializer_list<std::pair<const char *, PB_INT>> enumerants)
    {
        e_ = pbEnumCreate();
        for (const auto &[name, value] : enumerants)
            pbEnumSetEnumerantCstr(e_, name, -1, value);
    }
    void shutdown()
    {
        pbEnumRelease(e_);
        e_ = static_cast<PB_ENUM *>(PB___INVALID_PTR);
    }
    // The value named by text, or -1.
    PB_INT parse(PB_STRING *text) const
    {
        PB_ASSERT(text);
        return pbEnumParse(e_, text);
    }
    PB_STRING *generate(PB_INT value) const { return pbEnumGenerate(e_, value); }

private:
    PB_ENUM *e_ = static_cast<PB_ENUM *>(PB___INVALID_PTR);
};

} // namespace in_imp

#endif
