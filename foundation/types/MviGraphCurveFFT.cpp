#include "MviGraphCurveFFT.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Vector code for processors that have wider registers than the x86-64 baseline, picked when
// the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define MV_FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MV_FFT_CLONES
#endif

namespace mv {

namespace {

// The stages work on the real and imaginary parts in two arrays of their own: every butterfly
// loop is then a plain loop over doubles, which the compiler turns into vector instructions.
// The operations and their order are those of one butterfly at a time, so the results do not
// depend on the vector width.

// t = conj(w) * (hr, hi) forward, w * (hr, hi) inverse; hi becomes lo - t, lo becomes lo + t.
// Values in, values out: the compiler keeps them in registers and vectorises the loops.
struct TPair
{
    double LoR, LoI, HiR, HiI;
};

template <bool Inverse>
[[gnu::always_inline]] inline TPair Butterfly(double lr, double li, double hr, double hi, double wr, double wiIn)
{
    const double wi = Inverse ? -wiIn : wiIn;
    const double tr = wr * hr + wi * hi;
    const double ti = wr * hi - wi * hr;
    return {lr + tr, li + ti, lr - tr, li - ti};
}

// One block of a stage: h butterflies. The block's parts come in as parameters of their own,
// which tells the compiler that they do not overlap.
template <bool Inverse>
[[gnu::always_inline]] inline void OneBlock(double* __restrict lr, double* __restrict li, double* __restrict hr,
                                            double* __restrict hi, const double* __restrict wr,
                                            const double* __restrict wi, int32_t h)
{
    for (int32_t k = 0; k < h; ++k) {
        const TPair b = Butterfly<Inverse>(lr[k], li[k], hr[k], hi[k], wr[k], wi[k]);
        lr[k] = b.LoR;
        li[k] = b.LoI;
        hr[k] = b.HiR;
        hi[k] = b.HiI;
    }
}

template <bool Inverse>
[[gnu::always_inline]] inline void OneStage(double* re, double* im, int32_t n, int32_t h, const double* twRe,
                                            const double* twIm)
{
    for (int32_t i = 0; i < n; i += 2 * h)
        OneBlock<Inverse>(re + i, im + i, re + i + h, im + i + h, twRe + (h - 1), twIm + (h - 1), h);
}

// Two stages h and 2h over one block of 4h: the same butterflies in an order that touches every
// element once per pair of stages.
template <bool Inverse>
[[gnu::always_inline]] inline void TwoBlock(double* __restrict r0, double* __restrict i0, double* __restrict r1,
                                            double* __restrict i1, double* __restrict r2, double* __restrict i2,
                                            double* __restrict r3, double* __restrict i3,
                                            const double* __restrict w1r, const double* __restrict w1i,
                                            const double* __restrict w2r, const double* __restrict w2i, int32_t h)
{
    for (int32_t k = 0; k < h; ++k) {
        const TPair a = Butterfly<Inverse>(r0[k], i0[k], r1[k], i1[k], w1r[k], w1i[k]);
        const TPair b = Butterfly<Inverse>(r2[k], i2[k], r3[k], i3[k], w1r[k], w1i[k]);
        const TPair c = Butterfly<Inverse>(a.LoR, a.LoI, b.LoR, b.LoI, w2r[k], w2i[k]);
        const TPair d = Butterfly<Inverse>(a.HiR, a.HiI, b.HiR, b.HiI, w2r[k + h], w2i[k + h]);
        r0[k] = c.LoR;
        i0[k] = c.LoI;
        r2[k] = c.HiR;
        i2[k] = c.HiI;
        r1[k] = d.LoR;
        i1[k] = d.LoI;
        r3[k] = d.HiR;
        i3[k] = d.HiI;
    }
}

template <bool Inverse>
[[gnu::always_inline]] inline void TwoStages(double* re, double* im, int32_t n, int32_t h, const double* twRe,
                                             const double* twIm)
{
    for (int32_t i = 0; i < n; i += 4 * h) {
        double* r = re + i;
        double* m = im + i;
        TwoBlock<Inverse>(r, m, r + h, m + h, r + 2 * h, m + 2 * h, r + 3 * h, m + 3 * h, twRe + (h - 1),
                          twIm + (h - 1), twRe + (2 * h - 1), twIm + (2 * h - 1), h);
    }
}

// The stages from h = 4 on (the first two are done while gathering). Compiled for wider vectors
// as well where the processor has them; no fused multiply-add, so every processor gives the
// same bits.
template <bool Inverse>
[[gnu::always_inline]] inline void LaterStagesOf(double* re, double* im, int32_t n, const double* twRe,
                                                 const double* twIm)
{
    int32_t h = 4;
    for (; 4 * h <= n; h *= 4)
        TwoStages<Inverse>(re, im, n, h, twRe, twIm);
    if (2 * h <= n)
        OneStage<Inverse>(re, im, n, h, twRe, twIm);
}

MV_FFT_CLONES void LaterStages(double* re, double* im, int32_t n, const double* twRe, const double* twIm)
{
    LaterStagesOf<false>(re, im, n, twRe, twIm);
}

MV_FFT_CLONES void LaterStagesInverse(double* re, double* im, int32_t n, const double* twRe, const double* twIm)
{
    LaterStagesOf<true>(re, im, n, twRe, twIm);
}

// Samples a, b, c, d (in reversed order) through the first two stages into re/im[0..3]: their
// twiddles are 1 and -i (forward) or +i (inverse), so they need no multiplication. The
// butterflies are those of the general stage, in the same order.
template <bool Inverse>
[[gnu::always_inline]] inline void FirstFour(double* re, double* im, double ar0, double ai0, double ar1, double ai1,
                                             double ar2, double ai2, double ar3, double ai3)
{
    const double ar = ar0 + ar1, ai = ai0 + ai1;
    const double br = ar0 - ar1, bi = ai0 - ai1;
    const double cr = ar2 + ar3, ci = ai2 + ai3;
    const double dr = ar2 - ar3, di = ai2 - ai3;
    // conj(w) * d with w = e^(i pi/2) forward, its conjugate inverse
    const double tr = Inverse ? -di : di;
    const double ti = Inverse ? dr : -dr;
    re[0] = ar + cr;
    im[0] = ai + ci;
    re[2] = ar - cr;
    im[2] = ai - ci;
    re[1] = br + tr;
    im[1] = bi + ti;
    re[3] = br - tr;
    im[3] = bi - ti;
}

// The square root needs no error number here (the file is compiled so), which lets it be a
// vector instruction.
MV_FFT_CLONES void Amplitudes(const double* __restrict re, const double* __restrict im, float* __restrict out,
                              int32_t count, double norm)
{
    for (int32_t k = 0; k < count; ++k)
        out[k] = float(std::sqrt(re[k] * re[k] + im[k] * im[k]) / norm);
}

// Lines k and m - k of the half-length transform, for k from 1 to q - 1 (q = m / 2), into
// lines k and m - k of the real samples' spectrum; lower and upper half as parameters of their
// own, so that the loop is vector code (the upper half is walked backwards).
[[gnu::always_inline]] inline void SplitPairs(double* __restrict loR, double* __restrict loI, double* __restrict upR,
                                              double* __restrict upI, const double* __restrict wr,
                                              const double* __restrict wi, int32_t q)
{
    // upR[q - k] is line m - k
    for (int32_t k = 1; k < q; ++k) {
        const double ar = loR[k], ai = loI[k], br = upR[q - k], bi = upI[q - k];
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double orr = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
        const double tr = wr[k] * orr + wi[k] * oi, ti = wr[k] * oi - wi[k] * orr;
        loR[k] = er + tr;
        loI[k] = ei + ti;
        upR[q - k] = er - tr;
        upI[q - k] = ti - ei;
    }
}

// The spectra of the even samples (real parts) and the odd ones (imaginary parts) of a
// transform of length m, in place, into lines 0 .. m of the real samples' spectrum (the arrays
// hold m + 1 values); w[k] = e^(i pi k / m).
MV_FFT_CLONES void SplitHalves(double* re, double* im, int32_t m, const double* wr, const double* wi)
{
    const double r0 = re[0], i0 = im[0];
    re[0] = r0 + i0;
    im[0] = 0.0;
    re[m] = r0 - i0;
    im[m] = 0.0;
    const int32_t q = m / 2;
    SplitPairs(re, im, re + q, im + q, wr, wi, q);
    // line q is its own partner
    const double ar = re[q], ai = im[q];
    const double er = 0.5 * (ar + ar), ei = 0.5 * (ai - ai);
    const double orr = 0.5 * (ai + ai), oi = -0.5 * (ar - ar);
    const double tr = wr[q] * orr + wi[q] * oi, ti = wr[q] * oi - wi[q] * orr;
    re[q] = er - tr;
    im[q] = ti - ei;
}

} // namespace

TFFTClass::TFFTClass()
{
    SetSampleNum(2048);
}

bool TFFTClass::IsPowerOfTwo(int32_t X)
{
    return X >= 2 && (X & (X - 1)) == 0;
}

int TFFTClass::NumberOfBitsNeeded(int32_t PowerOfTwo)
{
    int bits = 0;
    while (((PowerOfTwo >> bits) & 1) == 0)
        ++bits;
    return bits;
}

uint32_t TFFTClass::ReverseBits(uint32_t Index, int NumBits)
{
    uint32_t rev = 0;
    for (int i = 0; i < NumBits; ++i) {
        rev = (rev << 1) | (Index & 1u);
        Index >>= 1;
    }
    return rev;
}

void TFFTClass::SetSampleNum(int32_t N)
{
    FFFTSampleNum = N;
    // A length the transform refuses gets no tables; buffers only up to the transform's limit,
    // so that a wild length cannot exhaust memory.
    const size_t bufLen = (N > 0 && N <= CMaxSampleNum) ? size_t(N) : 0;
    FInBuffer.assign(bufLen, TComplex{});
    FRe.assign(bufLen, 0.0);
    FIm.assign(bufLen, 0.0);
    FRealIn.assign(bufLen, 0.0);
    FRealLast = false;
    FHalfOut = false;
    FRevIdx.clear();
    FTwRe.clear();
    FTwIm.clear();
    if (!IsPowerOfTwo(N) || N > CMaxSampleNum)
        return;
    const int numBits = NumberOfBitsNeeded(N);
    FRevIdx.resize(size_t(N));
    for (int32_t i = 0; i < N; ++i)
        FRevIdx[size_t(i)] = ReverseBits(uint32_t(i), numBits);
    FTwRe.resize(size_t(N - 1));
    FTwIm.resize(size_t(N - 1));
    for (int32_t h = 1; h < N; h *= 2) {
        for (int32_t k = 0; k < h; ++k) {
            // exact values instead of the angle recurrence: the error stays at rounding level
            const double a = std::numbers::pi * double(k) / double(h);
            FTwRe[size_t(h - 1 + k)] = std::cos(a);
            FTwIm[size_t(h - 1 + k)] = std::sin(a);
        }
    }
}

void TFFTClass::CheckTransform() const
{
    const int32_t n = FFFTSampleNum;
    if (n > CMaxSampleNum)
        throw std::out_of_range("Range check error");
    if (!IsPowerOfTwo(n))
        throw TFFTClassError("NumSamples is not a positive integer power of 2");
    if (!FOnGetFFTSample && !FOnGetFFTSamples && !FOnGetFFTRealSamples)
        throw TFFTClassError("You must specify an OnGetData handler");
}

void TFFTClass::GatherSamples()
{
    const int32_t n = FFFTSampleNum;
    TComplex* in = FInBuffer.data();
    FRealLast = false;
    if (FOnGetFFTRealSamples) {
        FOnGetFFTRealSamples(0, n, FRealIn.data());
        for (int32_t i = 0; i < n; ++i)
            in[i] = {FRealIn[size_t(i)], 0.0};
    } else if (FOnGetFFTSamples) {
        FOnGetFFTSamples(0, n, in);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            TComplex v;
            FOnGetFFTSample(i, v);
            in[i] = v;
        }
    }
}

