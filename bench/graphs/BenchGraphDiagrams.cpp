// The window spreads of the frequency deviation diagram on a million samples with windows of 601
// samples, beside a sliding minimum and maximum over two std::deque of indexes measured in the
// same run (the textbook form of the same computation).
#include "MviGraphFrequency.h"
#include "MvBenchQt.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <vector>

using namespace mv;

namespace {

constexpr size_t CFrqBenchCount = 1000000;
constexpr int CFrqBenchWindow = 600;

const std::vector<TFrqRec>& FrqBenchSamples()
{
    static const std::vector<TFrqRec> lst = [] {
        std::vector<TFrqRec> v;
        v.reserve(CFrqBenchCount);
        std::mt19937 rnd(61);
        std::normal_distribution<float> step(0.0f, 0.002f);
        float f = 50.0f;
        for (size_t i = 0; i < CFrqBenchCount; ++i) {
            f += step(rnd) - 0.001f * (f - 50.0f);
            v.push_back({static_cast<int64_t>(i) * 1000000000LL, f});
        }
        return v;
    }();
    return lst;
}

void BM_FrequencyDoScaling(benchmark::State& st)
{
    bench::OffscreenApp();
    TMviGraphFrequency g;
    g.FFrqLst = FrqBenchSamples();
    g.FTimeWindow = CFrqBenchWindow;
    g.FAdmisRange = 0.05f;
    for (auto _ : st) {
        g.DoScaling();
        benchmark::DoNotOptimize(g.FDeviLst.data());
    }
    st.counters["violations"] = g.FViolNum;
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * CFrqBenchCount));
}
BENCHMARK(BM_FrequencyDoScaling)->Unit(benchmark::kMillisecond);

// Reference: spreads of the same windows by two monotonic deques.
void BM_FrequencyDequeReference(benchmark::State& st)
{
    const std::vector<TFrqRec>& s = FrqBenchSamples();
    std::vector<TFrqRec> out;
    int viol = 0;
    for (auto _ : st) {
        out.clear();
        out.reserve(s.size() - CFrqBenchWindow);
        viol = 0;
        std::deque<size_t> qMax, qMin;
        for (size_t i = 0; i < s.size(); ++i) {
            while (!qMax.empty() && s[qMax.back()].Frq <= s[i].Frq) qMax.pop_back();
            qMax.push_back(i);
            while (!qMin.empty() && s[qMin.back()].Frq >= s[i].Frq) qMin.pop_back();
            qMin.push_back(i);
            if (i < CFrqBenchWindow) continue;
            const size_t first = i - CFrqBenchWindow;
            if (qMax.front() < first) qMax.pop_front();
            if (qMin.front() < first) qMin.pop_front();
            const float spread = s[qMax.front()].Frq - s[qMin.front()].Frq;
            viol += spread > 0.05f;
            out.push_back({s[i].TS, spread});
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["violations"] = viol;
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * CFrqBenchCount));
}
BENCHMARK(BM_FrequencyDequeReference)->Unit(benchmark::kMillisecond);

} // namespace
