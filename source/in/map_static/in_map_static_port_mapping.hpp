// The value logic that TCP and UDP port mappings share: a port range of the transport and an offset
// (0, or an absolute value 1..65535). Each transport's source file derives its struct from
// PortMapping, names its sort and forwards its public functions to PortMappingOps.
#ifndef IN_MAP_STATIC_PORT_MAPPING_HPP
#define IN_MAP_STATIC_PORT_MAPPING_HPP

#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

namespace in_map_static {

// Saturating |offset|: the most negative integer is not a port either.
inline bool offsetOk(PB_INT offset)
{
    if (offset == 0)
        return true;
    const PB_INT magnitude = offset == PB_INT_MIN ? PB_INT_MAX : (offset < 0 ? -offset : offset);
    return magnitude >= 1 && magnitude <= 65535;
}

// A local port p published as ((p - 1 + o) mod 65535) + 1, o taken modulo the 65535-port cycle.
inline PB_INT mapPort(PB_INT port, PB_INT offset)
{
    const PB_INT o = offset < 0 ? offset + 65535 : offset;
    return (port - 1 + o) % 65535 + 1;
}

template <class Range>
struct PortMapping {
    PB___OBJ_HEADER header;
    Range *range; // never null
    PB_INT offset;
};

// Range operations of one transport, handed in so that this file knows neither.
template <class Range>
struct RangeFuncs {
    PB_STORE *(*store)(Range *);
    Range *(*tryRestore)(PB_STORE *);
};

template <class T, class Range, const PB_SORT &sort, const RangeFuncs<Range> &funcs>
struct PortMappingOps {
    static void free(PB_OBJ *o) { pbObjClear(&reinterpret_cast<T *>(o)->range); }

    static PB_INT compare(PB_OBJ *oa, PB_OBJ *ob)
    {
        auto *a = reinterpret_cast<T *>(oa);
        auto *b = reinterpret_cast<T *>(ob);
        if (PB_INT c = pbObjCompare(a->range, b->range))
            return c;
        return a->offset < b->offset ? -1 : (a->offset > b->offset ? 1 : 0);
    }

    static PB_STRING *toString(PB_OBJ *o)
    {
        auto *m = reinterpret_cast<T *>(o);
        return pbStringCreateFormatCstr("%o, offset=%i", -1, m->range, m->offset);
    }

    static T *create(Range *range)
    {
        PB_ASSERT(range);
        auto *m = static_cast<T *>(pb___ObjCreate(sizeof(T), &sort));
        pbObjSet(&m->range, range);
        return m;
    }

    static T *createFrom(T *source)
    {
        PB_ASSERT(source);
        T *m = create(source->range);
        m->offset = source->offset;
        return m;
    }

    static T *writable(T **m)
    {
        PB_ASSERT(m && *m);
        if (pbObjShared(*m)) {
            T *copy = createFrom(*m);
            pbObjRelease(*m);
            *m = copy;
        }
        return *m;
    }

    static Range *range(T *m)
    {
        PB_ASSERT(m);
        pbObjRetain(m->range);
        return m->range;
    }

    static void setRange(T **m, Range *range)
    {
        PB_ASSERT(range);
        pbObjSet(&writable(m)->range, range);
    }

    static PB_INT offset(T *m)
    {
        PB_ASSERT(m);
        return m->offset;
    }

    static void setOffset(T **m, PB_INT offset)
    {
        PB_ASSERT(offsetOk(offset));
        writable(m)->offset = offset;
    }

    static PB_STORE *store(T *m)
    {
        PB_ASSERT(m);
        PB_STORE *s = pbStoreCreate();
        pb::Ref<PB_STORE> range(funcs.store(m->range));
        pbStoreSetStoreCstr(&s, "portRange", -1, range.get());
        pbStoreSetValueIntCstr(&s, "offset", -1, m->offset);
        return s;
    }

    static T *tryRestore(PB_STORE *s)
    {
        PB_ASSERT(s);
        pb::Ref<PB_STORE> stored(pbStoreStoreCstr(s, "portRange", -1));
        if (!stored)
            return nullptr;
        pb::Ref<Range> range(funcs.tryRestore(stored.get()));
        if (!range)
            return nullptr;
        T *m = create(range.get());
        PB_INT offset = 0;
        if (pbStoreValueIntCstr(s, &offset, "offset", -1) && offsetOk(offset))
            m->offset = offset;
        return m;
    }
};

} // namespace in_map_static

#endif
