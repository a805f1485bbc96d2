/* Process domains: pools of worker threads that run processes.
 *
 * Each domain runs its scheduled processes on a fixed number of threads. Every thread keeps a queue of
 * its own: a process scheduled from a process function usually runs next on the same thread, other
 * schedules are shared out, and idle threads take queued work from busy ones. Order is roughly the
 * order of scheduling, not strictly. Idle threads search briefly, then wait without spinning. Blocking
 * work belongs in a domain of its own so that it holds up nothing else. The default domain (pbProcessDomainDefault) has one thread per CPU, at least
 * two, and lives as long as the program. A domain lives while a reference to it or to one of its
 * processes exists; its threads end when it is freed.
 *
 * Priorities are applied as the thread's nice value (normal 0, each step 5 apart); raising priority
 * above normal needs the privilege to do so and is otherwise left at normal.
 */
#ifndef PB_PROCESS_DOMAIN_H
#define PB_PROCESS_DOMAIN_H

#include "pb/pb_obj.h"
#include "pb/pb_process_domain_options.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(pbProcessDomain, PB_PROCESS_DOMAIN);

/* A new domain named name (C text, copied; names the threads). Null when the threads cannot be
 * started. */
PB_EXPORT PB_PROCESS_DOMAIN *pbProcessDomainTryCreate(const char *name, PB_PROCESS_DOMAIN_OPTIONS *options);
/* The default domain (a new reference). */
PB_EXPORT PB_PROCESS_DOMAIN *pbProcessDomainDefault(void);
PB_EXPORT PB_PROCESS_DOMAIN_OPTIONS *pbProcessDomainOptions(PB_PROCESS_DOMAIN *domain);
PB_EXPORT const char *pbProcessDomainName(PB_PROCESS_DOMAIN *domain);
/* Workers parked now, waiting for work (for tests that need a worker asleep). */
PB_EXPORT PB_INT pb___ProcessDomainParkedWorkers(PB_PROCESS_DOMAIN *domain);

PB_EXTERN_C_END

#endif
