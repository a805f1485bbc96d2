/* udp_send ADDRESS PORT MESSAGE [COUNT]: sends MESSAGE COUNT times (default 1) as datagrams from a
 * UDP channel on a loopback-only stack and prints the local address it sent from.
 *
 * Ownership: ...Create..., ...TryCreate... and the address getters give the caller a reference,
 * released here with pbObjRelease. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "in/base/in_flags.h"
#include "in/base/in_options.h"
#include "in/udp/in_udp_channel.h"
#include "in/udp/in_udp_flags.h"
#include "pb/pb_mem.h"
#include "pb/pb_module_loader.h"

int main(int argc, char **argv)
{
    const PB_INT count = argc > 4 ? atoll(argv[4]) : 1;
    if (argc < 4 || argc > 5 || atoll(argv[2]) < 1 || atoll(argv[2]) > 65535 || count < 1) {
        fprintf(stderr, "usage: udp_send ADDRESS PORT MESSAGE [COUNT]\n");
        return 2;
    }
    IN_ADDRESS *address = inAddressTryCreateFromCstr(argv[1], -1);
    if (!address) {
        fprintf(stderr, "udp_send: not an address: %s\n", argv[1]);
        return 2;
    }
    PB_MODULE_LOADER *loader = pbModuleLoaderCreate();
    PB_STRING *error = NULL;
    if (!pbModuleLoaderLoadCstr(loader, "in", -1, &error) || !pbModuleLoaderStart(loader, &error)) {
        char *why = pbStringConvertToCstr(error, NULL);
        fprintf(stderr, "udp_send: %s\n", why);
        pbMemFree(why);
        pbObjRelease(error);
        pbObjRelease(loader);
        pbObjRelease(address);
        return 1;
    }

    IN_OPTIONS *options = inOptionsCreate();
    inOptionsSetFlags(&options, IN_FLAG_LOOPBACK_ONLY);
    IN_STACK *stack = inStackCreate(options, NULL);
    pbObjRelease(options);
    /* A send-only channel: what comes back to its port is not read. */
    IN_UDP_CHANNEL *channel = inUdpChannelTryCreate(stack, NULL, NULL, NULL, -1, IN_UDP_FLAG_NO_RECEIVE, NULL);
    IN_UDP_ADDRESS *remote = inUdpAddressCreate(address, atoll(argv[2]));
    int code = 1;
    if (!channel) {
        fprintf(stderr, "udp_send: cannot bind\n");
    } else {
        for (PB_INT i = 0; i < count; ++i)
            inUdpChannelSendBytes(channel, remote, argv[3], (PB_INT)strlen(argv[3]));
        IN_UDP_ADDRESS *local = inUdpChannelLocalAddress(channel);
        IN_ADDRESS *localAddress = inUdpAddressAddress(local);
        PB_STRING *text = inAddressToString(localAddress);
        char *cstr = pbStringConvertToCstr(text, NULL);
        printf("sent %lld datagrams from %s %lld\n", (long long)count, cstr, (long long)inUdpAddressPort(local));
        pbMemFree(cstr);
        pbObjRelease(text);
        pbObjRelease(localAddress);
        pbObjRelease(local);
        code = inUdpChannelError(channel) ? 1 : 0;
    }
    pbObjRelease(remote);
    pbObjRelease(channel);
    pbObjRelease(stack);
    pbObjRelease(address);

    pbModuleLoaderStop(loader);
    pbObjRelease(loader);
    return code;
}
