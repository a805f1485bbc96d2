// Entity decoding under options restored from a store. The input is five fields split at NUL bytes:
// the options store (JSON), then the Content-Type, Content-Transfer-Encoding and Content-Id values
// and the body as transmitted; an empty or missing field is absent. What decodes under the options
// must encode under them (the decoded Content-ID passes the encoder's check) and decode again to
// the same body and Content-ID and to the same content type name. The parameters coming back are
// ones the decoded type had, with the same values; only those the options' generation cannot
// write may go missing (non-ASCII values without Unicode or RFC 2231 headers, keys that are no
// RFC 2231 attribute, values the RFC 2231 charset cannot hold).
#include <cstring>
#include <vector>

#include "fuzz_mime_util.hpp"
#include "mime/mime_coding.h"
#include "mime/mime_content_id.h"
#include "mime/mime_options.h"
#include "pb/pb_ref.hpp"
#include "pb/pb_store.h"

namespace {

struct Field {
    const uint8_t *data;
    size_t size;
};

std::vector<Field> split(const uint8_t *data, size_t size, size_t most)
{
    std::vector<Field> fields;
    while (fields.size() + 1 < most) {
        const void *nul = std::memchr(data, 0, size);
        if (!nul)
            break;
        const size_t n = static_cast<const uint8_t *>(nul) - data;
        fields.push_back({data, n});
        data += n + 1;
        size -= n + 1;
    }
    fields.push_back({data, size}); // the body may hold NULs
    return fields;
}

PB_STRING *fieldText(const std::vector<Field> &fields, size_t i)
{
    return i < fields.size() && fields[i].size ? fuzzString(fields[i].data, fields[i].size) : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<Field> fields = split(data, size, 5);
    pb::Ref<PB_STRING> optionsText(fieldText(fields, 0));
    pb::Ref<PB_STORE> optionsStore(optionsText ? pbStoreTryDecodeJson(optionsText.get(), nullptr) : pbStoreCreate());
    if (!optionsStore)
        return 0;
    pb::Ref<MIME_OPTIONS> mo(mimeOptionsRestore(optionsStore.get()));

    pb::Ref<MIME_ENTITY> entity(mimeEntityCreate());
    if (pb::Ref<PB_STRING> v{fieldText(fields, 1)})
        mimeEntitySetContentType(&entity, v.get());
    if (pb::Ref<PB_STRING> v{fieldText(fields, 2)})
        mimeEntitySetContentTransferEncoding(&entity, v.get());
    if (pb::Ref<PB_STRING> v{fieldText(fields, 3)})
        mimeEntitySetContentId(&entity, v.get());
    if (fields.size() == 5 && fields[4].size) {
        pb::Ref<PB_BUFFER> body(pbBufferCreateFromBytesCopy(fields[4].data, static_cast<PB_INT>(fields[4].size)));
        mimeEntitySetBody(&entity, body.get());
    }

    pb::Ref<PB_BUFFER> body;
    pb::Ref<MIME_CONTENT_TYPE> type;
    pb::Ref<PB_STRING> id;
    if (!mimeDecode(entity.get(), mo.get(), &body, &type, &id))
        return 0;
    FUZZ_CHECK(!id || mimeContentIdOk(id.get()));

    pb::Ref<MIME_ENTITY> encoded(mimeEncode(mo.get(), body.get(), type.get(), id.get()));
    // RFC 2231 forms that the options generate must be read back as such.
    const MIME_FLAGS flags = mimeOptionsFlags(mo.get());
    pb::Ref<MIME_OPTIONS> reading(mimeOptionsCreateFrom(mo.get()));
    if (flags & MIME_FLAG_GENERATE_RFC2231_HEADERS)
        mimeOptionsSetFlags(&reading, flags | MIME_FLAG_PARSE_RFC2231_HEADERS);
    pb::Ref<PB_BUFFER> body2;
    pb::Ref<MIME_CONTENT_TYPE> type2;
    pb::Ref<PB_STRING> id2;
    FUZZ_CHECK(mimeDecode(encoded.get(), reading.get(), &body2, &type2, &id2));
    FUZZ_CHECK(static_cast<bool>(body) == static_cast<bool>(body2) && (!body || pbBufferEquals(body.get(), body2.get())));
    FUZZ_CHECK(static_cast<bool>(id) == static_cast<bool>(id2) && (!id || pbStringEquals(id.get(), id2.get())));
    FUZZ_CHECK(static_cast<bool>(type) == static_cast<bool>(type2));
    if (!type)
        return 0;
    pb::Ref<PB_STRING> name(mimeContentTypeName(type.get())), name2(mimeContentTypeName(type2.get()));
    FUZZ_CHECK(pbStringEquals(name.get(), name2.get()));
    for (PB_INT i = 0; i < mimeContentTypeParametersLength(type2.get()); ++i) {
        pb::Ref<PB_STRING> key(mimeContentTypeParameterKeyAt(type2.get(), i));
        pb::Ref<PB_STRING> value(mimeContentTypeParameterValueAt(type2.get(), i));
        pb::Ref<PB_STRING> before(mimeContentTypeParameter(type.get(), key.get()));
        FUZZ_CHECK(before && pbStringEquals(before.get(), value.get()));
    }
    // With Unicode headers and no RFC 2231 generation every parameter is written as it is.
    if ((flags & MIME_FLAG_GENERATE_UNICODE_HEADERS) && !(flags & MIME_FLAG_GENERATE_RFC2231_HEADERS))
        FUZZ_CHECK(mimeContentTypeParametersLength(type2.get()) == mimeContentTypeParametersLength(type.get()));
    return 0;
}
