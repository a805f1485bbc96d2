/* interfaces_watch [SECONDS [COUNT]]: lists the network interfaces, then waits for their update
 * signals and prints each change ("+" new, "~" changed, "-" gone), until SECONDS have passed
 * (default 10) or COUNT changes were printed (default: no limit).
 *
 * Ownership: ...Create..., ...Vector, ...State, ...Identifier, ...ToString and pbDict lookups give the
 * caller a reference, released here with pbObjRelease; pbVectorPeekAt lends one. */
#include <stdio.h>
#include <stdlib.h>

#include "in/nw/in_nw_interfaces.h"
#include "pb/pb_barrier.h"
#include "pb/pb_dict.h"
#include "pb/pb_mem.h"
#include "pb/pb_module_loader.h"
#include "pb/pb_timestamp.h"

/* "up 127.0.0.1 ::1": the status and the unicast addresses of one interface. */
static PB_STRING *describe(IN_NW_INTERFACE *interface)
{
    IN_NW_INTERFACE_STATE *state = inNwInterfaceState(interface);
    PB_INT status = inNwInterfaceStateStatus(state);
    PB_STRING *line = pbStringCreateFromCstr(status == IN_NW_INTERFACE_STATUS_UP ? "up" : "down", -1);
    for (PB_INT i = 0; i < inNwInterfaceStateLayer3UnicastAddressesLength(state); ++i) {
        IN_ADDRESS *address = inNwInterfaceStateLayer3UnicastAddressAt(state, i);
        PB_STRING *text = inAddressToString(address);
        pbStringAppendCstr(&line, " ", -1);
        pbStringAppend(&line, text);
        pbObjRelease(text);
        pbObjRelease(address);
    }
    pbObjRelease(state);
    return line;
}

static void printLine(char mark, PB_STRING *name, PB_STRING *line)
{
    char *n = pbStringConvertToCstr(name, NULL);
    char *l = line ? pbStringConvertToCstr(line, NULL) : NULL;
    printf("%c %s%s%s\n", mark, n, l ? ": " : "", l ? l : "");
    fflush(stdout);
    pbMemFree(n);
    pbMemFree(l);
}

/* Registers signalable with the list and every interface (the signals are one-shot) and returns the
 * current description of each interface by name. Registering first means no change is missed. */
static PB_DICT *snapshot(PB_SIGNALABLE *signalable)
{
    inNwInterfacesUpdateAddSignalable(signalable);
    PB_VECTOR *interfaces = inNwInterfacesVector();
    PB_DICT *lines = pbDictCreate();
    for (PB_INT i = 0; i < pbVectorLength(interfaces); ++i) {
        IN_NW_INTERFACE *interface = inNwInterfaceFrom(pbVectorPeekAt(interfaces, i));
        inNwInterfaceUpdateAddSignalable(interface, signalable);
        PB_STRING *name = inNwInterfaceIdentifier(interface);
        PB_STRING *line = describe(interface);
        pbDictSetStringKey(&lines, name, pbStringObj(line));
        pbObjRelease(line);
        pbObjRelease(name);
    }
    pbObjRelease(interfaces);
    return lines;
}

/* Prints what differs between two snapshots; returns the number of lines printed. */
static PB_INT printChanges(PB_DICT *before, PB_DICT *after)
{
    PB_INT printed = 0;
    for (PB_INT i = 0; i < pbDictLength(after); ++i) {
        PB_STRING *name = pbStringFrom(pbDictKeyAt(after, i));
        PB_STRING *line = pbStringFrom(pbDictValueAt(after, i));
        PB_STRING *old = pbStringFrom(pbDictStringKey(before, name));
        if (!old || !pbStringEquals(old, line)) {
            printLine(old ? '~' : '+', name, line);
            ++printed;
        }
        pbObjRelease(old);
        pbObjRelease(line);
        pbObjRelease(name);
    }
    for (PB_INT i = 0; i < pbDictLength(before); ++i) {
        PB_STRING *name = pbStringFrom(pbDictKeyAt(before, i));
        PB_OBJ *now = pbDictStringKey(after, name);
        if (!now) {
            printLine('-', name, NULL);
            ++printed;
        }
        pbObjRelease(now);
        pbObjRelease(name);
    }
    return printed;
}

int main(int argc, char **argv)
{
    const PB_INT seconds = argc > 1 ? atoll(argv[1]) : 10;
    const PB_INT limit = argc > 2 ? atoll(argv[2]) : -1;
    if (argc > 3 || seconds < 0) {
        fprintf(stderr, "usage: interfaces_watch [SECONDS [COUNT]]\n");
        return 2;
    }

    PB_MODULE_LOADER *loader = pbModuleLoaderCreate();
    PB_STRING *error = NULL;
    if (!pbModuleLoaderLoadCstr(loader, "in", -1, &error) || !pbModuleLoaderStart(loader, &error)) {
        char *why = pbStringConvertToCstr(error, NULL);
        fprintf(stderr, "interfaces_watch: %s\n", why);
        pbMemFree(why);
        pbObjRelease(error);
        pbObjRelease(loader);
        return 1;
    }

    /* Every update signal unblocks the barrier; the main thread waits on it with a bound. */
    PB_BARRIER *barrier = pbBarrierCreate(PB_TRUE);
    PB_SIGNALABLE *signalable = pbSignalableCreateWithBarrier(barrier);
    PB_DICT *empty = pbDictCreate();
    PB_DICT *current = snapshot(signalable);
    printChanges(empty, current); /* the first listing: every interface as new */
    pbObjRelease(empty);

    const PB_INT deadline = pbTimestamp() + seconds * 1000;
    PB_INT changes = 0;
    while (limit < 0 || changes < limit) {
        const PB_INT left = deadline - pbTimestamp();
        if (left <= 0 || !pbBarrierPassTimed(barrier, left))
            break;
        pbBarrierBlock(barrier); /* before the new snapshot registers again */
        PB_DICT *next = snapshot(signalable);
        changes += printChanges(current, next);
        pbObjRelease(current);
        current = next;
    }

    /* Leave no registration behind: the signals would keep the signalable. */
    inNwInterfacesUpdateDelSignalable(signalable);
    PB_VECTOR *interfaces = inNwInterfacesVector();
    for (PB_INT i = 0; i < pbVectorLength(interfaces); ++i)
        inNwInterfaceUpdateDelSignalable(inNwInterfaceFrom(pbVectorPeekAt(interfaces, i)), signalable);
    pbObjRelease(interfaces);
    pbObjRelease(current);
    pbObjRelease(signalable);
    pbObjRelease(barrier);

    pbModuleLoaderStop(loader);
    pbObjRelease(loader);
    return 0;
}
