// Radix-2 FFT of the curve graphs. The samples are pulled through a callback so that a view can
// feed them straight from its own buffers; the results stay in the object and are read one by one.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace mv {

struct TComplex
{
    double Real = 0.0;
    double Imag = 0.0;
};

// Receives sample Idx (0-based) in Value.
using TOnGetFFTSample = std::function<void(int32_t Idx, TComplex& Value)>;
// Fills Values[0 .. Num - 1], every one, with samples First .. First + Num - 1: for a source whose
// samples lie in buffers of its own, where a call per sample costs more than the transform.
using TOnGetFFTSamples = std::function<void(int32_t First, int32_t Num, TComplex* Values)>;
// The same for real samples: the forward transform then does half the work of a complex one.
using TOnGetFFTRealSamples = std::function<void(int32_t First, int32_t Num, double* Values)>;

class TFFTClassError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TFFTClass
{
public:
    static constexpr int32_t CMaxSampleNum = 32768;

    TFFTClass();

    // Stores N and allocates both buffers anew; the tables of the transform are prepared here
    // as well, so that a transform allocates nothing.
    void SetSampleNum(int32_t N);
    int32_t GetSampleNum() const { return FFFTSampleNum; }

    // One source at a time: setting either kind drops the other.
    void SetOnGetFFTSample(TOnGetFFTSample Callback)
    {
        DropSources();
        FOnGetFFTSample = std::move(Callback);
    }
    void SetOnGetFFTSamples(TOnGetFFTSamples Callback)
    {
        DropSources();
        FOnGetFFTSamples = std::move(Callback);
    }
    void SetOnGetFFTRealSamples(TOnGetFFTRealSamples Callback)
    {
        DropSources();
        FOnGetFFTRealSamples = std::move(Callback);
    }
    const TOnGetFFTSample& OnGetFFTSample() const { return FOnGetFFTSample; }

    // Frequency step of one spectral line in Hz, kept for the owner; the transform ignores it.
    double FrqDiff() const { return FFrqDiff; }
    void SetFrqDiff(double Value) { FFrqDiff = Value; }

    void DoFFT();
    void DoInvFFT();
    int32_t GetSpecNum() const { return FFFTSampleNum / 2; }
    // Line Idx of the last transform, unscaled; an index outside 0..N-1 gives 0.
    TComplex GetTransformedData(int32_t Idx) const
    {
        if (Idx < 0 || size_t(Idx) >= FRe.size()) return {};
        // Of real samples only the lower half is computed; the upper is its mirror.
        if (FHalfOut && Idx > FFFTSampleNum / 2) {
            const size_t j = size_t(FFFTSampleNum - Idx);
            return {FRe[j], -FIm[j]};
        }
        return {FRe[size_t(Idx)], FIm[size_t(Idx)]};
    }
    // |line k| / Norm of lines 0 .. N/2 - 1 of the last transform into Out[k] (nothing for a
    // length the transform refuses).
    void LineAmplitudes(float* Out, double Norm) const;
    // Line FrqIdx of the forward transform of the samples of the last transform, into line 0.
    void CalcFrequency(uint16_t FrqIdx);

private:
    static bool IsPowerOfTwo(int32_t X);
    static int NumberOfBitsNeeded(int32_t PowerOfTwo);
    static uint32_t ReverseBits(uint32_t Index, int NumBits);
    void FourierTransform(double AngleNumerator);
    void RealTransform();
    void CheckTransform() const;
    void GatherSamples();
    void DropSources()
    {
        FOnGetFFTSample = nullptr;
        FOnGetFFTSamples = nullptr;
        FOnGetFFTRealSamples = nullptr;
    }

    int32_t FFFTSampleNum = 0;
    TOnGetFFTSample FOnGetFFTSample;
    TOnGetFFTSamples FOnGetFFTSamples;
    TOnGetFFTRealSamples FOnGetFFTRealSamples;
    std::vector<TComplex> FInBuffer;
    // The real samples of the last transform when their source is real (FInBuffer then unused).
    std::vector<double> FRealIn;
    bool FRealLast = false;
    bool FHalfOut = false;
    double FFrqDiff = 0.0;
    // Bit-reversed position of every sample, and the twiddle factors (cos, sin of pi*n/h) of
    // every stage h = 1, 2, 4 .. N/2 stored one after the other from index h - 1.
    std::vector<uint32_t> FRevIdx;
    std::vector<double> FTwRe;
    std::vector<double> FTwIm;
    // The transform's working buffers and its result: real and imaginary parts apart.
    std::vector<double> FRe;
    std::vector<double> FIm;
};

} // namespace mv
