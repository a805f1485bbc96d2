/* State of an NW stack, copied on write: the interface in use, or none. */
#ifndef IN_NW_STACK_STATE_H
#define IN_NW_STACK_STATE_H

#include "in/nw/in_nw_interface.h"

PB_EXTERN_C_BEGIN

PB_TYPE_DECLARE(inNwStackState, IN_NW_STACK_STATE);

PB_EXPORT IN_NW_STACK_STATE *inNwStackStateCreate(void);
PB_EXPORT IN_NW_STACK_STATE *inNwStackStateCreateFrom(IN_NW_STACK_STATE *source);
PB_EXPORT IN_NW_INTERFACE *inNwStackStateInterface(IN_NW_STACK_STATE *state);
PB_EXPORT PB_BOOL inNwStackStateHasInterface(IN_NW_STACK_STATE *state);
PB_EXPORT void inNwStackStateSetInterface(IN_NW_STACK_STATE **state, IN_NW_INTERFACE *interface);
PB_EXPORT void inNwStackStateDelInterface(IN_NW_STACK_STATE **state);

PB_EXTERN_C_END

#endif