void TFFTClass::FourierTransform(double AngleNumerator)
{
    CheckTransform();
    GatherSamples();
    FHalfOut = false;
    const int32_t n = FFFTSampleNum;
    const TComplex* in = FInBuffer.data();
    double* re = FRe.data();
    double* im = FIm.data();
    const uint32_t* rev = FRevIdx.data();
    const bool inverse = AngleNumerator < 0;
    if (n == 2) {
        re[0] = in[0].Real + in[1].Real;
        im[0] = in[0].Imag + in[1].Imag;
        re[1] = in[0].Real - in[1].Real;
        im[1] = in[0].Imag - in[1].Imag;
    } else {
        // The reversal is its own inverse: gathered in order, the writes stay sequential.
        for (int32_t i = 0; i < n; i += 4) {
            const TComplex& a = in[rev[i]];
            const TComplex& b = in[rev[i + 1]];
            const TComplex& c = in[rev[i + 2]];
            const TComplex& d = in[rev[i + 3]];
            if (inverse)
                FirstFour<true>(re + i, im + i, a.Real, a.Imag, b.Real, b.Imag, c.Real, c.Imag, d.Real, d.Imag);
            else
                FirstFour<false>(re + i, im + i, a.Real, a.Imag, b.Real, b.Imag, c.Real, c.Imag, d.Real, d.Imag);
        }
        if (inverse)
            LaterStagesInverse(re, im, n, FTwRe.data(), FTwIm.data());
        else
            LaterStages(re, im, n, FTwRe.data(), FTwIm.data());
    }
}

