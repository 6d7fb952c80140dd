// The radix-2 FFT against KissFFT (float library and its double-precision C++ template) on the same
// data in the same run. Our figure includes pulling every sample through the callback, as a
// spectrum view does; the references transform an array.
#include <benchmark/benchmark.h>

#include "MviGraphCurveFFT.h"

#include <chrono>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#ifdef MV_HAVE_KISSFFT
#include <kiss_fft.h>
#include <kissfft.hh>
#endif

using namespace mv;

namespace {

// Compares TFFTClass with KissFFT on identical noise. Small wrapper structs prepare input and plan
// in their constructors and offer the same Run, so the timed loops hold only the transform and a
// DoNotOptimize that keeps its result alive. BM_MvFFT also times all three wrappers through
// SecondsPerCall to form its ratios, while the KissFFT benchmarks give their own rates. The
// generator has a fixed seed, so equal lengths get equal samples, rounded to float for the float
// library.
std::vector<TComplex> Noise(int32_t n)
{
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<TComplex> x(static_cast<size_t>(n));
    for (TComplex& c : x)
        c = {u(rng), u(rng)};
    return x;
}

// Seconds per call of f, over at least 50 ms.
template <class F>
double SecondsPerCall(F&& f)
{
    using clk = std::chrono::steady_clock;
    long calls = 0;
    const auto start = clk::now();
    double elapsed = 0.0;
    do {
        // Sixteen calls per clock reading keep the clock's own cost small for short transforms. A
        // call of 1 ms takes four batches: 48 ms is still under the limit, so it stops at 64
        // calls.
        for (int i = 0; i < 16; ++i)
            f();
        calls += 16;
        elapsed = std::chrono::duration<double>(clk::now() - start).count();
    } while (elapsed < 0.05);
    return elapsed / double(calls);
}

struct TOurs
{
    TFFTClass fft;
    std::vector<TComplex> x;
    explicit TOurs(int32_t n) : x(Noise(n))
    {
        fft.SetSampleNum(n);
        // The callback holds this, so the object must stay where it was built; a copy would still
        // read the samples of the first one.
        fft.SetOnGetFFTSample([this](int32_t i, TComplex& v) { v = x[size_t(i)]; });
    }
    void Run()
    {
        fft.DoFFT();
        benchmark::DoNotOptimize(fft.GetTransformedData(1));
    }
};

#ifdef MV_HAVE_KISSFFT
struct TKissFloat
{
    kiss_fft_cfg cfg;
    std::vector<kiss_fft_cpx> in, out;
    // The 0 selects the forward transform, and the two null pointers make KissFFT allocate the
    // plan itself.
    explicit TKissFloat(int32_t n) : cfg(kiss_fft_alloc(n, 0, nullptr, nullptr)), in(size_t(n)), out(size_t(n))
    {
        const std::vector<TComplex> x = Noise(n);
        for (size_t i = 0; i < x.size(); ++i)
            in[i] = {float(x[i].Real), float(x[i].Imag)};
    }
    ~TKissFloat() { kiss_fft_free(cfg); }
    // The plan is a raw pointer freed in the destructor, so a copy would free it twice.
    TKissFloat(const TKissFloat&) = delete;
    TKissFloat& operator=(const TKissFloat&) = delete;
    void Run()
    {
        kiss_fft(cfg, in.data(), out.data());
        benchmark::DoNotOptimize(out[1]);
    }
};

struct TKissDouble
{
    kissfft<double> fft;
    std::vector<std::complex<double>> in, out;
    // false means not inverse, the same direction as in TKissFloat.
    explicit TKissDouble(int32_t n) : fft(size_t(n), false), in(size_t(n)), out(size_t(n))
    {
        const std::vector<TComplex> x = Noise(n);
        for (size_t i = 0; i < x.size(); ++i)
            in[i] = {x[i].Real, x[i].Imag};
    }
    void Run()
    {
        fft.transform(in.data(), out.data());
        benchmark::DoNotOptimize(out[1]);
    }
};
#endif

void SetRate(benchmark::State& state, int32_t n)
{
    // 1000 passes of 1024 points count as 1,024,000 samples, divided by the measured time.
    state.counters["samples/s"] =
        benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
}

void BM_MvFFT(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    TOurs ours(n);
    for (auto _ : state)
        ours.Run();
    SetRate(state, n);
#ifdef MV_HAVE_KISSFFT
    // the references timed here as well, so the ratios come from one run on one machine state
    TKissFloat kf(n);
    TKissDouble kd(n);
    // These timings run after the measured loop and do not enter samples/s, but add at least 150
    // ms to each call of the benchmark.
    const double tOurs = SecondsPerCall([&] { ours.Run(); });
    const double tKf = SecondsPerCall([&] { kf.Run(); });
    const double tKd = SecondsPerCall([&] { kd.Run(); });
    // Above 1 means slower than KissFFT: 30 µs against 20 µs gives 1.5.
    state.counters["ratio_vs_kiss_float"] = tOurs / tKf;
    state.counters["ratio_vs_kiss_double"] = tOurs / tKd;
#endif
}
// The lengths are powers of two, as radix-2 needs, and match those of the KissFFT benchmarks so
// that the rows can be compared.
BENCHMARK(BM_MvFFT)->Arg(1024)->Arg(4096)->Arg(32768);

#ifdef MV_HAVE_KISSFFT
void BM_KissFloat(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    TKissFloat kf(n);
    for (auto _ : state)
        kf.Run();
    SetRate(state, n);
}
BENCHMARK(BM_KissFloat)->Arg(1024)->Arg(4096)->Arg(32768);

void BM_KissDouble(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    TKissDouble kd(n);
    for (auto _ : state)
        kd.Run();
    SetRate(state, n);
}
BENCHMARK(BM_KissDouble)->Arg(1024)->Arg(4096)->Arg(32768);
#endif

} // namespace
