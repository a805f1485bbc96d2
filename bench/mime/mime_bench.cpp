// Content-Type decoding and multipart unpacking, each against GMime 3 doing the same work in the
// same run. The ratios (ours / GMime, from the medians when the run has repetitions; below 1 means
// we are faster) are printed at the end.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <string>

#include "../bench_ratio.hpp"

#include "mime/mime_content_type.h"
#include "mime/mime_entity.h"
#include "mime/mime_module.h"
#include "mime/mime_multipart.h"
#include "pb/pb_ref.hpp"

namespace {

const char kContentType[] =
    "text/plain; charset=\"utf-8\"; format=flowed; delsp=yes;\r\n name=\"quarterly report 2024.txt\"; "
    "title*0*=UTF-8''r%C3%A9sum%C3%A9%20of%20the%20;\r\n title*1=year";

void BM_GmimeContentTypeParse(benchmark::State &state)
{
    GMimeParserOptions *options = g_mime_parser_options_get_default();
    for (auto _ : state) {
        GMimeContentType *ct = g_mime_content_type_parse(options, kContentType);
        benchmark::DoNotOptimize(g_mime_content_type_get_parameter(ct, "title"));
        g_object_unref(ct);
    }
}

void BM_MimeContentTypeDecode(benchmark::State &state)
{
    pb::Ref<PB_STRING> text(pbStringCreateFromCstr(kContentType, -1));
    pb::Ref<MIME_OPTIONS> mo(mimeOptionsCreate());
    for (auto _ : state) {
        pb::Ref<MIME_CONTENT_TYPE> ct(mimeContentTypeTryDecode(text.get(), mo.get()));
        pb::Ref<PB_STRING> title(mimeContentTypeParameterCstr(ct.get(), "title", -1));
        benchmark::DoNotOptimize(title.get());
    }
}

const std::string kBoundary = "=_bench_boundary_0123456789";

// Ten parts of 10 KiB of text lines, each with the three MIME fields.
const std::string &multipartBody()
{
    static const std::string body = [] {
        std::string out;
        for (int part = 0; part < 10; ++part) {
            out += "--" + kBoundary + "\r\n";
            out += "Content-Type: text/plain; charset=utf-8\r\n";
            out += "Content-Transfer-Encoding: 7bit\r\n";
            out += "Content-Id: <part" + std::to_string(part) + "@bench>\r\n\r\n";
            std::string text;
            while (text.size() < 10 * 1024 - 64)
                text += "Line " + std::to_string(text.size()) + " of part " + std::to_string(part) +
                        ": the quick brown fox jumps over the lazy dog.\r\n";
            out += text.substr(0, 10 * 1024 - 2) + "\r\n";
        }
        out += "--" + kBoundary + "--\r\n";
        return out;
    }();
    return body;
}

void BM_GmimeMultipartParse(benchmark::State &state)
{
    const std::string message = "Content-Type: multipart/mixed; boundary=\"" + kBoundary + "\"\r\n\r\n" + multipartBody();
    for (auto _ : state) {
        GMimeStream *stream = g_mime_stream_mem_new_with_buffer(message.data(), message.size());
        GMimeParser *parser = g_mime_parser_new_with_stream(stream);
        GMimeObject *object = g_mime_parser_construct_part(parser, nullptr);
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            GMimePart *part = GMIME_PART(g_mime_multipart_get_part(multipart, i));
            benchmark::DoNotOptimize(g_mime_part_get_content(part));
            benchmark::DoNotOptimize(g_mime_object_get_content_id(GMIME_OBJECT(part)));
        }
        if (count != 10)
            state.SkipWithError("GMime did not find ten parts");
        g_object_unref(object);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}

void BM_MimeMultipartUnpack(benchmark::State &state)
{
    const std::string &body = multipartBody();
    pb::Ref<PB_BUFFER> content(pbBufferCreateFromBytesCopy(body.data(), static_cast<PB_INT>(body.size())));
    pb::Ref<MIME_CONTENT_TYPE> ct(mimeContentTypeCreateCstr("multipart/mixed", -1));
    mimeContentTypeSetParameterCstrCstrValue(&ct, "boundary", -1, kBoundary.c_str(), -1);
    pb::Ref<MIME_OPTIONS> mo(mimeOptionsCreate());
    for (auto _ : state) {
        pb::Ref<PB_VECTOR> parts(mimeMultipartTryUnpack(&ct, content.get(), mo.get()));
        if (!parts || pbVectorLength(parts.get()) != 10)
            state.SkipWithError("unpack did not find ten parts");
        benchmark::DoNotOptimize(parts.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}

BENCHMARK(BM_GmimeContentTypeParse);
BENCHMARK(BM_MimeContentTypeDecode);
BENCHMARK(BM_GmimeMultipartParse);
BENCHMARK(BM_MimeMultipartUnpack);

} // namespace

int main(int argc, char **argv)
{
    g_mime_init();
    mimeModule()->startup();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"BM_MimeContentTypeDecode", "BM_GmimeContentTypeParse"},
        {"BM_MimeMultipartUnpack", "BM_GmimeMultipartParse"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    mimeModule()->shutdown();
    g_mime_shutdown();
    return 0;
}
