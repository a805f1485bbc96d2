/* udp_receive [PORT [COUNT [SECONDS]]]: binds a UDP channel on PORT (default: any) of a
 * loopback-only stack, prints "receiving ADDRESS PORT", then one line per datagram with its sender
 * and payload, and ends after COUNT datagrams (default 1) or SECONDS (default 30).
 *
 * Ownership: ...Create..., ...TryCreate..., the address getters and ...ToString give the caller a
 * reference, released here with pbObjRelease. inUdpChannelReceiveBytes replaces *sender. */
#include <stdio.h>
#include <stdlib.h>

#include "in/base/in_flags.h"
#include "in/base/in_options.h"
#include "in/udp/in_udp_channel.h"
#include "in/udp/in_udp_flags.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_module_loader.h"
#include "pb/pb_timestamp.h"

static void printAddress(const char *prefix, IN_UDP_ADDRESS *udpAddress, const char *suffix)
{
    IN_ADDRESS *address = inUdpAddressAddress(udpAddress);
    PB_STRING *text = inAddressToString(address);
    char *cstr = pbStringConvertToCstr(text, NULL);
    printf("%s%s %lld%s\n", prefix, cstr, (long long)inUdpAddressPort(udpAddress), suffix);
    fflush(stdout);
    pbMemFree(cstr);
    pbObjRelease(text);
    pbObjRelease(address);
}

int main(int argc, char **argv)
{
    const PB_INT port = argc > 1 && atoll(argv[1]) > 0 ? atoll(argv[1]) : -1;
    const PB_INT count = argc > 2 ? atoll(argv[2]) : 1;
    const PB_INT deadline = pbTimestamp() + (argc > 3 ? atoll(argv[3]) : 30) * 1000;

    PB_MODULE_LOADER *loader = pbModuleLoaderCreate();
    PB_STRING *error = NULL;
    if (!pbModuleLoaderLoadCstr(loader, "in", -1, &error) || !pbModuleLoaderStart(loader, &error)) {
        char *why = pbStringConvertToCstr(error, NULL);
        fprintf(stderr, "udp_receive: %s\n", why);
        pbMemFree(why);
        pbObjRelease(error);
        pbObjRelease(loader);
        return 1;
    }
    PB_BARRIER *barrier = pbBarrierCreate(PB_TRUE);
    PB_ALERTABLE *alertable = pbAlertableCreateWithBarrier(barrier);

    IN_OPTIONS *options = inOptionsCreate();
    inOptionsSetFlags(&options, IN_FLAG_LOOPBACK_ONLY);
    IN_STACK *stack = inStackCreate(options, NULL);
    pbObjRelease(options);
    IN_UDP_CHANNEL *channel = inUdpChannelTryCreate(stack, NULL, NULL, NULL, port, IN_UDP_FLAGS_NONE, NULL);
    PB_INT received = 0;
    if (channel) {
        IN_UDP_ADDRESS *local = inUdpChannelLocalAddress(channel);
        printAddress("receiving ", local, "");
        pbObjRelease(local);
    } else {
        fprintf(stderr, "udp_receive: cannot bind\n");
    }
    IN_UDP_ADDRESS *sender = NULL;
    while (channel && received < count && !inUdpChannelError(channel)) {
        char payload[1501];
        PB_INT length = 0;
        if (inUdpChannelReceiveBytes(channel, &sender, payload, sizeof payload - 1, &length)) {
            char note[1600];
            payload[length] = '\0';
            snprintf(note, sizeof note, ": %s (%lld bytes)", payload, (long long)length);
            printAddress("from ", sender, note);
            ++received;
            continue;
        }
        /* Nothing waits: register, then wait (a datagram that came meanwhile alerts at once). */
        pbBarrierBlock(barrier);
        inUdpChannelReceiveAddAlertable(channel, alertable);
        const PB_INT left = deadline - pbTimestamp();
        if (left <= 0 || !pbBarrierPassTimed(barrier, left))
            break;
    }
    if (channel)
        inUdpChannelReceiveDelAlertable(channel, alertable);
    pbObjRelease(sender);
    pbObjRelease(channel);
    pbObjRelease(stack);
    pbObjRelease(alertable);
    pbObjRelease(barrier);

    pbModuleLoaderStop(loader);
    pbObjRelease(loader);
    return received == count ? 0 : 1;
}
