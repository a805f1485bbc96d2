// The quoted-printable decoder on any bytes: what the input decodes to must survive encoding and
// decoding; the input taken as data must too, and no encoded line may exceed the line length.
#include <cstdlib>
#include <cstring>

#include "pb/pb_ref.hpp"
#include "rfc/rfc_quoted_printable.h"

#define FUZZ_CHECK(expr) ((expr) ? (void)0 : std::abort())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const PB_INT n = static_cast<PB_INT>(size);
    pb::Ref<PB_BUFFER> decoded(rfcQuotedPrintableTryDecodeBytes(data, n, nullptr));
    pb::Ref<RFC_QUOTED_PRINTABLE_OPTIONS> options(rfcQuotedPrintableOptionsCreate());
    PB_INT limit = size > 0 ? 4 + data[0] % 90 : 76;
    rfcQuotedPrintableOptionsSetLineLength(&options, limit);
    if (size > 1 && data[1] & 1)
        rfcQuotedPrintableOptionsSetBinary(&options, PB_TRUE);
    pb::Ref<PB_BUFFER> text(rfcQuotedPrintableEncodeBytes(data, n, options.get()));
    const uint8_t *t = pbBufferBacking(text.get());
    PB_INT len = pbBufferLength(text.get()), line = 0;
    for (PB_INT i = 0; i < len; ++i) {
        if (t[i] == '\r' && i + 1 < len && t[i + 1] == '\n') {
            line = 0;
            ++i;
            continue;
        }
        FUZZ_CHECK(++line <= limit);
    }
    pb::Ref<PB_BUFFER> back(rfcQuotedPrintableTryDecode(text.get(), options.get()));
    FUZZ_CHECK(back && pbBufferEquals(back.get(), pb::Ref<PB_BUFFER>(pbBufferCreateFromBytesCopy(data, n)).get()));
    // What the raw input decodes to encodes (as binary, so that line ends are data) and decodes back.
    if (decoded) {
        pb::Ref<RFC_QUOTED_PRINTABLE_OPTIONS> binary(rfcQuotedPrintableOptionsCreate());
        rfcQuotedPrintableOptionsSetBinary(&binary, PB_TRUE);
        pb::Ref<PB_BUFFER> again(rfcQuotedPrintableEncode(decoded.get(), binary.get()));
        pb::Ref<PB_BUFFER> twice(rfcQuotedPrintableTryDecode(again.get(), binary.get()));
        FUZZ_CHECK(twice && pbBufferEquals(twice.get(), decoded.get()));
    }
    return 0;
}
