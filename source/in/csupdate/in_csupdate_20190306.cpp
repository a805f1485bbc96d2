#include "in/csupdate/in_csupdate_20190306.h"

#include "in/csupdate/in_csupdate_frame.hpp"
#include "in/filter/in_filter.h"

namespace {

CS_UPDATE_BACKEND *backend = static_cast<CS_UPDATE_BACKEND *>(PB___INVALID_PTR);
// What an entry without flags used to mean; made once (the filter's own flag set is not built yet
// when the migrations register).
PB_STRING *impliedFlags = static_cast<PB_STRING *>(PB___INVALID_PTR);

} // namespace

void in___Csupdate20190306Func(CS_UPDATE **update)
{
    PB_ASSERT(update && *update);
    if (!in_csupdate::applies(*update, 10))
        return;
    pb::Ref<CS_UPDATE_OBJECTS> filters(csUpdateObjectsBySort(*update, inFilterSort()));
    in_csupdate::rewriteEach(update, filters.get(), [](PB_STORE **config) {
        pb::Ref<PB_STORE> entries(pbStoreStoreCstr(*config, "entries", -1));
        if (!entries)
            return;
        const PB_INT n = pbStoreLength(entries.get());
        for (PB_INT i = 0; i < n; ++i) {
            pb::Ref<PB_STORE> entry(pbStoreStoreAt(entries.get(), i));
            if (!entry)
                continue;
            pb::Ref<PB_STRING> flags(pbStoreValueCstr(entry.get(), "flags", -1));
            if (flags)
                continue;
            pbStoreSetValueCstr(&entry, "flags", -1, impliedFlags);
            pb::Ref<PB_STRING> key(pbStoreKeyAt(entries.get(), i));
            pbStoreSetStore(&entries, key.get(), entry.get());
        }
        pbStoreSetStoreCstr(config, "entries", -1, entries.get());
    });
    in_csupdate::setTargetVersion(update, 11);
}

void in___Csupdate20190306Startup(void)
{
    impliedFlags = pbStringCreateFromCstr("IN_FILTER_ENTRY_FLAG_ADDRESS|IN_FILTER_ENTRY_FLAG_DNS_QUERY_ADDRESSES", -1);
    backend = csUpdateBackendCreateCstr("2019-03-06", -1, in___Csupdate20190306Func, nullptr);
}

void in___Csupdate20190306Shutdown(void)
{
    in_csupdate::release(&backend);
    pbObjRelease(impliedFlags);
    impliedFlags = static_cast<PB_STRING *>(PB___INVALID_PTR);
}
