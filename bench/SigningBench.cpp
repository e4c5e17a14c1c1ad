// Signing S3 requests: 1,000 signed PUTs (canonical request, string to sign, key derivation, signature),
// 1,000 presigned links, and the body hash of a 6 MB upload, the largest the S3 target sends.
#include "upload/S3Lean.h"
#include "upload/SigV4.h"

#include "BenchSmoke.h"

#include <benchmark/benchmark.h>

namespace {

// Smoke runs do 10 requests an iteration instead of 1,000. The benchmark names keep their 1000, so
// compare the items rate, not the time, between the two modes.
const int requests = benchSmoke(1000, 10);

void BM_Sign1000Puts(benchmark::State& state) {
    // Hashed once outside the loop, so the timing covers signing without the body hash, which
    // BM_HashBody6MB measures.
    const QString payloadHash = SigV4::sha256Hex("body");
    // One instant feeds both the x-amz-date header and the signer; SigV4 needs the two to agree.
    const QDateTime instant = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        for (int i = 0; i < requests; ++i) {
            // Built anew for each request, so the cost of the header list and date text counts
            // too.
            const SigV4::Headers headers{{"content-type", "image/png"},
                                         {"host", "shots.s3.eu-west-1.amazonaws.com"},
                                         {"x-amz-content-sha256", payloadHash},
                                         {"x-amz-date", SigV4::requestDate(instant)}};
            benchmark::DoNotOptimize(SigV4::signHeaders("AKIAEXAMPLE", "secret", "eu-west-1", "s3", instant,
                                                        "PUT", "/screens/SCR-" + QString::number(i) + ".png",
                                                        {}, headers, payloadHash));
        }
    }
    // Counts signatures, not iterations: 5 iterations of 1,000 give 5,000 items.
    state.SetItemsProcessed(state.iterations() * requests);
}
BENCHMARK(BM_Sign1000Puts)->Unit(benchmark::kMillisecond);

void BM_Presign1000Links(benchmark::State& state) {
    // The client is made before timing starts, so only link generation is measured.
    const auto client = S3Lean::make("AKIAEXAMPLE", "secret", "eu-west-1", std::nullopt);
    for (auto _ : state)
        for (int i = 0; i < requests; ++i)
            benchmark::DoNotOptimize(
                client->generateDownloadURL("shots", "SCR-" + QString::number(i) + ".png", 604800));
    state.SetItemsProcessed(state.iterations() * requests);
}
BENCHMARK(BM_Presign1000Links)->Unit(benchmark::kMillisecond);

void BM_HashBody6MB(benchmark::State& state) {
    // 6 * 1024 * 1024 = 6,291,456 bytes, or 1,048,576 in a smoke run.
    const QByteArray body(benchSmoke(6, 1) * 1024 * 1024, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(SigV4::sha256Hex(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_HashBody6MB)->Unit(benchmark::kMillisecond);

} // namespace
