/* tcp_echo_server [PORT [COUNT [SECONDS]]]: listens on PORT (default: any) of a loopback-only stack,
 * prints "listening ADDRESS PORT", echoes the bytes of each connection back to it, one connection
 * after the other, and ends after COUNT connections (default 1) or SECONDS (default 30).
 *
 * Ownership: ...Create..., ...Listen, ...Accept and the address getters give the caller a reference,
 * released here with pbObjRelease. One barrier is opened by every signal and alertable used. */
#include <stdio.h>
#include <stdlib.h>

#include "in/base/in_flags.h"
#include "in/base/in_options.h"
#include "in/tcp/in_tcp_channel.h"
#include "in/tcp/in_tcp_channel_listener.h"
#include "in/tcp/in_tcp_channel_proposal.h"
#include "in/tcp/in_tcp_flags.h"
#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_module_loader.h"
#include "pb/pb_timestamp.h"

static PB_INT deadline;
static PB_BARRIER *barrier;
static PB_ALERTABLE *alertable;   /* readiness: a proposal, bytes to read, room to write */
static PB_SIGNALABLE *signalable; /* state: the end or an error */

static int waitBounded(void) /* false once the deadline has passed */
{
    const PB_INT left = deadline - pbTimestamp();
    return left > 0 && pbBarrierPassTimed(barrier, left);
}

static void printAddress(const char *prefix, IN_TCP_ADDRESS *tcpAddress, const char *suffix)
{
    IN_ADDRESS *address = inTcpAddressAddress(tcpAddress);
    PB_STRING *text = inAddressToString(address);
    char *cstr = pbStringConvertToCstr(text, NULL);
    printf("%s%s %lld%s\n", prefix, cstr, (long long)inTcpAddressPort(tcpAddress), suffix);
    fflush(stdout);
    pbMemFree(cstr);
    pbObjRelease(text);
    pbObjRelease(address);
}

/* Echoes until the other side closes; the byte count. */
static PB_INT serve(IN_TCP_CHANNEL *channel)
{
    char bytes[4096];
    PB_INT have = 0, sent = 0, total = 0;
    for (;;) {
        for (;;) { /* work until the channel gives nothing more, then wait for it */
            if (sent < have) {
                const PB_INT n = inTcpChannelSendBytes(channel, bytes + sent, have - sent);
                if (n == 0)
                    break;
                sent += n;
            } else {
                const PB_INT n = inTcpChannelReceiveBytes(channel, bytes, sizeof bytes);
                if (n == 0)
                    break;
                have = n;
                sent = 0;
                total += n;
            }
        }
        if (inTcpChannelEnd(channel))
            break;
        pbBarrierBlock(barrier);
        inTcpChannelEndAddSignalable(channel, signalable);
        if (sent < have)
            inTcpChannelSendAddAlertable(channel, alertable);
        else
            inTcpChannelReceiveAddAlertable(channel, alertable);
        if (!waitBounded())
            break;
    }
    inTcpChannelEndDelSignalable(channel, signalable);
    inTcpChannelSendDelAlertable(channel, alertable);
    inTcpChannelReceiveDelAlertable(channel, alertable);
    return total;
}

int main(int argc, char **argv)
{
    const PB_INT port = argc > 1 && atoll(argv[1]) > 0 ? atoll(argv[1]) : IN_TCP_PORT_INVALID;
    const PB_INT count = argc > 2 ? atoll(argv[2]) : 1;
    deadline = pbTimestamp() + (argc > 3 ? atoll(argv[3]) : 30) * 1000;

    PB_MODULE_LOADER *loader = pbModuleLoaderCreate();
    PB_STRING *error = NULL;
    if (!pbModuleLoaderLoadCstr(loader, "in", -1, &error) || !pbModuleLoaderStart(loader, &error)) {
        char *why = pbStringConvertToCstr(error, NULL);
        fprintf(stderr, "tcp_echo_server: %s\n", why);
        pbMemFree(why);
        pbObjRelease(error);
        pbObjRelease(loader);
        return 1;
    }
    barrier = pbBarrierCreate(PB_TRUE);
    alertable = pbAlertableCreateWithBarrier(barrier);
    signalable = pbSignalableCreateWithBarrier(barrier);

    IN_OPTIONS *options = inOptionsCreate();
    inOptionsSetFlags(&options, IN_FLAG_LOOPBACK_ONLY);
    IN_STACK *stack = inStackCreate(options, NULL);
    pbObjRelease(options);
    IN_TCP_CHANNEL_LISTENER *listener =
        inTcpChannelListenerTryCreate(stack, NULL, NULL, NULL, port, IN_TCP_FLAGS_NONE, NULL);
    if (listener) {
        IN_TCP_ADDRESS *local = inTcpChannelListenerLocalAddress(listener);
        printAddress("listening ", local, "");
        pbObjRelease(local);
    } else {
        fprintf(stderr, "tcp_echo_server: cannot listen\n");
    }
    PB_INT served = 0;
    while (listener && served < count && !inTcpChannelListenerError(listener)) {
        IN_TCP_CHANNEL_PROPOSAL *proposal = inTcpChannelListenerListen(listener);
        if (!proposal) {
            pbBarrierBlock(barrier);
            inTcpChannelListenerListenAddAlertable(listener, alertable);
            if (!waitBounded())
                break;
            continue;
        }
        IN_TCP_ADDRESS *remote = inTcpChannelProposalRemoteAddress(proposal);
        IN_TCP_CHANNEL *channel = inTcpChannelProposalAccept(proposal);
        pbObjRelease(proposal); /* the channel keeps the connection */
        if (channel) {
            char note[64];
            snprintf(note, sizeof note, ": %lld bytes echoed", (long long)serve(channel));
            printAddress("served ", remote, note);
            ++served;
        }
        pbObjRelease(channel); /* closes the connection */
        pbObjRelease(remote);
    }
    if (listener)
        inTcpChannelListenerListenDelAlertable(listener, alertable);
    pbObjRelease(listener);
    pbObjRelease(stack);
    pbObjRelease(signalable);
    pbObjRelease(alertable);
    pbObjRelease(barrier);

    pbModuleLoaderStop(loader);
    pbObjRelease(loader);
    return served == count ? 0 : 1;
}
