/* Options of a map stack: the backend stack it follows, as an object in memory or as a configuration
 * object by name. A value object, copied on write; only the name is stored. */
#ifndef IN_MAP_OPTIONS_H
#define IN_MAP_OPTIONS_H

#include "pb/pb_store.h"
#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inMapOptions, IN_MAP_OPTIONS);

PB_EXPORT IN_MAP_OPTIONS *inMapOptionsCreate(void);
PB_EXPORT IN_MAP_OPTIONS *inMapOptionsCreateFrom(IN_MAP_OPTIONS *source);

PB_EXPORT PB_OBJ *inMapOptionsBackendStack(IN_MAP_OPTIONS *options);
PB_EXPORT PB_BOOL inMapOptionsHasBackendStack(IN_MAP_OPTIONS *options);
PB_EXPORT void inMapOptionsSetBackendStack(IN_MAP_OPTIONS **options, PB_OBJ *object);
PB_EXPORT void inMapOptionsDelBackendStack(IN_MAP_OPTIONS **options);

PB_EXPORT PB_STRING *inMapOptionsBackendStackName(IN_MAP_OPTIONS *options);
PB_EXPORT PB_BOOL inMapOptionsHasBackendStackName(IN_MAP_OPTIONS *options);
/* Precondition: csObjectRecordNameOk(name). */
PB_EXPORT void inMapOptionsSetBackendStackName(IN_MAP_OPTIONS **options, PB_STRING *name);
PB_EXPORT void inMapOptionsDelBackendStackName(IN_MAP_OPTIONS **options);

/* "backendStackName" when present. */
PB_EXPORT PB_STORE *inMapOptionsStore(IN_MAP_OPTIONS *options);
PB_EXPORT IN_MAP_OPTIONS *inMapOptionsRestore(PB_STORE *store);

PB_EXTERN_C_END

#endif
