#include "pb/pb_module.h"
#include "pb/pb_process_domain.h"
#include "pb/pb_process_imp.hpp"
#include "pb/pb_ref.hpp"

#include <system_error>

using pb::imp::DomainCore;

struct PB_PROCESS_DOMAIN {
    PB___OBJ_HEADER header;
    std::shared_ptr<DomainCore> core;
    std::vector<std::thread> threads;
    PB_PROCESS_DOMAIN_OPTIONS *options = nullptr; // retained
    std::string name;
};

namespace {

void stopThreads(PB_PROCESS_DOMAIN *d)
{
    pb::imp::stopWorkers(*d->core);
    for (auto &t : d->threads) {
        // The last reference may go on one of the domain's own workers; that one ends by itself.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
    d->threads.clear();
}

void domainFree(PB_OBJ *obj)
{
    auto *d = reinterpret_cast<PB_PROCESS_DOMAIN *>(obj);
    stopThreads(d);
    pbObjRelease(d->options);
    d->~PB_PROCESS_DOMAIN();
}

} // namespace

PB_EXPORT extern const PB_SORT pb___sort_PB_PROCESS_DOMAIN = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_PROCESS_DOMAIN", domainFree, nullptr, nullptr, {}};
PB_TYPE_DEFINE(pbProcessDomain, PB_PROCESS_DOMAIN, pb___sort_PB_PROCESS_DOMAIN)

PB_PROCESS_DOMAIN *pbProcessDomainTryCreate(const char *name, PB_PROCESS_DOMAIN_OPTIONS *options)
{
    PB_ASSERT(name);
    PB_ASSERT(options);
    PB_PROCESS_DOMAIN *d = pb::create<PB_PROCESS_DOMAIN>(&pb___sort_PB_PROCESS_DOMAIN);
    d->name = name;
    pbObjRetain(options);
    d->options = options;
    const PB_INT count = pbProcessDomainOptionsThreadCount(options);
    d->core = std::make_shared<DomainCore>(count);
    d->core->name = name;
    d->core->priority = pbProcessDomainOptionsThreadPriority(options);
    try {
        for (PB_INT i = 0; i < count; ++i)
            d->threads.emplace_back(pb::imp::workerLoop, d->core, i);
    } catch (const std::system_error &) {
        pbObjRelease(d); // stops and joins the threads already started
        return nullptr;
    }
    return d;
}

PB_PROCESS_DOMAIN *pbProcessDomainDefault(void)
{
    // Made on first use and kept for the life of the program.
    static PB_PROCESS_DOMAIN *const domain = [] {
        PB_PROCESS_DOMAIN_OPTIONS *o = pbProcessDomainOptionsCreate();
        const unsigned cpus = std::thread::hardware_concurrency();
        pbProcessDomainOptionsSetThreadCount(&o, cpus < 2 ? 2 : (cpus > 64 ? 64 : (PB_INT)cpus));
        PB_PROCESS_DOMAIN *d = pbProcessDomainTryCreate("PB_DEFAULT", o);
        pbObjRelease(o);
        if (!d)
            PB_ABORT("the default process domain cannot start its threads");
        return d;
    }();
    pbObjRetain(domain);
    return domain;
}

PB_PROCESS_DOMAIN_OPTIONS *pbProcessDomainOptions(PB_PROCESS_DOMAIN *d)
{
    PB_ASSERT(d);
    pbObjRetain(d->options);
    return d->options;
}

const char *pbProcessDomainName(PB_PROCESS_DOMAIN *d)
{
    PB_ASSERT(d);
    return d->name.c_str();
}

PB_INT pb___ProcessDomainParkedWorkers(PB_PROCESS_DOMAIN *d)
{
    PB_ASSERT(d);
    return (PB_INT)d->core->idleCount.load();
}

std::shared_ptr<DomainCore> pb::imp::domainCore(PB_PROCESS_DOMAIN *d)
{
    PB_ASSERT(d);
    return d->core;
}
