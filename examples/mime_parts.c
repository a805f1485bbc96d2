/* mime_parts FILE: reads a MIME message whose header holds a multipart Content-Type field and prints,
 * for each body part, its Content-Type and the length of its decoded body.
 *
 * Ownership: ...Create..., ...Try..., the entity's getters and mimeDecode's outputs give the caller a
 * reference, released here with pbObjRelease; pbVectorPeekAt and pbBufferBacking lend. */
#include <stdio.h>
#include <strings.h>

#include "mime/mime_coding.h"
#include "mime/mime_content_type.h"
#include "mime/mime_entity.h"
#include "mime/mime_multipart.h"
#include "pb/pb_file.h"
#include "pb/pb_mem.h"
#include "pb/pb_module_loader.h"

/* The unfolded value of the header's Content-Type field, or null; *bodyOffset is where the body
 * starts, after the empty line that ends the header. */
static PB_STRING *headerContentType(PB_BUFFER *message, PB_INT *bodyOffset)
{
    const char *bytes = (const char *)pbBufferBacking(message);
    const PB_INT length = pbBufferLength(message);
    PB_STRING *value = NULL;
    int inField = 0;
    PB_INT pos = 0;
    while (pos < length) {
        PB_INT end = pos;
        while (end < length && bytes[end] != '\n')
            ++end;
        const PB_INT next = end < length ? end + 1 : end;
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        const char *line = bytes + pos;
        const PB_INT n = end - pos;
        pos = next;
        if (n == 0)
            break;
        if (line[0] == ' ' || line[0] == '\t') {
            if (inField) /* a folded continuation of the field */
                pbStringAppendCstr(&value, line, n);
            continue;
        }
        inField = n >= 13 && strncasecmp(line, "Content-Type:", 13) == 0;
        if (inField) {
            pbObjRelease(value); /* a later field replaces an earlier one */
            value = pbStringCreateFromCstr(line + 13, n - 13);
        }
    }
    *bodyOffset = pos;
    return value;
}

static void printPart(PB_INT index, MIME_ENTITY *part, MIME_OPTIONS *options)
{
    PB_STRING *type = mimeEntityContentType(part); /* raw field value, null when absent */
    char *typeText = type ? pbStringConvertToCstr(type, NULL) : NULL;
    PB_BUFFER *body = NULL;
    if (mimeDecode(part, options, &body, NULL, NULL))
        printf("part %lld: %s, %lld bytes\n", (long long)index, typeText ? typeText : "text/plain (default)",
               (long long)pbBufferLength(body));
    else
        printf("part %lld: %s, not decodable\n", (long long)index, typeText ? typeText : "text/plain (default)");
    pbObjRelease(body);
    pbMemFree(typeText);
    pbObjRelease(type);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: mime_parts FILE\n");
        return 2;
    }

    PB_MODULE_LOADER *loader = pbModuleLoaderCreate();
    PB_STRING *error = NULL;
    if (!pbModuleLoaderLoadCstr(loader, "mime", -1, &error) || !pbModuleLoaderStart(loader, &error)) {
        char *why = pbStringConvertToCstr(error, NULL);
        fprintf(stderr, "mime_parts: %s\n", why);
        pbMemFree(why);
        pbObjRelease(error);
        pbObjRelease(loader);
        return 1;
    }

    int code = 1;
    MIME_OPTIONS *options = mimeOptionsCreate();
    PB_BUFFER *message = pbFileTryReadBufferCstr(argv[1], -1);
    PB_INT bodyOffset = 0;
    PB_STRING *field = message ? headerContentType(message, &bodyOffset) : NULL;
    MIME_CONTENT_TYPE *contentType = field ? mimeContentTypeTryDecode(field, options) : NULL;
    if (!message) {
        fprintf(stderr, "mime_parts: %s: cannot read\n", argv[1]);
    } else if (!contentType) {
        fprintf(stderr, "mime_parts: %s: no usable Content-Type field in the header\n", argv[1]);
    } else {
        PB_BUFFER *body = pbBufferCreateFromInner(message, bodyOffset, pbBufferLength(message) - bodyOffset);
        PB_VECTOR *parts = mimeMultipartTryUnpack(&contentType, body, options);
        if (!parts) {
            fprintf(stderr, "mime_parts: %s: not a multipart body\n", argv[1]);
        } else {
            for (PB_INT i = 0; i < pbVectorLength(parts); ++i)
                printPart(i + 1, mimeEntityFrom(pbVectorPeekAt(parts, i)), options);
            code = 0;
        }
        pbObjRelease(parts);
        pbObjRelease(body);
    }
    pbObjRelease(contentType);
    pbObjRelease(field);
    pbObjRelease(message);
    pbObjRelease(options);

    pbModuleLoaderStop(loader);
    pbObjRelease(loader);
    return code;
}
