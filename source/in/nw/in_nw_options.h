/* Options of an NW stack, copied on write: which interface, the configuration condition under which
 * the changes hold, whether to bring the interface up, and a unicast address with an optional network
 * for its prefix length. The condition object lives in memory only; the rest is stored. */
#ifndef IN_NW_OPTIONS_H
#define IN_NW_OPTIONS_H

#include "cs/cs_condition.h"
#include "in/base/in_address.h"
#include "in/base/in_network.h"
#include "pb/pb_store.h"
#include "pb/pb_string.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inNwOptions, IN_NW_OPTIONS);

PB_EXPORT IN_NW_OPTIONS *inNwOptionsCreate(void);
PB_EXPORT IN_NW_OPTIONS *inNwOptionsCreateFrom(IN_NW_OPTIONS *source);

PB_EXPORT PB_STRING *inNwOptionsInterfaceIdentifier(IN_NW_OPTIONS *options);
PB_EXPORT PB_BOOL inNwOptionsHasInterfaceIdentifier(IN_NW_OPTIONS *options);
PB_EXPORT void inNwOptionsSetInterfaceIdentifier(IN_NW_OPTIONS **options, PB_STRING *identifier);
PB_EXPORT void inNwOptionsDelInterfaceIdentifier(IN_NW_OPTIONS **options);

PB_EXPORT CS_CONDITION *inNwOptionsCsCondition(IN_NW_OPTIONS *options);
PB_EXPORT PB_BOOL inNwOptionsHasCsCondition(IN_NW_OPTIONS *options);
PB_EXPORT void inNwOptionsSetCsCondition(IN_NW_OPTIONS **options, CS_CONDITION *condition);
PB_EXPORT void inNwOptionsDelCsCondition(IN_NW_OPTIONS **options);

PB_EXPORT PB_STRING *inNwOptionsCsConditionName(IN_NW_OPTIONS *options);
PB_EXPORT PB_BOOL inNwOptionsHasCsConditionName(IN_NW_OPTIONS *options);
/* Precondition: csObjectRecordNameOk(name). */
PB_EXPORT void inNwOptionsSetCsConditionName(IN_NW_OPTIONS **options, PB_STRING *name);
PB_EXPORT void inNwOptionsDelCsConditionName(IN_NW_OPTIONS **options);

PB_EXPORT PB_BOOL inNwOptionsStatus(IN_NW_OPTIONS *options);
PB_EXPORT void inNwOptionsSetStatus(IN_NW_OPTIONS **options, PB_BOOL status);

PB_EXPORT IN_ADDRESS *inNwOptionsLayer3UnicastAddress(IN_NW_OPTIONS *options);
PB_EXPORT PB_BOOL inNwOptionsHasLayer3UnicastAddress(IN_NW_OPTIONS *options);
/* Precondition: a unicast address (the interfaces list nothing else, so nothing else could ever be
 * seen as applied or be reverted). */
PB_EXPORT void inNwOptionsSetLayer3UnicastAddress(IN_NW_OPTIONS **options, IN_ADDRESS *address);
PB_EXPORT void inNwOptionsDelLayer3UnicastAddress(IN_NW_OPTIONS **options);

PB_EXPORT IN_NETWORK *inNwOptionsLayer3Network(IN_NW_OPTIONS *options);
PB_EXPORT PB_BOOL inNwOptionsHasLayer3Network(IN_NW_OPTIONS *options);
PB_EXPORT void inNwOptionsSetLayer3Network(IN_NW_OPTIONS **options, IN_NETWORK *network);
PB_EXPORT void inNwOptionsDelLayer3Network(IN_NW_OPTIONS **options);

/* "interfaceIdentifier", "csConditionName", "layer3UnicastAddress", "layer3Network" when present,
 * "status" always. */
PB_EXPORT PB_STORE *inNwOptionsStore(IN_NW_OPTIONS *options);
/* Each key only when present and valid: a non-empty identifier, a valid record name, a boolean, a
 * unicast address, a network. Never fails. */
PB_EXPORT IN_NW_OPTIONS *inNwOptionsRestore(PB_STORE *store);

PB_EXTERN_C_END

#endif
