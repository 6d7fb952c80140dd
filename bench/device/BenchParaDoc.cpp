// The parameter set: a document of 20,000 parameters loaded, indexed, every parameter looked up
// by its ID, built into a grid row and its value checked, beside the plain way of the same work
// (the file parsed by pugixml, every parameter indexed by its ID in a hash map, looked up, its
// fields read into a plain row and its value checked against its range); a grid of 2,000 rows
// filled and painted, beside the same texts in a plain table model filled in bulk and painted by
// a table view; the
// module tree of the parameter window rebuilt on a change of the level, beside a plain tree
// widget rebuilt from the parsed set; the import's comparison of two such sets beside a plain
// hash-map join of their IDs.
#include "MvBenchTemp.h"
#include "FMXNovaGrids.h"
#include "MvBenchQt.h"
#include "MvBenchRun.h"
#include "MvQtEventLoop.h"
#include "NovaPara.h"
#include "ParaCompare.h"
#include "ParaHelper.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>

using namespace mv;
namespace fs = std::filesystem;

namespace {

// `n` parameters in modules of 20 groups of 50, of every kind that has limits.
std::string ParaSetText(int n, int changeEvery = 0)
{
    static const char* kinds[] = {"Float", "Integer", "Uint32", "Text", "Boolean"};
    std::string s = "<device name=\"bench\"><system><setup name=\"sys\">";
    int id = 1;
    for (int m = 0; id <= n; ++m) {
        s += fmt::format("<swmodule id=\"{}\" name=\"m{}\">", 4000000000u + m, m);
        for (int g = 0; g < 20 && id <= n; ++g) {
            s += fmt::format("<group id=\"{}\">", 4100000000u + m * 100 + g);
            for (int p = 0; p < 50 && id <= n; ++p, ++id) {
                const char* k = kinds[id % 5];
                s += fmt::format("<parameter id=\"{}\"><visibility>{}</visibility><editability>0</editability>"
                                 "<type>{}</type><value>{}</value><default>1</default>"
                                 "<range><low>0</low><high>100</high></range></parameter>",
                                 id, id % 3, k, changeEvery && id % changeEvery == 0 ? 1 - id % 2 : id % 2);
            }
            s += "</group>";
        }
        s += "</swmodule>";
    }
    return s + "</setup></system></device>";
}

const std::string& ParaSetFile()
{
    static const std::string fn = [] {
        const fs::path p = mv::bench::TempDir() / fmt::format("benchpara_{}.xml", ::getpid());
        std::ofstream(p) << ParaSetText(20000);
        return p.string();
    }();
    return fn;
}

void BM_ParaLoadIndexBindCheck(benchmark::State& state)
{
    const std::string& fn = ParaSetFile();
    const TChangeList changes;
    bench::WarmLoop(state, [&] {
        TParaDoc doc;
        std::string err;
        if (!doc.LoadFile(fn, err)) state.SkipWithError(err.c_str());
        size_t ok = 0;
        for (uint32_t id = 1; id <= 20000; ++id) {
            const pugi::xml_node n = doc.Find(id);
            TGridRow row;
            if (!doc.GridRow(2, n.parent().attribute("id").value(), n, row, nullptr, changes)) continue;
            bool invalid = false;
            row.CheckValue(TagText(row.RowVal), nullptr, invalid);
            ok += !invalid;
        }
        benchmark::DoNotOptimize(ok);
    });
    state.SetItemsProcessed(state.iterations() * 20000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(fn)));
}
BENCHMARK(BM_ParaLoadIndexBindCheck)->Unit(benchmark::kMillisecond)->Repetitions(5)->Apply(bench::WithSpread);

