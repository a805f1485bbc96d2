/* resolve NAME: asks a default IN stack for the addresses of NAME and prints each one, then the
 * best one for the stack's address.
 *
 * Ownership: every function named ...Create..., ...Vector..., ...ToString or returning an object
 * gives the caller a reference, released here with pbObjRelease once it is no longer used. */
#include <stdio.h>

#include "in/base/in_address.h"
#include "in/base/in_options.h"
#include "in/base/in_stack.h"
#include "in/dns/in_dns_idna.h"
#include "in/dns/in_dns_query.h"
#include "pb/pb_mem.h"
#include "pb/pb_module_loader.h"
#include "pb/pb_string.h"
#include "pb/pb_vector.h"

/* Prints an object's text form followed by a newline; releases nothing it did not make. */
static void printObj(const char *prefix, const void *obj)
{
    PB_STRING *text = pbObjToString(obj);
    char *cstr = pbStringConvertToCstr(text, NULL);
    printf("%s%s\n", prefix, cstr);
    pbMemFree(cstr);
    pbObjRelease(text);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: resolve NAME\n");
        return 2;
    }

    /* The in module must run before a stack is made: the loader finds it beside the libraries. */
    PB_MODULE_LOADER *loader = pbModuleLoaderCreate();
    PB_STRING *error = NULL;
    if (!pbModuleLoaderLoadCstr(loader, "in", -1, &error) || !pbModuleLoaderStart(loader, &error)) {
        char *why = pbStringConvertToCstr(error, NULL);
        fprintf(stderr, "resolve: %s\n", why);
        pbMemFree(why);
        pbObjRelease(error);
        pbObjRelease(loader);
        return 1;
    }

    int code = 0;
    PB_STRING *name = pbStringCreateFromCstr(argv[1], -1);
    if (!inDnsIdnaDomainNameOk(name)) {
        fprintf(stderr, "resolve: not a domain name: %s\n", argv[1]);
        code = 2;
    } else {
        IN_OPTIONS *options = inOptionsCreate();
        IN_STACK *stack = inStackCreate(options, NULL);
        pbObjRelease(options); /* the stack holds its own reference */

        /* Waits at most the stack's max block duration; never null. */
        PB_VECTOR *addresses = inDnsQueryAddressesVectorForDomainName(stack, name, NULL, NULL);
        for (PB_INT i = 0; i < pbVectorLength(addresses); ++i)
            printObj("", pbVectorPeekAt(addresses, i)); /* peeked: the vector keeps the reference */
        if (pbVectorLength(addresses) == 0) {
            fprintf(stderr, "resolve: no address for %s\n", argv[1]);
            code = 1;
        } else {
            /* Answered from the stack's cache: the lookup above has ended. */
            IN_ADDRESS *best = inDnsQueryAddressForDomainName(stack, name, NULL, NULL);
            if (best)
                printObj("best ", best);
            pbObjRelease(best);
        }
        pbObjRelease(addresses);
        pbObjRelease(stack); /* before the module stops */
    }
    pbObjRelease(name);

    pbModuleLoaderStop(loader);
    pbObjRelease(loader);
    return code;
}
