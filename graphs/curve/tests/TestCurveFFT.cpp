/*
 * Checks the spectrum list behind the curve graph: how a sample rate becomes a transform size and
 * a line spacing, how bins become angles, and how phasors become text. One test runs the list's
 * own transform beside FFTW on the same random samples and compares bin by bin. In the size tests
 * CalcDownSample comes first, because the line range and the frequency lookups are expressed in
 * the spacing it sets.
 */
#include "MviCurveFFTList.h"

#include "MvGermanUser.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace mv;

TEST(CurveSpectra, TransformSizeForTheSampleRate)
{
    struct Case {
        double rate;
        int mult, n;
        double res;
        bool down;
    };
    // The expected spacing is the rate divided by the size: 12800 / 2048 = 6.25 Hz. With
    // multiplier 2 the same rate takes 4096 samples and the spacing halves to 3.125 Hz. A rate of
    // 0 still gives 2048 samples, with a spacing of 0.
    for (const Case c : {Case{10240, 1, 2048, 5, false}, Case{12800, 1, 2048, 6.25, false},
                         Case{40960, 1, 4096, 10, false}, Case{10000, 1, 8192, 1.220703125, true},
                         Case{100, 1, 2048, 100.0 / 2048, false}, Case{12800, 2, 4096, 3.125, false},
                         Case{0, 1, 2048, 0, true}}) {
        TFFTList l;
        l.FfftSclRec.Multiplier = c.mult;
        l.CalcDownSample(c.rate, 0);
        EXPECT_EQ(l.SampleNum(), c.n) << c.rate;
        EXPECT_DOUBLE_EQ(l.Resolution(), c.res) << c.rate;
        EXPECT_EQ(l.FDoDownSample, c.down) << c.rate;
    }
    TFFTList l;
    l.CalcDownSample(10240, 0);
    TFFTSclRec r;
    r.IdxFirst = 5;
    r.IdxLast = 7;
    // The range is not taken over as given: 5 to 7 comes back as 5 to 15, ten lines past the
    // first.
    l.SetFFTSclRec(r);
    EXPECT_EQ(l.FfftSclRec.IdxLast, 15);
    EXPECT_EQ(l.FfftFrqIdx, 10);  // 50 Hz at 5 Hz a line
    // The frequency of a line counts from line 0, also in a zoomed band and at a fractional step.
    l.CalcDownSample(10000, 0);
    l.SetIdxFromFreq(100, 400);
    EXPECT_DOUBLE_EQ(l.LineFreq(l.FfftSclRec.IdxFirst), 1.220703125 * 82);
    EXPECT_EQ(l.FfftSclRec.IdxFirst, 82);
}

TEST(CurveSpectra, AnglesOfSmallRealParts)
{
    const double pi = std::acos(-1.0);
    // A plain atan2 would give 0 for a zero vector and slightly less than pi/2 for a real part of
    // 1e-6. Angle treats such small real parts as vertical, with the sign decided by the imaginary
    // part being above zero or not.
    EXPECT_DOUBLE_EQ(TFFTList::Angle({0, 0}), -pi / 2);
    EXPECT_DOUBLE_EQ(TFFTList::Angle({1e-6, 2}), pi / 2);
    EXPECT_DOUBLE_EQ(TFFTList::Angle({-1, 0}), pi);
}

