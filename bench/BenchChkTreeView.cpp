// The check-box tree with 5,000 quantity leaves (50 groups of 100): toggling a leaf (the group
// and the table node follow), toggling a whole group, and the fuzzy search for a near miss (every
// key measured against the text); beside them a bare walk over the same leaves that only reads
// their state. And the grouping of 500 COMTRADE configurations beside reading the same files with
// the configuration reader alone, in the same run.
#include "MvBenchTemp.h"
#include "ChkTreeView.h"

#include "MvStrLists.h"

#include "BenchQtApp.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace mv;

namespace {

constexpr int CBenchGroups = 50, CBenchLeaves = 100;

std::unique_ptr<TChkTreeView> BenchTree(std::vector<TTreeNode*>& leaves, std::vector<TTreeNode*>& groups)
{
    auto t = std::make_unique<TChkTreeView>();
    t->InitHandling(nullptr, {}, {}, nullptr);
    TTreeNode* root = t->AddNode(nullptr, "t1.Station: 10min Numb=5000", 0);
    t->SetStateIndex(root, 1);
    for (int g = 0; g < CBenchGroups; ++g) {
        TTreeNode* grp = t->AddNode(root, "Gruppe " + std::to_string(g), 0);
        t->SetStateIndex(grp, 1);
        groups.push_back(grp);
        for (int k = 0; k < CBenchLeaves; ++k) {
            TTreeNode* l = t->AddNode(grp, "Q" + std::to_string(g) + "_" + std::to_string(k) + " [V] - Größe", uintptr_t(g * CBenchLeaves + k + 1));
            t->SetStateIndex(l, 1);
            leaves.push_back(l);
        }
    }
    return t;
}

void BM_ChkTree_ToggleLeaf(benchmark::State& st)
{
    MvBenchApp();
    std::vector<TTreeNode*> leaves, groups;
    auto t = BenchTree(leaves, groups);
    size_t i = 0;
    for (auto _ : st) {
        t->ToggleNode(leaves[(i++ * 7919) % leaves.size()]);
        benchmark::DoNotOptimize(TChkTreeView::StateIndex(leaves[0]));
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ChkTree_ToggleLeaf)->Unit(benchmark::kMicrosecond);

void BM_ChkTree_ToggleGroupOf100(benchmark::State& st)
{
    MvBenchApp();
    std::vector<TTreeNode*> leaves, groups;
    auto t = BenchTree(leaves, groups);
    size_t i = 0;
    for (auto _ : st) t->ToggleNode(groups[i++ % groups.size()]);
    st.SetItemsProcessed(st.iterations() * CBenchLeaves);
}
BENCHMARK(BM_ChkTree_ToggleGroupOf100)->Unit(benchmark::kMicrosecond);

void BM_ChkTree_SearchNearest5000(benchmark::State& st)
{
    MvBenchApp();
    std::vector<TTreeNode*> leaves, groups;
    auto t = BenchTree(leaves, groups);
    for (auto _ : st) benchmark::DoNotOptimize(t->SearchFor("q49_9x", false, ' '));
    st.SetItemsProcessed(st.iterations() * int64_t(leaves.size()));
}
BENCHMARK(BM_ChkTree_SearchNearest5000)->Unit(benchmark::kMillisecond);

// Reference: reading every leaf's state and key once, nothing computed.
void BM_ChkTree_BareLeafWalk5000(benchmark::State& st)
{
    MvBenchApp();
    std::vector<TTreeNode*> leaves, groups;
    auto t = BenchTree(leaves, groups);
    for (auto _ : st) {
        size_t n = 0;
        for (TTreeNode* l : t->AllNodes()) n += TChkTreeView::StateIndex(l) + TChkTreeView::NodeKey(l, ' ').size();
        benchmark::DoNotOptimize(n);
    }
    st.SetItemsProcessed(st.iterations() * int64_t(leaves.size()));
}
BENCHMARK(BM_ChkTree_BareLeafWalk5000)->Unit(benchmark::kMillisecond);

// 500 configurations: copies of the 2013 ASCII sample under 5 device names, 4 sampling rates
// and shifting start times.
struct BenchCfgFiles {
    std::filesystem::path dir;
    TStringList names;
    BenchCfgFiles()
    {
        dir = mv::bench::TempDir() / ("mvbench_chktree_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ifstream in(std::string(MV_SHARED_TESTDATA) + "/comtrade/p2013_sample_ascii.cfg", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string base = ss.str();
        const char* rates[4] = {"1200", "6400", "6403", "12800"};
        for (int i = 0; i < 500; ++i) {
            std::string cfg = base;
            cfg.replace(cfg.find("IED123"), 6, "IED12" + std::to_string(i % 5));
            cfg.replace(cfg.find("1200,40"), 4, rates[(i / 5) % 4]);
            const std::string sec = std::to_string(10 + (i % 50));
            cfg.replace(cfg.find("05:55:30.075011"), 8, "05:55:" + sec);
            const std::string fn = "f" + std::to_string(i) + ".cfg";
            std::ofstream(dir / fn, std::ios::binary) << cfg;
            names.Add(fn);
        }
    }
    ~BenchCfgFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BenchCfgFiles& BenchFiles()
{
    static BenchCfgFiles f;
    return f;
}

void BM_ChkTree_AnalyseComtrade500(benchmark::State& st)
{
    MvBenchApp();
    BenchCfgFiles& f = BenchFiles();
    TChkTreeView t;
    t.InitHandling(nullptr, {}, {}, nullptr);
    const std::string dir = f.dir.string() + "/";
    for (auto _ : st) benchmark::DoNotOptimize(t.AnalyseComtrade(dir, f.names, true));
    st.SetItemsProcessed(st.iterations() * f.names.Count());
}
BENCHMARK(BM_ChkTree_AnalyseComtrade500)->Unit(benchmark::kMillisecond);

// Reference: the same 500 files through the configuration reader alone.
void BM_ChkTree_ReaderAlone500(benchmark::State& st)
{
    BenchCfgFiles& f = BenchFiles();
    const std::string dir = f.dir.string() + "/";
    for (auto _ : st) {
        int ok = 0;
        for (int32_t i = 0; i < f.names.Count(); ++i) {
            TCTAnalogList ana;
            TCTDigitalList dig;
            TLogLines log;
            TCTInfo info;
            ok += AnalyseComtradeCFG(dir + f.names[i], ana, dig, log, info) ? 1 : 0;
        }
        benchmark::DoNotOptimize(ok);
    }
    st.SetItemsProcessed(st.iterations() * f.names.Count());
}
BENCHMARK(BM_ChkTree_ReaderAlone500)->Unit(benchmark::kMillisecond);

} // namespace
