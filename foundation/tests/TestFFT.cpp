/*
 * Checks the FFT class against a slow direct DFT in long double, for lengths from 2 to 32768 and
 * three kinds of signal. The class pulls its samples through a callback, so a test sets the length
 * and the source, runs a transform and then reads the lines from the object. A later transform or
 * a single-line calculation overwrites these results, which is why several tests copy them first.
 * The remaining tests cover single lines, known spectra, refused lengths and errors from the
 * callback.
 */
#include <gtest/gtest.h>

#include "MviGraphCurveFFT.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <set>
#include <vector>

using namespace mv;

namespace {

using cld = std::complex<long double>;

// Direct DFT of one line in long double, the angle reduced exactly (n*k mod N) into a table of
// e^(-2 pi i m / N).
std::vector<cld> UnitRoots(int64_t n)
{
    std::vector<cld> w(static_cast<size_t>(n));
    for (int64_t m = 0; m < n; ++m) {
        const long double a = -2.0L * std::numbers::pi_v<long double> * static_cast<long double>(m) / static_cast<long double>(n);
        w[size_t(m)] = cld(std::cos(a), std::sin(a));
    }
    return w;
}

// The index product is reduced in 64 bits, so the angle loses nothing for large i and k. A
// positive sign is the forward direction, a negative one takes the conjugate roots for the
// inverse. The sum is not divided by N, the caller does that through its scale.
cld DirectLine(const std::vector<TComplex>& x, const std::vector<cld>& roots, int64_t k, int sign)
{
    const int64_t n = int64_t(x.size());
    cld sum = 0;
    for (int64_t i = 0; i < n; ++i) {
        const cld w = roots[size_t((i * k) % n)];
        sum += cld(x[size_t(i)].Real, x[size_t(i)].Imag) * (sign > 0 ? w : std::conj(w));
    }
    return sum;
}

enum class Signal { Sine, Square, Noise };

std::vector<TComplex> MakeSignal(Signal s, int32_t n)
{
    std::vector<TComplex> x(static_cast<size_t>(n));
    // The seed depends on the length alone, so a failure can be repeated with the same data.
    std::mt19937_64 rng(uint64_t(n) * 7919u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // The lower limit of 2 keeps period / 2 at 1 or more and avoids a division by zero below for
    // short blocks. With n = 64 the period is 8, four samples of 1 and then four of -1.
    const int32_t period = std::max(2, n / 8);
    for (int32_t i = 0; i < n; ++i) {
        switch (s) {
        case Signal::Sine:   // not a whole number of periods: every line carries something
            x[size_t(i)] = {std::sin(2 * std::numbers::pi * 3.3 * i / n + 0.3), 0.0};
            break;
        case Signal::Square:
            x[size_t(i)] = {((i / (period / 2)) % 2) ? -1.0 : 1.0, 0.0};
            break;
        case Signal::Noise:
            x[size_t(i)] = {u(rng), u(rng)};
            break;
        }
    }
    return x;
}

// The direct sum costs N steps a line, so checking all lines of a block of 32768 would take about
// 10^9 steps. Larger blocks check at most 16 + 16 + 5 + 24 = 61 lines, and the set removes
// duplicates.
std::vector<int64_t> LinesToCheck(int32_t n)
{
    if (n <= 1024) {
        std::vector<int64_t> all(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k)
            all[size_t(k)] = k;
        return all;
    }
    // large blocks: the lines where the test signals peak, both ends, the middle, and random ones
    std::set<int64_t> s;
    for (int64_t k = 0; k < 16; ++k) {
        s.insert(k);
        s.insert(n - 1 - k);
    }
    for (int64_t k = n / 2 - 2; k <= n / 2 + 2; ++k)
        s.insert(k);
    std::mt19937 rng(static_cast<uint32_t>(n));
    for (int i = 0; i < 24; ++i)
        s.insert(int64_t(rng() % uint32_t(n)));
    return {s.begin(), s.end()};
}

// Relates the largest error to the largest reference line, not line by line, since lines that are
// nearly zero would give huge ratios from rounding alone. It reads the current results of the
// object, so it has to run before the next transform. A signal of zeros would give 0 / 0, and that
// NaN fails the EXPECT_LT of the callers.
double MaxRelError(const TFFTClass& fft, const std::vector<TComplex>& x, int sign, double scale)
{
    double maxRef = 0.0;
    double maxErr = 0.0;
    const std::vector<cld> roots = UnitRoots(int64_t(x.size()));
    for (int64_t k : LinesToCheck(int32_t(x.size()))) {
        const cld ref = DirectLine(x, roots, k, sign) / (long double)scale;
        const TComplex got = fft.GetTransformedData(int32_t(k));
        maxRef = std::max(maxRef, double(std::abs(ref)));
        maxErr = std::max(maxErr, double(std::abs(cld(got.Real, got.Imag) - ref)));
    }
    return maxErr / maxRef;
}

} // namespace

TEST(FFT, AgreesWithDirectDFT)
{
    // One object serves all lengths, so tables or results left over from the previous length would
    // show up as errors.
    TFFTClass fft;
    for (int32_t n = 2; n <= 32768; n *= 2) {
        for (Signal s : {Signal::Sine, Signal::Square, Signal::Noise}) {
            const std::vector<TComplex> x = MakeSignal(s, n);
            fft.SetSampleNum(n);
            // The callback holds a reference to x, which ends with this pass. It has to be set
            // again before the next transform.
            fft.SetOnGetFFTSample([&](int32_t i, TComplex& v) { v = x[size_t(i)]; });
            fft.DoFFT();
            EXPECT_LT(MaxRelError(fft, x, +1, 1.0), 1e-9) << "forward N=" << n << " signal " << int(s);
            // The inverse pulls the same samples from the callback again and does not use the
            // forward result. It is therefore compared with a direct sum of opposite sign divided
            // by N.
            fft.DoInvFFT();
            EXPECT_LT(MaxRelError(fft, x, -1, double(n)), 1e-9) << "inverse N=" << n << " signal " << int(s);
        }
    }
}

// Real samples through the real source: every line (the mirrored upper half too), the inverse
// from the same source, and a single line, as the complex source gives them.
TEST(FFT, RealSourceAgreesWithDirectDFT)
{
    TFFTClass fft;
    for (int32_t n = 2; n <= 32768; n *= 2) {
        for (Signal s : {Signal::Sine, Signal::Square, Signal::Noise}) {
            std::vector<TComplex> x = MakeSignal(s, n);
            for (TComplex& c : x)
                c.Imag = 0;
            fft.SetSampleNum(n);
            // The real source is asked for blocks: num samples starting at first, written to v
            // from index 0.
            fft.SetOnGetFFTRealSamples([&](int32_t first, int32_t num, double* v) {
                for (int32_t i = 0; i < num; ++i)
                    v[i] = x[size_t(first + i)].Real;
            });
            fft.DoFFT();
            EXPECT_LT(MaxRelError(fft, x, +1, 1.0), 1e-9) << "forward N=" << n << " signal " << int(s);
            // One element more than the n / 2 lines, preset to -1, shows whether LineAmplitudes
            // writes past its range.
            std::vector<float> amp(size_t(n / 2) + 1, -1.0f);
            fft.LineAmplitudes(amp.data(), 3.0);
            for (int32_t k = 0; k < n / 2; ++k) {
                const TComplex c = fft.GetTransformedData(k);
                // The comparison is exact, so the amplitudes have to be computed in double and
                // rounded to float at the end.
                ASSERT_EQ(amp[size_t(k)], float(std::sqrt(c.Real * c.Real + c.Imag * c.Imag) / 3.0)) << n << " line " << k;
            }
            EXPECT_EQ(amp[size_t(n / 2)], -1.0f) << "only the lower lines";
            const int32_t line = std::min(n - 1, 3);
            // Has to be read before CalcFrequency, which puts its result into index 0.
            const TComplex want = fft.GetTransformedData(line);
            fft.CalcFrequency(uint16_t(line));
            EXPECT_NEAR(fft.GetTransformedData(0).Real, want.Real, 1e-9 * n) << n;
            EXPECT_NEAR(fft.GetTransformedData(0).Imag, want.Imag, 1e-9 * n) << n;
            fft.DoInvFFT();
            EXPECT_LT(MaxRelError(fft, x, -1, double(n)), 1e-9) << "inverse N=" << n << " signal " << int(s);
        }
    }
}

TEST(FFT, InverseRestoresSignal)
{
    TFFTClass fft;
    fft.SetSampleNum(4096);
    const std::vector<TComplex> x = MakeSignal(Signal::Noise, 4096);
    fft.SetOnGetFFTSample([&](int32_t i, TComplex& v) { v = x[size_t(i)]; });
    fft.DoFFT();
    // The spectrum needs its own copy. A callback reading from the object during the inverse would
    // read a buffer that is being overwritten.
    std::vector<TComplex> spectrum(4096);
    for (int32_t k = 0; k < 4096; ++k)
        spectrum[size_t(k)] = fft.GetTransformedData(k);
    fft.SetOnGetFFTSample([&](int32_t i, TComplex& v) { v = spectrum[size_t(i)]; });
    fft.DoInvFFT();
    for (int32_t i = 0; i < 4096; ++i) {
        EXPECT_NEAR(fft.GetTransformedData(i).Real, x[size_t(i)].Real, 1e-12);
        EXPECT_NEAR(fft.GetTransformedData(i).Imag, x[size_t(i)].Imag, 1e-12);
    }
}

TEST(FFT, DefaultsAndSpecialSignals)
{
    TFFTClass fft;
    EXPECT_EQ(fft.GetSampleNum(), 2048);
    EXPECT_EQ(fft.GetSpecNum(), 1024);

    // a constant 1 gives 8 in line 0 only; its spectrum transformed back gives 1 everywhere
    fft.SetSampleNum(8);
    fft.SetOnGetFFTSample([](int32_t, TComplex& v) { v = {1.0, 0.0}; });
    fft.DoFFT();
    EXPECT_NEAR(fft.GetTransformedData(0).Real, 8.0, 1e-12);
    for (int32_t k = 1; k < 8; ++k)
        EXPECT_NEAR(std::hypot(fft.GetTransformedData(k).Real, fft.GetTransformedData(k).Imag), 0.0, 1e-12);
    // The inverse divides by N, so a single line of 8 with N = 8 gives 8 / 8 = 1 at every sample.
    fft.SetOnGetFFTSample([](int32_t i, TComplex& v) { v = {i == 0 ? 8.0 : 0.0, 0.0}; });
    fft.DoInvFFT();
    for (int32_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(fft.GetTransformedData(k).Real, 1.0, 1e-12);
        EXPECT_NEAR(fft.GetTransformedData(k).Imag, 0.0, 1e-12);
    }

    // a cosine of three periods: lines 3 and N-3 of magnitude N/2
    const int32_t n = 256;
    fft.SetSampleNum(n);
    fft.SetOnGetFFTSample([&](int32_t i, TComplex& v) { v = {std::cos(2 * std::numbers::pi * 3 * i / n), 0.0}; });
    fft.DoFFT();
    for (int32_t k = 0; k < n; ++k) {
        const TComplex c = fft.GetTransformedData(k);
        EXPECT_NEAR(std::hypot(c.Real, c.Imag), (k == 3 || k == n - 3) ? n / 2.0 : 0.0, 1e-9) << k;
    }
}

TEST(FFT, CalcFrequencyMatchesTransformLine)
{
    TFFTClass fft;
    for (int32_t n : {2, 8, 1024, 32768}) {
        const std::vector<TComplex> x = MakeSignal(Signal::Noise, n);
        fft.SetSampleNum(n);
        fft.SetOnGetFFTSample([&](int32_t i, TComplex& v) { v = x[size_t(i)]; });
        fft.DoFFT();
        std::vector<TComplex> spectrum(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k)
            spectrum[size_t(k)] = fft.GetTransformedData(k);
        for (int32_t k : {0, 1, n / 2, n - 1, n + 1}) {   // n + 1 wraps to line 1
            fft.CalcFrequency(uint16_t(k));
            const TComplex want = spectrum[size_t(k % n)];
            const TComplex got = fft.GetTransformedData(0);
            // Rounding grows with the length and the size of the line, so the tolerance does too.
            // The floor of 1 keeps it from vanishing on lines close to zero.
            const double tol = 1e-9 * std::sqrt(double(n)) * std::max(1.0, std::hypot(want.Real, want.Imag));
            EXPECT_NEAR(got.Real, want.Real, tol) << n << " line " << k;
            EXPECT_NEAR(got.Imag, want.Imag, tol) << n << " line " << k;
        }
    }
}

TEST(FFT, RefusedLengthsAndMissingCallback)
{
    TFFTClass fft;
    fft.SetOnGetFFTSample([](int32_t, TComplex& v) { v = {1.0, 0.0}; });
    struct Case { int32_t n; bool range; };
    // Lengths that are no power of 2, or too small, raise TFFTClassError. 65536 and 2^30 are
    // powers of 2 but above the supported range and raise std::out_of_range.
    for (Case c : {Case{1000, false}, Case{1, false}, Case{0, false}, Case{-8, false}, Case{3, false},
                   Case{32767, false}, Case{65536, true}, Case{1 << 30, true}}) {
        fft.SetSampleNum(c.n);
        if (c.range) {
            EXPECT_THROW(fft.DoFFT(), std::out_of_range) << c.n;
            std::vector<float> amp(8, -1.0f);
            fft.LineAmplitudes(amp.data(), 1.0);  // no lines: nothing read or written
            EXPECT_EQ(amp, std::vector<float>(8, -1.0f)) << c.n;
        } else {
            try {
                fft.DoFFT();
                ADD_FAILURE() << "no error for N=" << c.n;
            } catch (const TFFTClassError& e) {
                EXPECT_STREQ(e.what(), "NumSamples is not a positive integer power of 2");
            }
        }
        EXPECT_THROW(fft.DoInvFFT(), std::exception);
        EXPECT_EQ(fft.GetTransformedData(0).Real, 0.0);       // nothing read, nothing out of bounds
        // A length of -8 makes this index -3, so negative indices are covered as well as those
        // past the end. Both give 0.
        EXPECT_EQ(fft.GetTransformedData(c.n + 5).Real, 0.0);
        fft.CalcFrequency(3);                                  // harmless on any length
    }

    // the checks come before anything is changed
    fft.SetSampleNum(16);
    fft.DoFFT();
    fft.SetOnGetFFTSample(nullptr);
    try {
        fft.DoFFT();
        ADD_FAILURE() << "no error without a callback";
    } catch (const TFFTClassError& e) {
        EXPECT_STREQ(e.what(), "You must specify an OnGetData handler");
    }
    EXPECT_DOUBLE_EQ(fft.GetTransformedData(0).Real, 16.0);
}

TEST(FFT, CallbackErrorPassesThrough)
{
    TFFTClass fft;
    fft.SetSampleNum(64);
    fft.SetOnGetFFTSample([](int32_t i, TComplex& v) {
        if (i == 10)
            throw std::runtime_error("source gone");
        v = {1.0, 0.0};
    });
    EXPECT_THROW(
        {
            try {
                // The inner try checks the message and throws again, so that the outer
                // EXPECT_THROW still sees the exception. Its text has to arrive unchanged, not
                // replaced by an error of the FFT class.
                fft.DoFFT();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "source gone");
                throw;
            }
        },
        std::runtime_error);
}