// N real samples as N/2 complex ones (even samples real, odd imaginary), transformed at half
// length and then split into the spectra of the even and the odd samples, which give lines
// 0 .. N/2; the upper lines mirror them.
void TFFTClass::RealTransform()
{
    CheckTransform();
    const int32_t n = FFFTSampleNum;
    if (n < 4) {
        FourierTransform(2.0 * std::numbers::pi);
        return;
    }
    double* x = FRealIn.data();
    FOnGetFFTRealSamples(0, n, x);
    FRealLast = true;
    FHalfOut = true;
    const int32_t m = n / 2;
    double* re = FRe.data();
    double* im = FIm.data();
    // The reversed index over N bits is twice that over N/2 bits, the even sample of the pair.
    const uint32_t* rev = FRevIdx.data();
    if (m == 2) {
        re[0] = x[0] + x[2];
        im[0] = x[1] + x[3];
        re[1] = x[0] - x[2];
        im[1] = x[1] - x[3];
    } else {
        for (int32_t i = 0; i < m; i += 4) {
            const double* a = x + rev[i];
            const double* b = x + rev[i + 1];
            const double* c = x + rev[i + 2];
            const double* d = x + rev[i + 3];
            FirstFour<false>(re + i, im + i, a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1]);
        }
        LaterStages(re, im, m, FTwRe.data(), FTwIm.data());
    }
    SplitHalves(re, im, m, FTwRe.data() + (m - 1), FTwIm.data() + (m - 1));
}

