/* Timers: schedule a process after a delay.
 *
 * A timer is bound to one process (retained). pbTimerSchedule(timer, ms) arms it to schedule the
 * process once, ms milliseconds from now, at millisecond resolution (0 or negative: at once, on the
 * timer thread); scheduling an armed timer again replaces the earlier time. pbTimerUnschedule disarms
 * it. A timer is "scheduled" from arming until it fires or is disarmed. Freeing a timer disarms it.
 *
 * Disarming is final: once pbTimerUnschedule, a re-arm by pbTimerSchedule or the timer's last release
 * has returned, the earlier arming never schedules the process. A fire that scheduled the process
 * before the call stays scheduled (the process runs for it as for any schedule); no fire is still in
 * flight after it. (The timer thread calls pbProcessSchedule under the shard lock that disarming takes.)
 * All functions may be called from any thread, process functions included.
 *
 * Timers are kept in shards, each with its own lock, heap and thread that sleeps until its earliest
 * deadline, so armed or idle timers cost no CPU. A timer belongs to the shard of the thread that created
 * it; arming it takes only that shard's lock and allocates nothing, and re-arming an armed timer with a
 * later time is a store under that lock. Timers of one shard fire in deadline order.
 */
#ifndef PB_TIMER_H
#define PB_TIMER_H

#include "pb/pb_obj.h"

PB_EXTERN_C_BEGIN

typedef struct PB_PROCESS PB_PROCESS;

PB_TYPE_DECLARE(pbTimer, PB_TIMER);

PB_EXPORT PB_TIMER *pbTimerCreate(PB_PROCESS *process);
/* Delays above about thirty years are cut to that. */
PB_EXPORT void pbTimerSchedule(PB_TIMER *timer, PB_INT milliseconds);
PB_EXPORT void pbTimerUnschedule(PB_TIMER *timer);
PB_EXPORT PB_BOOL pbTimerScheduled(PB_TIMER *timer);

PB_EXTERN_C_END

#endif
