#include "pb/pb_module.h"
#include "pb/pb_process.h"
#include "pb/pb_process_imp.hpp"
#include "pb/pb_ref.hpp"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <unistd.h>

using pb::imp::DomainCore;
using pb::imp::RunState;

struct PB_PROCESS {
    PB___OBJ_HEADER header;
    PB_PROCESS_DOMAIN *domain = nullptr; // retained
    std::shared_ptr<DomainCore> core;
    PB_PROCESS_FUNC function = nullptr;
    PB_OBJ *object = nullptr; // retained until halted and idle; guarded by core->mutex
    char name[128] = {};
    // Guarded by core->mutex.
    RunState state = RunState::Idle;
    bool rerun = false;
    bool halted = false;
};

static void processFree(PB_OBJ *obj)
{
    auto *p = reinterpret_cast<PB_PROCESS *>(obj);
    pbObjRelease(p->object);
    p->object = nullptr;
    PB_PROCESS_DOMAIN *domain = p->domain;
    p->~PB_PROCESS();
    pbObjRelease(domain);
}

PB_EXPORT extern const PB_SORT pb___sort_PB_PROCESS = {
    PB___STATIC_HEADER(PB___OBJ_KIND_SORT), &pb___module, "PB_PROCESS", processFree, nullptr, nullptr, {}};
PB_TYPE_DEFINE(pbProcess, PB_PROCESS, pb___sort_PB_PROCESS)

namespace {

thread_local PB_PROCESS *currentProcess = nullptr;

struct sigaction previousAbortAction;
std::once_flag abortHandlerOnce;

// Names the process whose function was running when the program aborted, then lets the earlier
// handler (or the default action) end the program. Only async-signal-safe calls here.
void abortHandler(int sig)
{
    PB_PROCESS *p = currentProcess;
    if (p) {
        static const char head[] = "abort in process \"";
        static const char tail[] = "\"\n";
        ssize_t r = write(STDERR_FILENO, head, sizeof head - 1);
        r = write(STDERR_FILENO, p->name, strnlen(p->name, sizeof p->name));
        r = write(STDERR_FILENO, tail, sizeof tail - 1);
        (void)r;
    }
    sigaction(SIGABRT, &previousAbortAction, nullptr);
    raise(sig);
}

void installAbortHandler()
{
    std::call_once(abortHandlerOnce, [] {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = abortHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(SIGABRT, &sa, &previousAbortAction);
    });
}

PB_PROCESS *createProcess(PB_PROCESS_DOMAIN *domain, PB_INT flags, PB_PROCESS_FUNC function, PB_OBJ *object,
                          const char *name)
{
    PB_ASSERT(domain);
    PB_ASSERT(flags == 0);
    PB_ASSERT(function);
    installAbortHandler();
    PB_PROCESS *p = pb::create<PB_PROCESS>(&pb___sort_PB_PROCESS);
    pbObjRetain(domain);
    p->domain = domain;
    p->core = pb::imp::domainCore(domain);
    p->function = function;
    pbObjRetain(object);
    p->object = object;
    if (name)
        std::strncpy(p->name, name, sizeof p->name - 1);
    return p;
}

} // namespace

PB_PROCESS *pb___ProcessCreate(PB_INT flags, PB_PROCESS_FUNC function, PB_OBJ *object, const char *name)
{
    pb::Ref<PB_PROCESS_DOMAIN> domain(pbProcessDomainDefault());
    return createProcess(domain.get(), flags, function, object, name);
}

PB_PROCESS *pb___ProcessCreateWithDomain(PB_PROCESS_DOMAIN *domain, PB_INT flags, PB_PROCESS_FUNC function,
                                         PB_OBJ *object, const char *name)
{
    return createProcess(domain, flags, function, object, name);
}