// Reference: the same work written plainly on pugixml.
void BM_ParaPugixmlPlainIndexCheck(benchmark::State& state)
{
    const std::string& fn = ParaSetFile();
    struct TPlainParaRow {
        std::string Group, Type, Value;
        int Visibility = 0;
        double Low = 0, High = 0;
    };
    bench::WarmLoop(state, [&] {
        pugi::xml_document d;
        if (!d.load_file(fn.c_str())) state.SkipWithError("not parsed");
        std::unordered_map<uint32_t, pugi::xml_node> index;
        for (const pugi::xpath_node& x : d.select_nodes("//parameter")) index.emplace(x.node().attribute("id").as_uint(), x.node());
        size_t ok = 0;
        for (uint32_t id = 1; id <= 20000; ++id) {
            const auto it = index.find(id);
            if (it == index.end()) continue;
            const pugi::xml_node n = it->second;
            TPlainParaRow row{n.parent().attribute("id").value(), n.child_value("type"), n.child_value("value"),
                              n.child("visibility").text().as_int(), n.child("range").child("low").text().as_double(),
                              n.child("range").child("high").text().as_double()};
            char* end = nullptr;
            const double v = std::strtod(row.Value.c_str(), &end);
            ok += end != row.Value.c_str() && v >= row.Low && v <= row.High;
        }
        benchmark::DoNotOptimize(ok);
    });
    state.SetItemsProcessed(state.iterations() * 20000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(fn)));
}
BENCHMARK(BM_ParaPugixmlPlainIndexCheck)->Unit(benchmark::kMillisecond)->Repetitions(5)->Apply(bench::WithSpread);

// The grid rows of a set of 2,000 parameters (the rows keep their nodes in the document).
struct TParaGridRows {
    TParaDoc Doc;
    std::vector<TGridRow> Rows;
    TParaGridRows()
    {
        std::string err;
        Doc.LoadString(ParaSetText(2000), err);
        for (uint32_t id = 1; id <= 2000; ++id) {
            TGridRow r;
            if (GetGridRow(2, "", Doc.Find(id), r, nullptr, {})) Rows.push_back(std::move(r));
        }
    }
};

void BM_ParaGrid2000Rows(benchmark::State& state)
{
    bench::OffscreenAppWithLoop();
    const TParaGridRows set;
    const std::vector<TGridRow>& rows = set.Rows;
    TNovaGrid grid;
    grid.resize(1200, 800);
    QImage img(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid.ClearList();
        for (const TGridRow& r : rows) grid.AddRowVal(r);
        grid.SetRowCnt();
        grid.scrollToBottom();
        QPainter p(&img);
        grid.render(&p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_ParaGrid2000Rows)->Unit(benchmark::kMillisecond);

// A plain table of texts, filled in bulk: the view hears of one reset, not of every cell.
class TPlainTextTable : public QAbstractTableModel {
public:
    using TRow = std::array<QString, 6>;
    void Fill(std::vector<TRow> rows)
    {
        beginResetModel();
        FRows = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : int(FRows.size()); }
    int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid()) return {};
        return FRows[size_t(i.row())][size_t(i.column())];
    }

private:
    std::vector<TRow> FRows;
};

