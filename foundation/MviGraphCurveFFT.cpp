#include "MviGraphCurveFFT.h"

#include <cmath>
#include <numbers>

namespace mv {

namespace {

// Two first stages at once: their twiddles are 1 and -i (forward) or +i (inverse), so they need
// no multiplication. The butterflies are those of the general stage, in the same order.
template <bool Inverse>
void FirstStages(TComplex* x, int32_t n)
{
    if (n == 2) {
        const TComplex a = x[0];
        const TComplex b = x[1];
        x[0] = {a.Real + b.Real, a.Imag + b.Imag};
        x[1] = {a.Real - b.Real, a.Imag - b.Imag};
        return;
    }
    for (int32_t i = 0; i < n; i += 4) {
        TComplex* p = x + i;
        const double ar = p[0].Real + p[1].Real, ai = p[0].Imag + p[1].Imag;
        const double br = p[0].Real - p[1].Real, bi = p[0].Imag - p[1].Imag;
        const double cr = p[2].Real + p[3].Real, ci = p[2].Imag + p[3].Imag;
        const double dr = p[2].Real - p[3].Real, di = p[2].Imag - p[3].Imag;
        // conj(w) * d with w = e^(i pi/2) forward, its conjugate inverse
        const double tr = Inverse ? -di : di;
        const double ti = Inverse ? dr : -dr;
        p[0] = {ar + cr, ai + ci};
        p[2] = {ar - cr, ai - ci};
        p[1] = {br + tr, bi + ti};
        p[3] = {br - tr, bi - ti};
    }
}

// t = conj(w) * x forward, w * x inverse (w = e^(i pi k / h)); x becomes lo - t, lo becomes lo + t
template <bool Inverse>
inline void Butterfly(TComplex& lo, TComplex& hi, const TComplex& w)
{
    const double wr = w.Real;
    const double wi = Inverse ? -w.Imag : w.Imag;
    const double tr = wr * hi.Real + wi * hi.Imag;
    const double ti = wr * hi.Imag - wi * hi.Real;
    hi.Real = lo.Real - tr;
    hi.Imag = lo.Imag - ti;
    lo.Real += tr;
    lo.Imag += ti;
}

template <bool Inverse>
void OneStage(TComplex* x, int32_t n, int32_t blockEnd, const TComplex* twiddle)
{
    const TComplex* w = twiddle + (blockEnd - 1);
    for (int32_t i = 0; i < n; i += 2 * blockEnd) {
        TComplex* lo = x + i;
        TComplex* hi = lo + blockEnd;
        for (int32_t k = 0; k < blockEnd; ++k)
            Butterfly<Inverse>(lo[k], hi[k], w[k]);
    }
}

// Two stages h and 2h in one pass over each block of 4h: the same butterflies in an order that
// touches every element once per pair of stages.
template <bool Inverse>
void TwoStages(TComplex* x, int32_t n, int32_t h, const TComplex* twiddle)
{
    const TComplex* w1 = twiddle + (h - 1);
    const TComplex* w2 = twiddle + (2 * h - 1);
    for (int32_t i = 0; i < n; i += 4 * h) {
        TComplex* p0 = x + i;
        TComplex* p1 = p0 + h;
        TComplex* p2 = p1 + h;
        TComplex* p3 = p2 + h;
        for (int32_t k = 0; k < h; ++k) {
            Butterfly<Inverse>(p0[k], p1[k], w1[k]);
            Butterfly<Inverse>(p2[k], p3[k], w1[k]);
            Butterfly<Inverse>(p0[k], p2[k], w2[k]);
            Butterfly<Inverse>(p1[k], p3[k], w2[k + h]);
        }
    }
}

template <bool Inverse>
void LaterStages(TComplex* x, int32_t n, const TComplex* twiddle)
{
    int32_t h = 4;
    for (; 4 * h <= n; h *= 4)
        TwoStages<Inverse>(x, n, h, twiddle);
    if (2 * h <= n)
        OneStage<Inverse>(x, n, h, twiddle);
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
    FOutBuffer.assign(bufLen, TComplex{});
    FRealIn.assign(bufLen, 0.0);
    FRealLast = false;
    FHalfOut = false;
    FRevIdx.clear();
    FTwiddle.clear();
    if (!IsPowerOfTwo(N) || N > CMaxSampleNum)
        return;
    const int numBits = NumberOfBitsNeeded(N);
    FRevIdx.resize(size_t(N));
    for (int32_t i = 0; i < N; ++i)
        FRevIdx[size_t(i)] = ReverseBits(uint32_t(i), numBits);
    FTwiddle.resize(size_t(N - 1));
    for (int32_t h = 1; h < N; h *= 2) {
        for (int32_t k = 0; k < h; ++k) {
            // exact values instead of the angle recurrence: the error stays at rounding level
            const double a = std::numbers::pi * double(k) / double(h);
            FTwiddle[size_t(h - 1 + k)] = {std::cos(a), std::sin(a)};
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
    // The reversal is its own inverse: gathered in order, the writes stay sequential (scattered,
    // each went to another cache line and took longer than a stage of the transform).
    TComplex* out = FOutBuffer.data();
    for (int32_t i = 0; i < n; ++i)
        out[i] = in[FRevIdx[size_t(i)]];
    if (AngleNumerator >= 0) {
        FirstStages<false>(out, n);
        LaterStages<false>(out, n, FTwiddle.data());
    } else {
        FirstStages<true>(out, n);
        LaterStages<true>(out, n, FTwiddle.data());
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
    TComplex* z = FOutBuffer.data();
    // The reversed index over N bits is twice that over N/2 bits, the even sample of the pair.
    const uint32_t* rev = FRevIdx.data();
    for (int32_t i = 0; i < m; ++i) {
        const size_t j = size_t(rev[i]);
        z[i] = {x[j], x[j + 1]};
    }
    FirstStages<false>(z, m);
    LaterStages<false>(z, m, FTwiddle.data());
    const TComplex* w = FTwiddle.data() + (m - 1);  // e^(i 2 pi k / N)
    const TComplex z0 = z[0];
    z[0] = {z0.Real + z0.Imag, 0.0};
    z[m] = {z0.Real - z0.Imag, 0.0};
    for (int32_t k = 1, l = m - 1; k <= l; ++k, --l) {
        const TComplex a = z[k];
        const TComplex b = z[l];
        const double er = 0.5 * (a.Real + b.Real), ei = 0.5 * (a.Imag - b.Imag);
        const double orr = 0.5 * (a.Imag + b.Imag), oi = -0.5 * (a.Real - b.Real);
        const double wr = w[k].Real, wi = w[k].Imag;
        const double tr = wr * orr + wi * oi, ti = wr * oi - wi * orr;
        z[k] = {er + tr, ei + ti};
        z[l] = {er - tr, ti - ei};
    }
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
    for (TComplex& c : FOutBuffer) {
        c.Real /= n;
        c.Imag /= n;
    }
}

void TFFTClass::CalcFrequency(uint16_t FrqIdx)
{
    const int32_t n = FFFTSampleNum;
    if (n <= 0 || FOutBuffer.empty())
        return;
    double re = 0.0;
    double im = 0.0;
    const uint64_t step = FrqIdx % uint64_t(n);
    uint64_t m = 0;   // n * FrqIdx mod N: the angle of sample n in steps of 2 pi / N
    const auto sample = [this](int32_t i) {
        return FRealLast ? TComplex{FRealIn[size_t(i)], 0.0} : FInBuffer[size_t(i)];
    };
    if (!FTwiddle.empty()) {
        // the last stage's table holds e^(i 2 pi j / N) for j < N/2; the other half is its negative
        const TComplex* w = FTwiddle.data() + (n / 2 - 1);
        const uint64_t half = uint64_t(n / 2);
        for (int32_t i = 0; i < n; ++i) {
            const TComplex& wj = m < half ? w[m] : w[m - half];
            const double sgn = m < half ? 1.0 : -1.0;
            const double c = sgn * wj.Real;    // cos(-i theta)
            const double s = -sgn * wj.Imag;   // sin(-i theta)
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
    FOutBuffer[0] = {re, im};
}

} // namespace mv