void pbProcessSchedule(PB_PROCESS *p)
{
    PB_ASSERT(p);
    DomainCore &core = *p->core;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        if (p->halted)
            return;
        switch (p->state) {
        case RunState::Queued:
            return;
        case RunState::Running:
            p->rerun = true;
            return;
        case RunState::Idle:
            p->state = RunState::Queued;
            pbObjRetain(p);
            core.queue.push_back(p);
            break;
        }
    }
    core.work.notify_one();
}

void pb___ProcessScheduleBatch(PB_PROCESS *const *processes, PB_INT count)
{
    PB_ASSERT(count >= 0);
    PB_ASSERT(processes || count == 0);
    for (PB_INT i = 0; i < count; ++i)
        if (processes[i])
            pbProcessSchedule(processes[i]);
}

void pbProcessHalt(PB_PROCESS *p)
{
    PB_ASSERT(p);
    DomainCore &core = *p->core;
    PB_OBJ *release = nullptr;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        if (p->halted)
            return;
        p->halted = true;
        p->rerun = false;
        // A queued entry stays in the queue; the worker that takes it drops it unrun.
        if (p->state != RunState::Running) {
            release = p->object;
            p->object = nullptr;
        }
    }
    core.ended.notify_all();
    pbObjRelease(release);
}

PB_BOOL pbProcessHalted(PB_PROCESS *p)
{
    PB_ASSERT(p);
    std::lock_guard<std::mutex> lock(p->core->mutex);
    return p->halted;
}

void pb___ProcessEndWait(PB_PROCESS *p)
{
    PB_ASSERT(p);
    PB_ASSERT_MSG(currentProcess != p, "a process waits for its own end");
    DomainCore &core = *p->core;
    std::unique_lock<std::mutex> lock(core.mutex);
    core.ended.wait(lock, [p] { return p->halted && p->state != RunState::Running; });
}

PB_PROCESS *pbProcessCurrent(void) { return currentProcess; }

const char *pbProcessName(PB_PROCESS *p)
{
    PB_ASSERT(p);
    return p->name;
}

void pb::imp::workerLoop(std::shared_ptr<DomainCore> corePtr, PB_INT index)
{
    DomainCore &core = *corePtr;
    {
        char threadName[16];
        std::snprintf(threadName, sizeof threadName, "%.10s/%d", core.name.c_str(), (int)index);
        pthread_setname_np(pthread_self(), threadName);
        // Niceness is per thread on Linux. Raising priority may be refused; then the thread stays normal.
        const int nice = (int)(PB_THREAD_PRIORITY_NORMAL - core.priority) * 5;
        if (nice != 0)
            setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), nice);
    }
    std::unique_lock<std::mutex> lock(core.mutex);
    for (;;) {
        core.work.wait(lock, [&core] { return core.stopping || !core.queue.empty(); });
        if (core.queue.empty())
            return; // stopping
        PB_PROCESS *p = core.queue.front();
        core.queue.pop_front();
        if (p->halted) {
            p->state = RunState::Idle;
            lock.unlock();
            pbObjRelease(p);
            lock.lock();
            continue;
        }
        p->state = RunState::Running;
        p->rerun = false;
        PB_OBJ *object = p->object;
        lock.unlock();

        currentProcess = p;
        p->function(object);
        currentProcess = nullptr;

        lock.lock();
        PB_OBJ *release = nullptr;
        bool requeued = false;
        if (p->halted) {
            p->state = RunState::Idle;
            release = p->object;
            p->object = nullptr;
        } else if (p->rerun) {
            // Scheduled while it ran: once more, behind what is already waiting.
            p->rerun = false;
            p->state = RunState::Queued;
            core.queue.push_back(p);
            requeued = true;
        } else {
            p->state = RunState::Idle;
        }
        const bool halted = p->halted;
        if (!requeued || release) {
            lock.unlock();
            if (halted)
                core.ended.notify_all();
            pbObjRelease(release);
            if (!requeued)
                pbObjRelease(p);
            lock.lock();
        }
    }
}
