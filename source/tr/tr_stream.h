/* Trace streams: one named stream per active object, holding text lines, properties, a notable
 * mark and payload messages. Every write is kept in memory within a budget (see tr_memory.h) and,
 * when a trace file is set, also written there as one line (see tr_system.h). A stream may be written
 * from any thread; streams on different threads do not wait for each other. */
#ifndef TR_STREAM_H
#define TR_STREAM_H

#include "pb/pb_obj.h"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(trStream, TR_STREAM);

/* A new stream named name (length -1: up to the NUL), usually the writer's sort name. */
PB_EXPORT TR_STREAM *trStreamCreateCstr(const char *name, PB_INT length);
PB_EXPORT TR_STREAM *trStreamCreate(PB_STRING *name);

/* Named properties; a later value for the same key replaces the earlier one. */
PB_EXPORT void trStreamSetPropertyCstrString(TR_STREAM *stream, const char *key, PB_INT length, PB_STRING *value);
PB_EXPORT void trStreamSetPropertyCstrBool(TR_STREAM *stream, const char *key, PB_INT length, PB_BOOL value);
PB_EXPORT void trStreamSetPropertyCstrStore(TR_STREAM *stream, const char *key, PB_INT length, PB_STORE *value);
PB_EXPORT void trStreamSetPropertyCstrStringFormatCstr(TR_STREAM *stream, const char *key, PB_INT length,
                                                       const char *format, PB_INT formatLength, ...);
/* Records the object's configuration (the latest store given). */
PB_EXPORT void trStreamSetConfiguration(TR_STREAM *stream, PB_STORE *configuration);

/* Text lines; by convention each begins with the writing function's name in brackets. */
PB_EXPORT void trStreamText(TR_STREAM *stream, PB_STRING *text);
PB_EXPORT void trStreamTextCstr(TR_STREAM *stream, const char *text, PB_INT length);
PB_EXPORT void trStreamTextFormatCstr(TR_STREAM *stream, const char *format, PB_INT length, ...);

/* Marks the stream as worth attention (set on errors) or takes the mark away. */
PB_EXPORT void trStreamSetNotable(TR_STREAM *stream);
PB_EXPORT void trStreamDelNotable(TR_STREAM *stream);

/* Declares the sort of the payloads that messages carry ("PB_BUFFER"). */
PB_EXPORT void trStreamSetPayloadTypeCstr(TR_STREAM *stream, const char *type, PB_INT length);
/* A message of the given kind with an optional payload object (retained) and a text. Per-packet
 * writers ask trSystemAcceptsHighVolumeMessages first. */
PB_EXPORT void trStreamMessageCstr(TR_STREAM *stream, PB_INT kind, PB_OBJ *payload, const char *text, PB_INT length);
PB_EXPORT void trStreamMessageFormatCstr(TR_STREAM *stream, PB_INT kind, PB_OBJ *payload, const char *format,
                                         PB_INT length, ...);

PB_EXTERN_C_END

#endif
