// The check-box tree with 5,000 quantity leaves (50 groups of 100): toggling a leaf (the group
// and the table node follow), toggling a whole group, and the fuzzy search for a near miss (every
// key measured against the text); beside them the plain way of the same work: a QTreeWidget of
// the same leaves whose tick boxes Qt keeps in step itself (a leaf, a group toggled; the states
// above read after each, which is when Qt works them out), and the
// textbook edit distance of every leaf's key to the text. And the grouping of 500 COMTRADE
// configurations beside the plain way: the same files through the configuration reader, sorted
// by device, channels and start, a plain tree widget node per group with a row per file.
#include "MvBenchTemp.h"
#include "ChkTreeView.h"

#include "MvStrLists.h"

#include "BenchQtApp.h"

#include <benchmark/benchmark.h>

#include <QTreeWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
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

// References: Qt's own tick boxes over a tree of the same shape.
struct TPlainChkTree {
    QTreeWidget Tree;
    std::vector<QTreeWidgetItem*> Leaves, Groups;
    std::vector<std::string> Keys;
    TPlainChkTree()
    {
        auto* root = new QTreeWidgetItem(QStringList{QStringLiteral("t1.Station: 10min Numb=5000")});
        root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        Tree.addTopLevelItem(root);
        for (int g = 0; g < CBenchGroups; ++g) {
            auto* grp = new QTreeWidgetItem(root, QStringList{QStringLiteral("Gruppe %1").arg(g)});
            grp->setFlags(grp->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            Groups.push_back(grp);
            for (int k = 0; k < CBenchLeaves; ++k) {
                Keys.push_back("Q" + std::to_string(g) + "_" + std::to_string(k) + " [V] - Größe");
                auto* l = new QTreeWidgetItem(grp, QStringList{QString::fromStdString(Keys.back())});
                l->setFlags(l->flags() | Qt::ItemIsUserCheckable);
                l->setCheckState(0, Qt::Unchecked);
                Leaves.push_back(l);
            }
        }
    }
    static void Toggle(QTreeWidgetItem* i)
    {
        i->setCheckState(0, i->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

void BM_ChkTree_PlainQtToggleLeaf(benchmark::State& st)
{
    MvBenchApp();
    TPlainChkTree t;
    size_t i = 0;
    for (auto _ : st) {
        QTreeWidgetItem* leaf = t.Leaves[(i++ * 7919) % t.Leaves.size()];
        TPlainChkTree::Toggle(leaf);
        // The group and the table node follow, as the tree's own do: Qt works their states out
        // when they are read.
        benchmark::DoNotOptimize(leaf->parent()->checkState(0));
        benchmark::DoNotOptimize(leaf->parent()->parent()->checkState(0));
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ChkTree_PlainQtToggleLeaf)->Unit(benchmark::kMicrosecond);

void BM_ChkTree_PlainQtToggleGroupOf100(benchmark::State& st)
{
    MvBenchApp();
    TPlainChkTree t;
    size_t i = 0;
    for (auto _ : st) {
        QTreeWidgetItem* group = t.Groups[i++ % t.Groups.size()];
        TPlainChkTree::Toggle(group);
        benchmark::DoNotOptimize(group->parent()->checkState(0));
    }
    st.SetItemsProcessed(st.iterations() * CBenchLeaves);
}
BENCHMARK(BM_ChkTree_PlainQtToggleGroupOf100)->Unit(benchmark::kMicrosecond);

// The textbook edit distance (two rows), on lower-case ASCII.
size_t PlainChkLevenshtein(const std::string& a, const std::string& b, std::vector<size_t>& row0, std::vector<size_t>& row1)
{
    row0.resize(b.size() + 1);
    row1.resize(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row0[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row1[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            row1[j] = std::min({row0[j] + 1, row1[j - 1] + 1, row0[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(row0, row1);
    }
    return row0[b.size()];
}

void BM_ChkTree_PlainLevenshtein5000(benchmark::State& st)
{
    MvBenchApp();
    TPlainChkTree t;
    const std::string text = "q49_9x";
    std::vector<size_t> row0, row1;
    for (auto _ : st) {
        size_t best = SIZE_MAX, at = 0;
        for (size_t i = 0; i < t.Leaves.size(); ++i) {
            std::string key = t.Leaves[i]->text(0).toStdString();
            for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (key == text) {
                at = i;
                break;
            }
            const size_t d = PlainChkLevenshtein(key, text, row0, row1);
            if (d < best) best = d, at = i;
        }
        t.Tree.setCurrentItem(t.Leaves[at]);
        benchmark::DoNotOptimize(at);
    }
    st.SetItemsProcessed(st.iterations() * int64_t(t.Leaves.size()));
}
BENCHMARK(BM_ChkTree_PlainLevenshtein5000)->Unit(benchmark::kMillisecond);

// 500 configurations: copies of the 2013 ASCII sample under 5 device names, 4 sampling rates
// and shifting start times.
// Without the shared sample (a clone without ../shared beside it; MV_SHARED_TESTDATA names
// another place) they are not made and the benchmarks that read them end in an error naming the
// file, which stops `make bench` there: a figure that cannot be measured is no figure.
struct BenchCfgFiles {
    std::filesystem::path dir;
    TStringList names;
    std::string missing;  // why there are no files
    BenchCfgFiles()
    {
        const char* env = std::getenv("MV_SHARED_TESTDATA");
        const std::string sample =
            (env && *env ? std::string(env) : std::string(MV_SHARED_TESTDATA)) + "/comtrade/p2013_sample_ascii.cfg";
        std::ifstream in(sample, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string base = ss.str();
        const char* marks[] = {"IED123", "1200,40", "05:55:30.075011"};
        for (const char* m : marks)
            if (base.find(m) == std::string::npos) {
                missing = in ? sample + " is not the 2013 ASCII sample" : sample + " is absent";
                return;
            }
        dir = mv::bench::TempDir() / ("mvbench_chktree_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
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
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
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
    if (!f.missing.empty()) {
        st.SkipWithError(f.missing.c_str());
        return;
    }
    TChkTreeView t;
    t.InitHandling(nullptr, {}, {}, nullptr);
    const std::string dir = f.dir.string() + "/";
    for (auto _ : st) benchmark::DoNotOptimize(t.AnalyseComtrade(dir, f.names, true));
    st.SetItemsProcessed(st.iterations() * f.names.Count());
}
BENCHMARK(BM_ChkTree_AnalyseComtrade500)->Unit(benchmark::kMillisecond);

// Reference: the same 500 files read, sorted and grouped the plain way.
void BM_ChkTree_PlainReadSortGroup500(benchmark::State& st)
{
    MvBenchApp();
    BenchCfgFiles& f = BenchFiles();
    if (!f.missing.empty()) {
        st.SkipWithError(f.missing.c_str());
        return;
    }
    const std::string dir = f.dir.string() + "/";
    QTreeWidget tree;
    for (auto _ : st) {
        std::vector<TCTInfo> infos;
        for (int32_t i = 0; i < f.names.Count(); ++i) {
            TCTAnalogList ana;
            TCTDigitalList dig;
            TLogLines log;
            TCTInfo info;
            if (AnalyseComtradeCFG(dir + f.names[i], ana, dig, log, info)) infos.push_back(std::move(info));
        }
        std::stable_sort(infos.begin(), infos.end(), [](const TCTInfo& a, const TCTInfo& b) {
            return std::tie(a.rec_dev_id, a.cha, a.chd, a.AnaChain, a.TS_start.TSUTC) <
                   std::tie(b.rec_dev_id, b.cha, b.chd, b.AnaChain, b.TS_start.TSUTC);
        });
        tree.clear();
        auto* root = new QTreeWidgetItem(QStringList{QStringLiteral("COMTRADE")});
        tree.addTopLevelItem(root);
        QTreeWidgetItem* group = nullptr;
        for (size_t i = 0; i < infos.size(); ++i) {
            const TCTInfo& c = infos[i];
            const TCTInfo* p = i > 0 ? &infos[i - 1] : nullptr;
            if (!p || c.rec_dev_id != p->rec_dev_id || c.cha != p->cha || c.chd != p->chd ||
                std::fabs(c.samp - p->samp) > 5 || c.AnaChain != p->AnaChain)
                group = new QTreeWidgetItem(root, QStringList{QString::fromStdString(
                                                      c.rec_dev_id + ": " + c.station_name + " - Channels: " +
                                                      std::to_string(c.cha) + "a/" + std::to_string(c.chd) + "d")});
            new QTreeWidgetItem(group, QStringList{QString::fromStdString(c.FN)});
        }
        benchmark::DoNotOptimize(root->childCount());
    }
    st.SetItemsProcessed(st.iterations() * f.names.Count());
}
BENCHMARK(BM_ChkTree_PlainReadSortGroup500)->Unit(benchmark::kMillisecond);

} // namespace
