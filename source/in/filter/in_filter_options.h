/* What a filter allows and how it works: an ordered list of entries (in_filter_entry.h), the stack
 * used for DNS and for the stack address (an object in memory, or a configuration object by name),
 * whether the stack's own address is allowed, and how often the address set is rebuilt. A value
 * object, copied on write; the stack object is never stored. */
#ifndef IN_FILTER_OPTIONS_H
#define IN_FILTER_OPTIONS_H

#include "in/base/in_stack.h"
#include "in/filter/in_filter_entry.h"
#include "pb/pb_store.h"
#include "pb/pb_vector.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inFilterOptions, IN_FILTER_OPTIONS);

#define IN_FILTER_OPTIONS_REBUILD_INTERVAL_DEFAULT ((PB_INT)600000)

PB_EXPORT IN_FILTER_OPTIONS *inFilterOptionsCreate(void);
PB_EXPORT IN_FILTER_OPTIONS *inFilterOptionsCreateFrom(IN_FILTER_OPTIONS *source);

PB_EXPORT PB_INT inFilterOptionsEntriesLength(IN_FILTER_OPTIONS *options);
PB_EXPORT PB_VECTOR *inFilterOptionsEntriesVector(IN_FILTER_OPTIONS *options);
/* Precondition: the vector holds only filter entries. */
PB_EXPORT void inFilterOptionsSetEntriesVector(IN_FILTER_OPTIONS **options, PB_VECTOR *entries);
PB_EXPORT void inFilterOptionsClearEntries(IN_FILTER_OPTIONS **options);
PB_EXPORT IN_FILTER_ENTRY *inFilterOptionsEntryAt(IN_FILTER_OPTIONS *options, PB_INT index);
PB_EXPORT void inFilterOptionsSetEntryAt(IN_FILTER_OPTIONS **options, PB_INT index, IN_FILTER_ENTRY *entry);
PB_EXPORT void inFilterOptionsDelEntryAt(IN_FILTER_OPTIONS **options, PB_INT index);
PB_EXPORT void inFilterOptionsAppendEntry(IN_FILTER_OPTIONS **options, IN_FILTER_ENTRY *entry);
PB_EXPORT void inFilterOptionsPrependEntry(IN_FILTER_OPTIONS **options, IN_FILTER_ENTRY *entry);
PB_EXPORT void inFilterOptionsInsertEntry(IN_FILTER_OPTIONS **options, PB_INT index, IN_FILTER_ENTRY *entry);

PB_EXPORT IN_STACK *inFilterOptionsStack(IN_FILTER_OPTIONS *options);
PB_EXPORT PB_BOOL inFilterOptionsHasStack(IN_FILTER_OPTIONS *options);
PB_EXPORT void inFilterOptionsSetStack(IN_FILTER_OPTIONS **options, IN_STACK *stack);
PB_EXPORT void inFilterOptionsDelStack(IN_FILTER_OPTIONS **options);

PB_EXPORT PB_STRING *inFilterOptionsStackName(IN_FILTER_OPTIONS *options);
PB_EXPORT PB_BOOL inFilterOptionsHasStackName(IN_FILTER_OPTIONS *options);
/* Precondition: csObjectRecordNameOk(name). */
PB_EXPORT void inFilterOptionsSetStackName(IN_FILTER_OPTIONS **options, PB_STRING *name);
PB_EXPORT void inFilterOptionsDelStackName(IN_FILTER_OPTIONS **options);

/* True by default. */
PB_EXPORT PB_BOOL inFilterOptionsStackAddressPermitted(IN_FILTER_OPTIONS *options);
PB_EXPORT void inFilterOptionsSetStackAddressPermitted(IN_FILTER_OPTIONS **options, PB_BOOL permitted);
PB_EXPORT PB_BOOL inFilterOptionsStackAddressPermittedDefault(IN_FILTER_OPTIONS *options);
PB_EXPORT void inFilterOptionsSetStackAddressPermittedDefault(IN_FILTER_OPTIONS **options);

/* Milliseconds, > 0; 600000 by default. */
PB_EXPORT PB_INT inFilterOptionsRebuildInterval(IN_FILTER_OPTIONS *options);
PB_EXPORT void inFilterOptionsSetRebuildInterval(IN_FILTER_OPTIONS **options, PB_INT interval);
PB_EXPORT PB_BOOL inFilterOptionsRebuildIntervalDefault(IN_FILTER_OPTIONS *options);
PB_EXPORT void inFilterOptionsSetRebuildIntervalDefault(IN_FILTER_OPTIONS **options);

/* "entries" always, "stackName" when present, the other two when not default or storeDefaults. */
PB_EXPORT PB_STORE *inFilterOptionsStore(IN_FILTER_OPTIONS *options, PB_BOOL storeDefaults);
/* Never fails: unusable entries are dropped, unusable values leave the defaults. */
PB_EXPORT IN_FILTER_OPTIONS *inFilterOptionsRestore(PB_STORE *store);

PB_EXTERN_C_END

#endif