// Reference: the same rows' texts into a plain table model, filled in bulk, shown by a table view
// of the same size.
void BM_ParaGrid2000Rows_PlainTableView(benchmark::State& state)
{
    bench::OffscreenAppWithLoop();
    const TParaGridRows set;
    const std::vector<TGridRow>& rows = set.Rows;
    TPlainTextTable model;
    QTableView view;
    view.setModel(&model);
    view.resize(1200, 800);
    QImage img(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        std::vector<TPlainTextTable::TRow> texts;
        texts.reserve(rows.size());
        for (const TGridRow& r : rows)
            texts.push_back({QString::fromStdString(r.RowCap), QString::fromStdString(TagText(r.RowPar)),
                             QString::fromStdString(TagText(r.RowVal)), QString::fromStdString(TagText(r.RowDef)),
                             QString::fromStdString(TagText(r.RowMin)), QString::fromStdString(TagText(r.RowMax))});
        model.Fill(std::move(texts));
        view.scrollToBottom();
        QPainter p(&img);
        view.render(&p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_ParaGrid2000Rows_PlainTableView)->Unit(benchmark::kMillisecond);

void BM_ParaTreeRebuildOnLevelChange(benchmark::State& state)
{
    bench::OffscreenAppWithLoop();
    const std::string& fn = ParaSetFile();
    TFormPara f;
    f.SetNewVisibility(1);
    f.SetisFirstStart(false);
    f.ParaToTable(fn);
    int level = 1;
    for (auto _ : state) {
        level = level == 1 ? 2 : 1;
        f.SetNewVisibility(level);
    }
    int items = 0;
    for (QTreeWidgetItemIterator it(f.TreeViewOpti); *it; ++it) ++items;
    state.counters["items"] = items;
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ParaTreeRebuildOnLevelChange)->Unit(benchmark::kMillisecond);

// Reference: the same tree rebuilt plainly from the parsed set: a module and group item for each
// that holds a leaf seen at the level (one with a `visibility` not above it), captioned as the
// window captions an ID the dictionary does not know, in a plain tree widget that is not shown.
void BM_ParaTreeRebuild_PlainTreeWidget(benchmark::State& state)
{
    bench::OffscreenAppWithLoop();
    pugi::xml_document d;
    d.load_file(ParaSetFile().c_str());
    // Not shown, as the program's window is not: both sides build their trees, neither paints.
    QTreeWidget tree;
    tree.resize(400, 800);
    const auto caption = [](const pugi::xml_node& n) {
        const uint32_t id = n.attribute("id").as_uint();
        return QString::fromStdString(fmt::format("{} ({:X})", id, id));
    };
    int level = 1, groups = 0, items = 0;
    for (auto _ : state) {
        level = level == 1 ? 2 : 1;
        tree.clear();
        groups = items = 0;
        for (const pugi::xml_node m : d.child("device").child("system").child("setup").children("swmodule")) {
            QTreeWidgetItem* mod = nullptr;
            for (const pugi::xml_node g : m.children("group")) {
                bool seen = false;
                for (const pugi::xml_node leaf : g.children()) {
                    const std::string_view kind = leaf.name();
                    const pugi::xml_node v = leaf.child("visibility");
                    if ((kind == "parameter" || kind == "property" || kind == "datapoint") && v &&
                        v.text().as_int() <= level) {
                        seen = true;
                        break;
                    }
                }
                if (!seen) continue;
                if (!mod) {
                    mod = new QTreeWidgetItem(QStringList{caption(m)});
                    tree.addTopLevelItem(mod);
                    ++items;
                }
                new QTreeWidgetItem(mod, QStringList{caption(g)});
                ++groups;
                ++items;
            }
        }
        QCoreApplication::processEvents();
    }
    state.counters["groups"] = groups;
    state.counters["items"] = items;
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ParaTreeRebuild_PlainTreeWidget)->Unit(benchmark::kMillisecond);

// The import's comparison: a set of 20,000 parameters collected, the window's set of the same
// size compared with it, every tenth value differing.
// The window's set and the imported one, every tenth value differing.
struct TParaComparePair {
    pugi::xml_document ori, imp;
    TParaComparePair()
    {
        ori.load_string(ParaSetText(20000).c_str());
        imp.load_string(ParaSetText(20000, 10).c_str());
    }
};

void BM_ParaCompareWalk(benchmark::State& state)
{
    const TParaComparePair docs;
    const pugi::xml_document &ori = docs.ori, &imp = docs.imp;
    size_t diffs = 0;
    bench::WarmLoop(state, [&] {
        TParaCompare cmp;
        cmp.ReadXMLParaFile(imp, false);
        cmp.ReadXMLParaFile(ori, true);
        diffs = cmp.FCompareDictOri.size();
        benchmark::DoNotOptimize(diffs);
    });
    state.counters["differences"] = static_cast<double>(diffs);
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ParaCompareWalk)->Unit(benchmark::kMillisecond);

// Reference: the values of both sets joined by their ID texts in a hash map.
void ParaBenchCollect(const pugi::xml_node& n, std::vector<std::pair<std::string, std::string>>& out)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (std::string_view(c.name()) == "parameter")
            out.emplace_back(c.attribute("id").value(), c.child("value").text().get());
        else if (c.type() == pugi::node_element)
            ParaBenchCollect(c, out);
    }
}

void BM_ParaCompareHashJoin(benchmark::State& state)
{
    const TParaComparePair docs;
    const pugi::xml_document &ori = docs.ori, &imp = docs.imp;
    size_t diffs = 0;
    bench::WarmLoop(state, [&] {
        std::vector<std::pair<std::string, std::string>> a, b;
        ParaBenchCollect(imp, a);
        ParaBenchCollect(ori, b);
        std::unordered_map<std::string, std::string> byId(a.begin(), a.end());
        diffs = 0;
        for (const auto& [id, v] : b)
            if (auto it = byId.find(id); it != byId.end() && it->second != v) ++diffs;
        benchmark::DoNotOptimize(diffs);
    });
    state.counters["differences"] = static_cast<double>(diffs);
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ParaCompareHashJoin)->Unit(benchmark::kMillisecond);

} // namespace