void TFFTClass::LineAmplitudes(float* Out, double Norm) const
{
    // a length the transform refuses has no lines to give
    Amplitudes(FRe.data(), FIm.data(), Out, std::min(GetSpecNum(), int32_t(FRe.size() / 2)), Norm);
}

void TFFTClass::DoFFT()
{
    if (FOnGetFFTRealSamples)
        RealTransform();
    else
        FourierTransform(2.0 * std::numbers::pi);
}

void TFFTClass::DoInvFFT()
{
    FourierTransform(-2.0 * std::numbers::pi);
    const double n = double(FFFTSampleNum);
    for (double& v : FRe)
        v /= n;
    for (double& v : FIm)
        v /= n;
}

void TFFTClass::CalcFrequency(uint16_t FrqIdx)
{
    const int32_t n = FFFTSampleNum;
    if (n <= 0 || FRe.empty())
        return;
    double re = 0.0;
    double im = 0.0;
    const uint64_t step = FrqIdx % uint64_t(n);
    uint64_t m = 0;   // n * FrqIdx mod N: the angle of sample n in steps of 2 pi / N
    const auto sample = [this](int32_t i) {
        return FRealLast ? TComplex{FRealIn[size_t(i)], 0.0} : FInBuffer[size_t(i)];
    };
    if (!FTwRe.empty()) {
        // the last stage's table holds e^(i 2 pi j / N) for j < N/2; the other half is its negative
        const double* wr = FTwRe.data() + (n / 2 - 1);
        const double* wi = FTwIm.data() + (n / 2 - 1);
        const uint64_t half = uint64_t(n / 2);
        for (int32_t i = 0; i < n; ++i) {
            const uint64_t j = m < half ? m : m - half;
            const double sgn = m < half ? 1.0 : -1.0;
            const double c = sgn * wr[j];    // cos(-i theta)
            const double s = -sgn * wi[j];   // sin(-i theta)
            const TComplex x = sample(i);
            re += c * x.Real - s * x.Imag;
            im += c * x.Imag + s * x.Real;
            m += step;
            if (m >= uint64_t(n))
                m -= uint64_t(n);
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            const double a = -2.0 * std::numbers::pi * double(m) / double(n);
            const double c = std::cos(a);
            const double s = std::sin(a);
            const TComplex x = sample(i);
            re += c * x.Real - s * x.Imag;
            im += c * x.Imag + s * x.Real;
            m += step;
            if (m >= uint64_t(n))
                m -= uint64_t(n);
        }
    }
    FRe[0] = re;
    FIm[0] = im;
}

} // namespace mv