TEST(CurveSpectra, MatchesFftwUpTo32768)
{
    // The fixed seed gives the same samples on every run.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> dist(-400, 400);
    for (int n : {2048, 4096, 32768}) {
        std::vector<double> x(static_cast<size_t>(n));
        for (auto& v : x) v = dist(gen);
        TFFTList l;
        l.FFFTCls.SetSampleNum(n);
        // The callback reads x by reference, so x has to live until DoFFT has returned.
        l.FFFTCls.SetOnGetFFTSample([&](int32_t i, TComplex& c) { c = {x[size_t(i)], 0}; });
        l.FFFTCls.DoFFT();
        fftw_complex* in = fftw_alloc_complex(size_t(n));
        fftw_complex* out = fftw_alloc_complex(size_t(n));
        fftw_plan p = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
        for (int i = 0; i < n; ++i) in[i][0] = x[size_t(i)], in[i][1] = 0;
        fftw_execute(p);
        double worst = 0, scale = 0;
        // A real signal has a mirrored spectrum, so the bins 0 to n / 2 cover it. The largest one
        // is the yardstick that makes the error relative.
        for (int k = 0; k <= n / 2; ++k) scale = std::max(scale, std::hypot(out[k][0], out[k][1]));
        for (int k = 0; k <= n / 2; ++k) {
            const TComplex c = l.FFFTCls.GetTransformedData(k);
            worst = std::max(worst, std::hypot(c.Real - out[k][0], c.Imag - out[k][1]) / scale);
        }
        fftw_destroy_plan(p);
        fftw_free(in);
        fftw_free(out);
        EXPECT_LT(worst, 1e-9) << n;
    }
}

TEST(CurveSpectra, SymmetricalComponents)
{
    const double pi = std::acos(-1.0);
    auto ph = [&](double mag, double deg) { return TComplex{mag * std::cos(deg * pi / 180), mag * std::sin(deg * pi / 180)}; };
    TFFTList l;
    l.FPHVoltSet = {phL1, phL2, phL3};
    // Three equal phasors 120 degrees apart add up to zero, so the whole 230 V belongs to the
    // positive sequence.
    l.FUCpxNorm = {ph(230, 0), ph(230, -120), ph(230, 120)};
    std::vector<TColLine> sl;
    l.AddSymmComponents(sl);
    ASSERT_EQ(sl.size(), 6u);  // no currents: no power and impedance blocks
    EXPECT_EQ(sl[0].Txt, "Symmetrische Komponenten:");
    EXPECT_NE(sl[1].Txt.find("Mitsystem::  U(+)=Polar [230 V;"), std::string::npos) << sl[1].Txt;
    EXPECT_NE(sl[2].Txt.find("U(-)=Polar [0 V;"), std::string::npos) << sl[2].Txt;
    EXPECT_NE(sl[3].Txt.find("U(0)=Polar [0 V;"), std::string::npos) << sl[3].Txt;
    EXPECT_EQ(sl[4].Txt, "Spannungs-Unsymmetrie: 0 %");
    EXPECT_EQ(sl[5].Txt, "Strom-Unsymmetrie: NaN");

    // Swapping two phases exchanges the positive and the negative sequence.
    l.FUCpxNorm = {ph(230, 0), ph(230, 120), ph(230, -120)};
    // The positions tested below count from an empty list.
    sl.clear();
    l.AddSymmComponents(sl);
    EXPECT_NE(sl[1].Txt.find("U(+)=Polar [0 V;"), std::string::npos) << sl[1].Txt;
    EXPECT_NE(sl[2].Txt.find("U(-)=Polar [230 V;"), std::string::npos) << sl[2].Txt;

    // With currents: power and impedance; a phase without current has no impedance.
    l.FPHCurrSet = {phL1, phL2, phL3};
    l.FUCpxNorm = {ph(230, 0), ph(230, -120), ph(230, 120)};
    // 230 V and 10 A at 30 degrees give P = 2300 * cos 30 = 1992 W, shown as 2 kW, and Q = 1150
    // var. The impedance is 230 / 10 = 23 Ohm, while the zero third current leaves Z3 as NaN.
    l.FICpxNorm = {ph(10, -30), ph(10, -150), TComplex{}};
    sl.clear();
    l.AddSymmComponents(sl);
    ASSERT_EQ(sl.size(), 14u);
    EXPECT_EQ(sl[7].Txt.rfind(std::string("P1=2 kW, Q1=1") + UserFormatSettings().DecimalSeparator, 0), 0u) << sl[7].Txt;
    EXPECT_NE(sl[7].Txt.find("Phi=30 °"), std::string::npos);
    EXPECT_NE(sl[11].Txt.find("Z1=Polar [23 Ohm;"), std::string::npos) << sl[11].Txt;
    EXPECT_NE(sl[13].Txt.find("Z3=Polar [NaN"), std::string::npos) << sl[13].Txt;
}
