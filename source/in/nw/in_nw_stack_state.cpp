#include "in/nw/in_nw_stack_state.h"

#include "in/in_module.h"

struct IN_NW_STACK_STATE {
    PB___OBJ_HEADER header;
    IN_NW_INTERFACE *interface; // null: none
};

namespace {

void stateFree(PB_OBJ *o) { pbObjClear(&reinterpret_cast<IN_NW_STACK_STATE *>(o)->interface); }

PB_INT stateCompare(PB_OBJ *a, PB_OBJ *b)
{
    return pbObjCompare(reinterpret_cast<IN_NW_STACK_STATE *>(a)->interface, reinterpret_cast<IN_NW_STACK_STATE *>(b)->interface);
}

} // namespace

PB_SORT_DEFINE(in___sort_IN_NW_STACK_STATE, &in___module, "IN_NW_STACK_STATE", stateFree, stateCompare, nullptr);
PB_TYPE_DEFINE(inNwStackState, IN_NW_STACK_STATE, in___sort_IN_NW_STACK_STATE)

IN_NW_STACK_STATE *inNwStackStateCreate(void)
{
    return static_cast<IN_NW_STACK_STATE *>(pb___ObjCreate(sizeof(IN_NW_STACK_STATE), &in___sort_IN_NW_STACK_STATE));
}

IN_NW_STACK_STATE *inNwStackStateCreateFrom(IN_NW_STACK_STATE *source)
{
    PB_ASSERT(source);
    IN_NW_STACK_STATE *s = inNwStackStateCreate();
    pbObjSet(&s->interface, source->interface);
    return s;
}

IN_NW_INTERFACE *inNwStackStateInterface(IN_NW_STACK_STATE *state)
{
    PB_ASSERT(state);
    pbObjRetain(state->interface);
    return state->interface;
}

PB_BOOL inNwStackStateHasInterface(IN_NW_STACK_STATE *state)
{
    PB_ASSERT(state);
    return state->interface != nullptr;
}

namespace {

IN_NW_STACK_STATE *writable(IN_NW_STACK_STATE **state)
{
    PB_ASSERT(state && *state);
    if (pbObjShared(*state)) {
        IN_NW_STACK_STATE *copy = inNwStackStateCreateFrom(*state);
        pbObjRelease(*state);
        *state = copy;
    }
    return *state;
}

} // namespace

void inNwStackStateSetInterface(IN_NW_STACK_STATE **state, IN_NW_INTERFACE *interface)
{
    PB_ASSERT(interface);
    pbObjSet(&writable(state)->interface, interface);
}

void inNwStackStateDelInterface(IN_NW_STACK_STATE **state) { pbObjClear(&writable(state)->interface); }
