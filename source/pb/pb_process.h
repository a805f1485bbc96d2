/* Processes: cooperative tasks that run a function on the worker threads of a process domain.
 *
 * A process runs function(object) each time it is scheduled, with these guarantees:
 * - it never runs on two threads at once;
 * - schedules that arrive before a run starts are merged into that one run;
 * - a schedule that arrives while the function runs makes it run once more after the current run
 *   (the function need not catch up with changes made while it ran);
 * - after pbProcessHalt it never starts again; a run in progress on another thread finishes.
 * The process holds a reference to its object until it is halted and no run is in progress, so an
 * object that owns its process forms a cycle that halting breaks; every owner must halt its process.
 * A scheduled process is kept alive by its domain until it has run. An idle process costs no CPU.
 *
 * When a process function aborts (PB_ASSERT, pb___Abort, abort()), the name of the process is
 * written to stderr before the process ends.
 */
#ifndef PB_PROCESS_H
#define PB_PROCESS_H

#include "pb/pb_obj.h"

PB_EXTERN_C_BEGIN

typedef struct PB_PROCESS_DOMAIN PB_PROCESS_DOMAIN;
typedef void (*PB_PROCESS_FUNC)(PB_OBJ *object);

PB_TYPE_DECLARE(pbProcess, PB_PROCESS);

/* A process in the default domain. flags must be 0; object may be null (it is retained); name (C
 * text, copied) identifies the process in diagnostics. The process starts idle. */
PB_EXPORT PB_PROCESS *pb___ProcessCreate(PB_INT flags, PB_PROCESS_FUNC function, PB_OBJ *object, const char *name);
/* The same in the given domain (retained by the process). */
PB_EXPORT PB_PROCESS *pb___ProcessCreateWithDomain(PB_PROCESS_DOMAIN *domain, PB_INT flags, PB_PROCESS_FUNC function,
                                                   PB_OBJ *object, const char *name);

/* Asks for one run; does nothing once halted. Never blocks on the run; callable from any thread, the
 * process's own function included. */
PB_EXPORT void pbProcessSchedule(PB_PROCESS *process);
/* Schedules each of count processes, as pbProcessSchedule does, in one pass: for threads that wake
 * many processes at once (the reactor, the timer thread). Null entries are skipped. */
PB_EXPORT void pb___ProcessScheduleBatch(PB_PROCESS *const *processes, PB_INT count);
/* Stops all future runs and drops a pending one; does not wait for a run in progress. */
PB_EXPORT void pbProcessHalt(PB_PROCESS *process);
PB_EXPORT PB_BOOL pbProcessHalted(PB_PROCESS *process);
/* Waits until the process is halted and no run is in progress (it halts nothing itself). Must not
 * be called from the process's own function. */
PB_EXPORT void pb___ProcessEndWait(PB_PROCESS *process);
/* The process whose function runs on the calling thread (no new reference), or null. */
PB_EXPORT PB_PROCESS *pbProcessCurrent(void);
/* The name given at creation; valid as long as the process lives. */
PB_EXPORT const char *pbProcessName(PB_PROCESS *process);

PB_EXTERN_C_END

#endif
