// Sealing and opening a 4 KB text, as the secure settings and the uploader hand-off do.
#include "core/Crypti.h"

#include <benchmark/benchmark.h>

namespace {

const QString kPwd = QStringLiteral("gB7mQ2_wYp5tKc9vZs3hRn8_Lf4xJd6e");

// The 54-character fragment is appended 76 times, giving 4104 characters, and the tail is cut to
// leave exactly 4096.
QString text4k() {
    QString t;
    while (t.size() < 4096)
        t += QStringLiteral("{\"s3access\":\"AKIAEXAMPLE\",\"token\":\"0123456789abcdef\"},");
    return t.left(4096);
}

void BM_Encrypt4K(benchmark::State& state) {
    const QString text = text4k();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crypti::encrypt(text, kPwd));
    // The text is pure ASCII, so its 4096 characters count as 4096 bytes in UTF-8.
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Encrypt4K)->Unit(benchmark::kMicrosecond);

void BM_Decrypt4K(benchmark::State& state) {
    // Sealed once before the loop, so the timing covers decryption alone.
    const QString sealed = *Crypti::encrypt(text4k(), kPwd);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crypti::decrypt(sealed, kPwd));
    // Counts the opened text, not the sealed string, so the rate compares directly with
    // BM_Encrypt4K.
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Decrypt4K)->Unit(benchmark::kMicrosecond);

// Works from the password alone, with no text, hence no byte rate.
void BM_MakeKey(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Crypti::makeKey(kPwd));
}
BENCHMARK(BM_MakeKey)->Unit(benchmark::kMicrosecond);

} // namespace
