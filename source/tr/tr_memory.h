/* The traces kept in memory, for tests and diagnostics.
 *
 * Every stream has a record with a positive id while it lives. Memory is bounded in total: the text
 * lines and messages of all records share one budget in bytes (trMemoryBudget(), 32 MiB unless
 * BRIVANTEQ_TRACE_MEMORY gives another, e.g. "8M"), and when it is exceeded the oldest events of all
 * streams go first. A record also keeps at most trMemoryMaxEventsPerStream() events (the oldest go
 * first).
 *
 * The record of a freed stream goes with it, unless keeping freed streams is turned on
 * (trMemorySetKeepFreedStreams, or BRIVANTEQ_TRACE_KEEP_FREED=1): then records outlive their streams,
 * at most trMemoryMaxStreams() of them (the oldest records of freed streams go first), their events
 * under the same budget. Queries with an unknown id give null, false, 0 or -1. */
#ifndef TR_MEMORY_H
#define TR_MEMORY_H

#include "pb/pb_store.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"
#include "tr/tr_stream.h"

PB_EXTERN_C_BEGIN

#define TR_MEMORY_DEFAULT_MAX_EVENTS_PER_STREAM ((PB_INT)10000)
#define TR_MEMORY_DEFAULT_MAX_STREAMS ((PB_INT)10000)
#define TR_MEMORY_DEFAULT_BUDGET ((PB_INT)32 * 1024 * 1024)

/* Forgets everything recorded so far: records of freed streams go, live streams stay findable with
 * their name only. */
PB_EXPORT void trMemoryClear(void);
/* Both limits are at least 1. */
PB_EXPORT void trMemorySetMaxEventsPerStream(PB_INT max);
PB_EXPORT PB_INT trMemoryMaxEventsPerStream(void);
PB_EXPORT void trMemorySetMaxStreams(PB_INT max);
PB_EXPORT PB_INT trMemoryMaxStreams(void);
/* The bytes all kept events may take together, at least 0; a smaller budget evicts at once. */
PB_EXPORT void trMemorySetBudget(PB_INT bytes);
PB_EXPORT PB_INT trMemoryBudget(void);
/* The bytes the kept events take now, as counted against the budget (storage blocks and payloads). */
PB_EXPORT PB_INT trMemoryBytes(void);
/* Whether records of freed streams are kept (off unless turned on). Turning it off forgets the
 * records of streams freed later, not those already kept (trMemoryClear does). */
PB_EXPORT void trMemorySetKeepFreedStreams(PB_BOOL keep);
PB_EXPORT PB_BOOL trMemoryKeepsFreedStreams(void);

/* Records in creation order. */
PB_EXPORT PB_INT trMemoryStreamsLength(void);
PB_EXPORT PB_INT trMemoryStreamIdAt(PB_INT index);
/* The newest record of that name, or -1. */
PB_EXPORT PB_INT trMemoryFindStreamCstr(const char *name, PB_INT length);
/* How many records carry that name. */
PB_EXPORT PB_INT trMemoryCountStreamsCstr(const char *name, PB_INT length);
PB_EXPORT PB_INT trMemoryStreamId(TR_STREAM *stream);

PB_EXPORT PB_STRING *trMemoryStreamName(PB_INT id);
/* True until the stream object is freed (afterwards the record is found only when freed streams
 * are kept). */
PB_EXPORT PB_BOOL trMemoryStreamAlive(PB_INT id);
PB_EXPORT PB_BOOL trMemoryStreamNotable(PB_INT id);

/* The text lines kept, oldest first (a vector of strings). */
PB_EXPORT PB_VECTOR *trMemoryStreamTexts(PB_INT id);
/* Whether a kept text line contains fragment. */
PB_EXPORT PB_BOOL trMemoryStreamHasTextCstr(PB_INT id, const char *fragment, PB_INT length);
/* Text lines and messages pushed out by the event limit or the budget. */
PB_EXPORT PB_INT trMemoryStreamDroppedEvents(PB_INT id);

/* A property as text: the string, "true"/"false", or a store's JSON form; null when unset. */
PB_EXPORT PB_STRING *trMemoryStreamPropertyCstr(PB_INT id, const char *key, PB_INT length);
/* A store property, or null when unset or not a store. */
PB_EXPORT PB_STORE *trMemoryStreamPropertyStoreCstr(PB_INT id, const char *key, PB_INT length);
PB_EXPORT PB_STORE *trMemoryStreamConfiguration(PB_INT id);
PB_EXPORT PB_STRING *trMemoryStreamPayloadType(PB_INT id);

/* Messages kept, oldest first: their texts, their payloads (null elements where none was given) and
 * their kinds (-1 when index is out of range). */
PB_EXPORT PB_VECTOR *trMemoryStreamMessageTexts(PB_INT id);
PB_EXPORT PB_VECTOR *trMemoryStreamMessagePayloads(PB_INT id);
PB_EXPORT PB_INT trMemoryStreamMessageKindAt(PB_INT id, PB_INT index);

/* Links made by trAnchorComplete. For a child: the stream of the first anchor it was linked to
 * (-1 when none), that anchor's kind (-1) and annotation (null). */
PB_EXPORT PB_INT trMemoryStreamParent(PB_INT childId);
PB_EXPORT PB_INT trMemoryStreamAnchorKind(PB_INT childId);
PB_EXPORT PB_STRING *trMemoryStreamAnchorAnnotation(PB_INT childId);
/* For a parent: the streams linked to its anchors, in link order. */
PB_EXPORT PB_INT trMemoryStreamChildrenLength(PB_INT parentId);
PB_EXPORT PB_INT trMemoryStreamChildAt(PB_INT parentId, PB_INT index);

PB_EXTERN_C_END

#endif
