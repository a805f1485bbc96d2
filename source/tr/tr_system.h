/* Trace system settings. */
#ifndef TR_SYSTEM_H
#define TR_SYSTEM_H

#include "pb/pb_base.h"

PB_EXTERN_C_BEGIN

/* Whether per-packet (high-volume) messages are wanted. Off unless the environment has
 * BRIVANTEQ_TRACE_HIGH_VOLUME=1 or trSystemSetAcceptsHighVolumeMessages turned it on. */
PB_EXPORT PB_BOOL trSystemAcceptsHighVolumeMessages(void);
PB_EXPORT void trSystemSetAcceptsHighVolumeMessages(PB_BOOL accepts);

/* Writes every later event to the file at path (appending), one line per event; null stops writing.
 * Lines are buffered and written by a background thread, within about 20 ms, in order within each
 * stream (lines of different streams by their time stamps). Everything still buffered is written
 * first when the file changes or closes, at exit, and on abort (SIGABRT). Returns false when the
 * file cannot be opened (writing then stays off). BRIVANTEQ_TRACE_FILE=path in the environment does
 * the same from the start. */
PB_EXPORT PB_BOOL trSystemSetFileCstr(const char *path, PB_INT length);
/* Waits until every line written so far is in the trace file (at most 10 s; false when that ran
 * out). True at once without a file. */
PB_EXPORT PB_BOOL trSystemFlush(void);

PB_EXTERN_C_END

#endif
