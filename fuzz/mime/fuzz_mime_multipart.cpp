// Multipart unpacking of any body, then decoding of every part. The first line of the input is the
// boundary, the rest the body.
#include <cstring>

#include "fuzz_mime_util.hpp"
#include "mime/mime_coding.h"
#include "mime/mime_multipart.h"
#include "pb/pb_ref.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const void *nl = std::memchr(data, '\n', size);
    if (!nl)
        return 0;
    size_t split = static_cast<const uint8_t *>(nl) - data;
    pb::Ref<PB_STRING> boundary(fuzzString(data, split));
    pb::Ref<MIME_CONTENT_TYPE> ct(mimeContentTypeCreateCstr("multipart/mixed", -1));
    mimeContentTypeSetParameterCstr(&ct, "boundary", -1, boundary.get());
    pb::Ref<PB_BUFFER> content(pbBufferCreateFromBytesCopy(data + split + 1, static_cast<PB_INT>(size - split - 1)));
    pb::Ref<MIME_OPTIONS> mo(mimeOptionsCreate());
    pb::Ref<PB_VECTOR> parts(mimeMultipartTryUnpack(&ct, content.get(), mo.get()));
    if (!parts)
        return 0;
    for (PB_INT i = 0; i < pbVectorLength(parts.get()); ++i) {
        MIME_ENTITY *e = mimeEntityFrom(pbVectorPeekAt(parts.get(), i));
        pb::Ref<PB_BUFFER> body;
        pb::Ref<MIME_CONTENT_TYPE> type;
        pb::Ref<PB_STRING> id;
        mimeDecode(e, mo.get(), &body, &type, &id);
    }
    // What was unpacked packs again (unless ten boundaries collide) and unpacks to equal parts, one
    // by one: headers and bodies.
    if (pbVectorLength(parts.get()) == 0)
        return 0;
    pb::Ref<PB_BUFFER> packed(mimeMultipartTryPack(&ct, parts.get(), mo.get()));
    if (!packed)
        return 0;
    pb::Ref<PB_VECTOR> again(mimeMultipartTryUnpack(&ct, packed.get(), mo.get()));
    FUZZ_CHECK(again && pbVectorLength(again.get()) == pbVectorLength(parts.get()));
    for (PB_INT i = 0; i < pbVectorLength(parts.get()); ++i)
        FUZZ_CHECK(pbObjEquals(pbVectorPeekAt(parts.get(), i), pbVectorPeekAt(again.get(), i)));
    return 0;
}
