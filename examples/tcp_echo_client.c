/* tcp_echo_client ADDRESS PORT MESSAGE: connects from a loopback-only stack, sends MESSAGE, reads
 * the same number of bytes back, prints "echo: ..." and closes; all within 10 seconds.
 *
 * Ownership: ...Create..., ...TryCreate... give the caller a reference, released here with
 * pbObjRelease. One barrier is opened by every signal and alertable used. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "in/base/in_flags.h"
#include "in/base/in_options.h"
#include "in/tcp/in_tcp_channel.h"
#include "in/tcp/in_tcp_flags.h"
#include "pb/pb_alertable.h"
#include "pb/pb_barrier.h"
#include "pb/pb_mem.h"
#include "pb/pb_module_loader.h"
#include "pb/pb_timestamp.h"

static PB_INT deadline;
static PB_BARRIER *barrier;
static PB_ALERTABLE *alertable;   /* room to write, bytes to read */
static PB_SIGNALABLE *signalable; /* active, end */

/* Blocks the barrier, registers for the end and what the channel waits for next (becoming active,
 * room to send or bytes to receive) and waits until the deadline. */
static int waitFor(IN_TCP_CHANNEL *channel, int sending, int receiving)
{
    pbBarrierBlock(barrier);
    inTcpChannelEndAddSignalable(channel, signalable);
    if (!inTcpChannelActive(channel))
        inTcpChannelActiveAddSignalable(channel, signalable);
    else if (sending)
        inTcpChannelSendAddAlertable(channel, alertable);
    else if (receiving)
        inTcpChannelReceiveAddAlertable(channel, alertable);
    const PB_INT left = deadline - pbTimestamp();
    return left > 0 && pbBarrierPassTimed(barrier, left);
}

/* Sends the message and collects as many bytes back; true when all came. */
static int exchange(IN_TCP_CHANNEL *channel, const char *message, char *echo)
{
    const PB_INT length = (PB_INT)strlen(message);
    PB_INT sent = 0, received = 0;
    while (received < length) {
        if (inTcpChannelEnd(channel))
            return 0;
        PB_INT n = 0;
        if (inTcpChannelActive(channel) && sent < length)
            n = inTcpChannelSendBytes(channel, message + sent, length - sent), sent += n;
        else if (inTcpChannelActive(channel))
            n = inTcpChannelReceiveBytes(channel, echo + received, length - received), received += n;
        if (n == 0 && !waitFor(channel, sent < length, 1))
            return 0;
    }
    echo[received] = '\0';
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 4 || atoll(argv[2]) < 1 || atoll(argv[2]) > 65535) {
        fprintf(stderr, "usage: tcp_echo_client ADDRESS PORT MESSAGE\n");
        return 2;
    }
    IN_ADDRESS *address = inAddressTryCreateFromCstr(argv[1], -1);
    if (!address) {
        fprintf(stderr, "tcp_echo_client: not an address: %s\n", argv[1]);
        return 2;
    }
    PB_MODULE_LOADER *loader = pbModuleLoaderCreate();
    PB_STRING *error = NULL;
    if (!pbModuleLoaderLoadCstr(loader, "in", -1, &error) || !pbModuleLoaderStart(loader, &error)) {
        char *why = pbStringConvertToCstr(error, NULL);
        fprintf(stderr, "tcp_echo_client: %s\n", why);
        pbMemFree(why);
        pbObjRelease(error);
        pbObjRelease(loader);
        pbObjRelease(address);
        return 1;
    }
    deadline = pbTimestamp() + 10000;
    barrier = pbBarrierCreate(PB_TRUE);
    alertable = pbAlertableCreateWithBarrier(barrier);
    signalable = pbSignalableCreateWithBarrier(barrier);

    IN_OPTIONS *options = inOptionsCreate();
    inOptionsSetFlags(&options, IN_FLAG_LOOPBACK_ONLY);
    IN_STACK *stack = inStackCreate(options, NULL);
    pbObjRelease(options);
    IN_TCP_ADDRESS *remote = inTcpAddressCreate(address, atoll(argv[2]));
    IN_TCP_CHANNEL *channel =
        inTcpChannelTryCreate(stack, NULL, NULL, NULL, IN_TCP_PORT_INVALID, remote, IN_TCP_FLAG_NO_DELAY, NULL);
    int code = 1;
    char *echo = pbMemAlloc((PB_INT)strlen(argv[3]) + 1);
    if (!channel) {
        fprintf(stderr, "tcp_echo_client: cannot open a channel\n");
    } else if (!exchange(channel, argv[3], echo)) {
        fprintf(stderr, "tcp_echo_client: the connection ended or timed out before the echo\n");
    } else {
        printf("echo: %s\n", echo);
        code = 0;
    }
    if (channel) {
        /* An orderly close: our side is shut; the end comes with the other side's close, which a
         * receive sees (what arrives before it is dropped). */
        inTcpChannelTerminate(channel);
        char rest[512];
        while (!inTcpChannelEnd(channel))
            if (inTcpChannelReceiveBytes(channel, rest, sizeof rest) == 0 && !inTcpChannelEnd(channel) &&
                !waitFor(channel, 0, 1))
                break;
        inTcpChannelEndDelSignalable(channel, signalable);
        inTcpChannelActiveDelSignalable(channel, signalable);
        inTcpChannelSendDelAlertable(channel, alertable);
        inTcpChannelReceiveDelAlertable(channel, alertable);
    }
    pbMemFree(echo);
    pbObjRelease(channel);
    pbObjRelease(remote);
    pbObjRelease(stack);
    pbObjRelease(address);
    pbObjRelease(signalable);
    pbObjRelease(alertable);
    pbObjRelease(barrier);

    pbModuleLoaderStop(loader);
    pbObjRelease(loader);
    return code;
}
