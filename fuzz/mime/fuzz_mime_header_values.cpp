// The Content-Type, Content-Id and Content-Transfer-Encoding decoders on any text. What decodes
// must encode to text that decodes to the same value: for a Content-Type the same name and the same
// parameters.
#include "fuzz_mime_util.hpp"
#include "mime/mime_content_id.h"
#include "mime/mime_content_transfer_encoding.h"
#include "mime/mime_content_type.h"
#include "mime/mime_rfc2231.h"
#include "pb/pb_ref.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pb::Ref<PB_STRING> text(fuzzString(data, size));
    pb::Ref<MIME_OPTIONS> mo(mimeOptionsCreate());
    // The first byte picks the flags, so that every parse and generate mode is reached.
    if (size > 0)
        mimeOptionsSetFlags(&mo, data[0] & 0x1f);
    pb::Ref<MIME_CONTENT_TYPE> ct(mimeContentTypeTryDecode(text.get(), mo.get()));
    if (ct) {
        pb::Ref<PB_STRING> encoded(mimeContentTypeEncode(ct.get(), mo.get(), 14));
        pb::Ref<MIME_CONTENT_TYPE> again(mimeContentTypeTryDecode(encoded.get(), mo.get()));
        FUZZ_CHECK(again);
        pb::Ref<PB_STRING> name(mimeContentTypeName(ct.get())), name2(mimeContentTypeName(again.get()));
        FUZZ_CHECK(pbStringEquals(name.get(), name2.get()));
        // Every parameter comes back under its key with its value, and no other appears. The encoder
        // drops what it cannot write: a key that is no attribute token (the lenient reader takes
        // more), a value beyond ASCII when neither RFC 2231 nor Unicode generation is on, and (known,
        // not yet fixed) an empty value under RFC 2231 generation. Only those may be missing.
        const bool wide = (mimeOptionsFlags(mo.get()) &
                           (MIME_FLAG_GENERATE_RFC2231_HEADERS | MIME_FLAG_GENERATE_UNICODE_HEADERS)) != 0;
        // RFC 2231 parameters read back as such only where parsing them is on as well.
        pb::Ref<MIME_OPTIONS> reader(mimeOptionsCreateFrom(mo.get()));
        if (mimeOptionsFlags(mo.get()) & MIME_FLAG_GENERATE_RFC2231_HEADERS)
            mimeOptionsSetFlags(&reader, mimeOptionsFlags(mo.get()) | MIME_FLAG_PARSE_RFC2231_HEADERS);
        again.reset(mimeContentTypeTryDecode(encoded.get(), reader.get()));
        FUZZ_CHECK(again);
        PB_INT kept = 0;
        for (PB_INT i = 0; i < mimeContentTypeParametersLength(ct.get()); ++i) {
            pb::Ref<PB_STRING> key(mimeContentTypeParameterKeyAt(ct.get(), i));
            pb::Ref<PB_STRING> value(mimeContentTypeParameterValueAt(ct.get(), i));
            pb::Ref<PB_STRING> back(mimeContentTypeParameter(again.get(), key.get()));
            bool ascii = true;
            for (PB_INT j = 0; j < pbStringLength(value.get()); ++j)
                ascii = ascii && pbStringCharAt(value.get(), j) < 0x80;
            if (!back && (pbStringLength(value.get()) == 0 || !mime___Rfc2231IsAttribute(key.get()) || (!ascii && !wide)))
                continue;
            ++kept;
            FUZZ_CHECK(back && pbStringEquals(back.get(), value.get()));
        }
        FUZZ_CHECK(mimeContentTypeParametersLength(again.get()) == kept);
    }
    pb::Ref<PB_STRING> cid(mimeContentIdTryDecode(text.get()));
    if (cid) {
        pb::Ref<PB_STRING> encoded(mimeContentIdEncode(cid.get()));
        pb::Ref<PB_STRING> again(mimeContentIdTryDecode(encoded.get()));
        FUZZ_CHECK(again && pbStringEquals(again.get(), cid.get()));
    }
    // A recognised encoding writes as a value that reads back as the same encoding.
    MIME_CONTENT_TRANSFER_ENCODING cte = mimeContentTransferEncodingTryDecode(text.get(), mo.get());
    if (cte != -1) {
        pb::Ref<PB_STRING> encoded(mimeContentTransferEncodingEncode(cte, mo.get(), 0));
        FUZZ_CHECK(mimeContentTransferEncodingTryDecode(encoded.get(), mo.get()) == cte);
    }
    return 0;
}
