// The reports and statistics of a 10-minute record file in the record views: the EN report and
// the RCM report made by the report library, and the statistics of the harmonics,
// interharmonics and 2..9 kHz bands (maximum and 95 % value over the file) in the harmonics box.
#include "NovaBaseLayout.h"
#include "NovaRCMData.h"

#include "FileReadOutHeader.h"
#include "FileReadOutRecData.h"
#include "MvDateTime.h"
#include "MvFMPaintBoxHarm.h"
#include "MvFormatSettings.h"
#include "MvQtText.h"
#include "MvStatistics.h"
#include "MvTimeProgs.h"

#include <fmt/printf.h>

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>

namespace mv {

namespace mv_novareports_detail {
// The quantity-ID bases of conductors 1..4 and the entries per conductor of a display kind.
struct TEvalKind {
    // Entry k of conductor c has the ID Base[c] + 256 * k. With at most 51 entries the offset
    // stays below 0x10000, so the ranges of two conductors do not overlap.
    std::array<uint32_t, 4> Base;
    // Also tells GeneENCompleteRep which array type the box takes: 35, 50 or 51 entries. 0 marks a
    // kind without statistics.
    size_t Entries;
};
TEvalKind EvalKind(TNovaDisp k)
{
    switch (k) {
    case sdFrqBandULE: return {{0x02140000, 0x02150000, 0x02160000, 0x02170000}, 35};
    // The line-to-line kinds take their first three bases from their own range but share the
    // fourth with the matching line-to-earth kind.
    case sdFrqBandULL: return {{0x02180000, 0x02190000, 0x021A0000, 0x02170000}, 35};
    case sdFrqBandIL: return {{0x02300000, 0x02310000, 0x02320000, 0x02330000}, 35};
    case sdHrmULE: return {{0x02030000, 0x02050000, 0x02070000, 0x02090000}, 51};
    case sdHrmULL: return {{0x020B0000, 0x020D0000, 0x020F0000, 0x02090000}, 51};
    case sdHrmIL: return {{0x02250000, 0x02270000, 0x02290000, 0x022B0000}, 51};
    case sdIHrmULE: return {{0x02040000, 0x02060000, 0x02080000, 0x020A0000}, 50};
    case sdIHrmULL: return {{0x020C0000, 0x020E0000, 0x02100000, 0x020A0000}, 50};
    case sdIHrmIL: return {{0x02260000, 0x02280000, 0x022A0000, 0x022C0000}, 50};
    default: return {{}, 0};
    }
}

// The text of the last system error beside an exception's message.
std::string RepErrnoText()
{
    // Gives an empty text for errno 0. The callers clear errno before the report, so that an older
    // failure does not turn up beside the exception.
    const int e = errno;
    return e ? std::string(std::strerror(e)) : std::string();
}
} // namespace mv_novareports_detail
using namespace mv_novareports_detail;
using MvFMPaintBox::TMvPaintBoxHarm;

// ---------------------------------------------------------------------------------------------
// The RCM dialog

TRCMData::TRCMData(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("RCMData"));
    setWindowTitle(QStringLiteral("RCM"));
    setFixedSize(412, 189);
    // Title bar without a close button: the dialog is left through its buttons or the keyboard.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* g = new QGridLayout(this);
    const auto edit = [this, g](const char* name, const char* label, int row) {
        g->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        g->addWidget(e, row, 1);
        return e;
    };
    edtUser = edit("edtUser", "Abgenommen durch:", 0);
    edtComment = edit("edtComment", "Kommentar:", 1);
    edtDate = edit("edtDate", "Datum:", 2);
    cbxFCM = new QCheckBox(QStringLiteral("Inklusive FCM"), this);
    cbxFCM->setObjectName(QStringLiteral("cbxFCM"));
    g->addWidget(cbxFCM, 3, 1);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnAbort = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnAbort);
    buttons->addWidget(btnOk);
    g->addLayout(buttons, 4, 1);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnAbort, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it fills and focuses the widgets created above.
    FormCreate();
}

void TRCMData::FormCreate()
{
    // Only a suggestion: the field stays editable, and its text goes to the report unparsed.
    edtDate->setText(ToQ(DateTimeToStr(TM.Now(), UserFormatSettings())));
    // Return makes the report; typing goes into the acceptor's name (a space on a focused button
    // would make the report without it).
    btnOk->setDefault(true);
    // Buttons in a QDialog are auto-default from the start, and a focused one would take Return
    // away from btnOk.
    btnOk->setAutoDefault(false);
    btnAbort->setAutoDefault(false);
    edtUser->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Actions

void TFormLayout::Enable10MinReports(bool Enable, bool RCM)
{
    for (QAction* a : {actReport, ActRepHrmsSpannung, ActRepHrmsStrom, ActRepIntHrmsSpannung, actRepIntHrmsStrom,
                       ActRepFrqBndSpannung, ActRepFrqBndStrom})
        a->setVisible(Enable);
    // Switched on its own, so the RCM report can be offered while the other reports are hidden,
    // and the other way round.
    actRCMReport->setVisible(RCM);
    MenuButtonResize();
}

void TFormLayout::actReportExecute()
{
    MenuButtonResize();
    const std::string out = FComUnit ? FComUnit->TmpDir : std::string();
    try {
        errno = 0;
        const TNovaReportResult r = FReportLib.Nova(MainHandle(), FRepFN, out);
        // A report that was not made is no exception: it comes back as a reason and is only
        // logged.
        if (!r.Made) LogCallBack(this, "Report: " + r.Reason);
    } catch (const std::exception& e) {
        LogCallBack(this, fmt::sprintf("ReportError: %s_%s", e.what(), RepErrnoText()));
    }
}

void TFormLayout::actRCMReportExecute()
{
    TRCMData dlg(this);
    std::string user, comment;
    // The callback is optional; without it both fields start empty.
    if (GetRCMMeta) GetRCMMeta(user, comment);
    dlg.edtUser->setText(ToQ(user));
    dlg.edtComment->setText(ToQ(comment));
    // Aborting leaves the stored user and comment as they were and makes no report.
    if (dlg.exec() != QDialog::Accepted) return;
    user = dlg.edtUser->text().toStdString();
    comment = dlg.edtComment->text().toStdString();
    const std::string date = dlg.edtDate->text().toStdString();
    const bool fcm = dlg.cbxFCM->isChecked();
    // Stored before the report runs, so the entries are kept even when the report fails.
    if (SetRCMMeta) SetRCMMeta(user, comment);
    MenuButtonResize();
    const std::string out = FComUnit ? FComUnit->TmpDir : std::string();
    try {
        errno = 0;
        const TNovaReportResult r = FReportLib.NovaRCM(MainHandle(), user, comment, date, FRepFN, out, fcm);
        if (!r.Made) LogCallBack(this, "RCM Report: " + r.Reason);
    } catch (const std::exception& e) {
        LogCallBack(this, fmt::sprintf("RCMReportError: %s_%s", e.what(), RepErrnoText()));
    }
}

void TFormLayout::ActRepHrmsSpannungExecute()
{
    MenuButtonResize();
    // Asks for line-to-earth voltages; GeneENCompleteRep changes to line-to-line itself when the
    // file comes from a 3-wire net.
    GeneENCompleteRep(FRepFN, sdHrmULE);
}
void TFormLayout::ActRepHrmsStromExecute()
{
    MenuButtonResize();
    GeneENCompleteRep(FRepFN, sdHrmIL);
}
void TFormLayout::ActRepIntHrmsSpannungExecute()
{
    MenuButtonResize();
    GeneENCompleteRep(FRepFN, sdIHrmULE);
}
void TFormLayout::actRepIntHrmsStromExecute()
{
    MenuButtonResize();
    GeneENCompleteRep(FRepFN, sdIHrmIL);
}
void TFormLayout::ActRepFrqBndSpannungExecute()
{
    MenuButtonResize();
    GeneENCompleteRep(FRepFN, sdFrqBandULE);
}
void TFormLayout::ActRepFrqBndStromExecute()
{
    MenuButtonResize();
    GeneENCompleteRep(FRepFN, sdFrqBandIL);
}

// ---------------------------------------------------------------------------------------------
// Statistics

bool TFormLayout::GeneENCompleteRep(const std::string& FN, TNovaDisp Kind)
{
    // Reads the whole file, finds the columns of the wanted kind by quantity ID, gathers each
    // column's values over all records, and hands maximum and 95 % value to the harmonics box. The
    // data class comes from the file name up to the first dash; without a dash find gives npos and
    // the whole name is used.
    const std::string name = PathUtf8(std::filesystem::u8path(FN).filename());
    const TDataClass cls = NovaClsFromNam(name.substr(0, name.find('-')));
    TBytes stream;
    std::vector<TTblStrc> dps;
    std::vector<TVecIdxStruct> grps;
    std::vector<std::string> doubles;
    int32_t recSize = 0;
    uint32_t sampleRate = 0;
    mv_context_t ctx{};
    time_tz_t tz{};
    int64_t tsFirst = 0, tsLast = 0;
    envMan_usrDat_t usr{};
    AnalyseRecData(FN, cls, stream, dps, grps, doubles, TGetNovaPtr{}, recSize, sampleRate, ctx, tz, tsFirst, tsLast, usr);
    std::sort(grps.begin(), grps.end(), [](const TVecIdxStruct& a, const TVecIdxStruct& b) { return a.VecIdx < b.VecIdx; });
    // Leaves before the box is touched, so the picture stays as it was.
    if (ctx.base.timeStamp.soc == 0) return false;
    // a 3-wire net has no line-to-earth voltages: the line-to-line ones instead
    if (ctx.netz == 0) {
        if (Kind == sdFrqBandULE) Kind = sdFrqBandULL;
        else if (Kind == sdHrmULE) Kind = sdHrmULL;
        else if (Kind == sdIHrmULE) Kind = sdIHrmULL;
    }
    const TEvalKind ek = EvalKind(Kind);
    if (ek.Entries == 0) return false;
    // One flat table for the four conductors, slot = conductor * Entries + entry, holding an index
    // into dps or -1 for none. Example for sdHrmIL: conductor index 1, order 5 has the ID
    // 0x02270000 + 0x500 = 0x02270500 and slot 1 * 51 + 5 = 56.
    std::vector<int> dpOf(4 * ek.Entries, -1);
    std::unordered_map<uint32_t, size_t> wanted;
    for (size_t c = 0; c < 4; ++c)
        for (size_t k = 0; k < ek.Entries; ++k) wanted.emplace(ek.Base[c] + 256u * static_cast<uint32_t>(k), c * ek.Entries + k);
    int valid = 0;
    for (size_t i = 0; i < dps.size(); ++i)
        if (const auto it = wanted.find(dps[i].SrcID); it != wanted.end()) {
            // If two columns carry the same ID, the later one keeps the slot, though both count in
            // valid.
            dpOf[it->second] = static_cast<int>(i);
            ++valid;
        }
    LogCallBack(this, fmt::sprintf("Valid_Symbols=%d", valid));
    CreateDestroyMvPaintBoxHarm();
    TMvPaintBoxHarm* box = HarmBox();
    // The box names what was asked for, also when the file has nothing of it.
    const auto showNoData = [&] {
        // Kind is captured by reference and already holds the line-to-line kind for a 3-wire net.
        // The times are zeroed too, so that those of an earlier file do not stay in the box.
        box->SetNovaDisp(Kind);
        box->SetStatistic(true);
        box->SetNoData(true);
        box->ClearData();
        box->SetTSStart(tmStamp_t{});
        box->SetTSStop(tmStamp_t{});
        box->update();
        LogCallBack(this, fmt::sprintf("ENHarmonics=%s: no valid values", FN));
    };
    if (valid == 0) {
        showNoData();
        return false;
    }
    // The check on recSize prevents a division by zero. The integer division drops an incomplete
    // last record: 1000 bytes at 300 per record count as 3.
    const size_t recNum = recSize > 0 ? stream.size() / static_cast<size_t>(recSize) : 0;
    if (recNum == 0) {
        // nothing to count: the box keeps what it showed
        DisplayMessage(fmt::sprintf("Die Datei %s enthält keine Datensätze.", name), mtInformation, nullptr, mbOK, mbOK);
        return false;
    }

    // An entry the file holds no value of is missing, not a measured 0.
    std::array<THrm, 4> maxV{}, p95{};
    // THrm is the largest of the three array types, so it serves as working store for all kinds;
    // the shorter ones use only its front part.
    for (THrm& h : maxV) h.fill(std::numeric_limits<float>::quiet_NaN());
    p95 = maxV;
    std::vector<float> vals;
    vals.reserve(recNum);
    bool anyValue = false;
    for (size_t p = 0; p < dpOf.size(); ++p) {
        if (dpOf[p] < 0) continue;
        const TTblStrc& dp = dps[static_cast<size_t>(dpOf[p])];
        // Keeps the capacity reserved above, so the columns share one allocation.
        vals.clear();
        for (size_t r = 0; r < recNum; ++r) {
            TByteSpan rec;
            float v = 0;
            // a value that is not a number is missing
            if (GetRecBytes(stream, recSize, r, rec) && GetRecSingle(rec, dp, v) && !std::isnan(v)) vals.push_back(v);
        }
        // The slot keeps its NaN in both arrays.
        if (vals.empty()) continue;
        anyValue = true;
        // Relies on NaN having been filtered out above, because std::sort needs a consistent order
        // and NaN compares false with everything. Ascending order puts the maximum at the end.
        std::sort(vals.begin(), vals.end());
        // Used as a zero-based index into the sorted values, so the rank must stay below
        // vals.size(), also for a single value.
        const size_t i95 = static_cast<size_t>(PercRank(static_cast<int64_t>(vals.size()), PercPerTenK(0.95)));
        // Undoes the slot formula: with 51 entries, slot 56 gives conductor 56 / 51 = 1 and order
        // 56 % 51 = 5.
        maxV[p / ek.Entries][p % ek.Entries] = vals.back();
        p95[p / ek.Entries][p % ek.Entries] = vals[i95];
    }
    // The columns exist, but no record gave a readable number for any of them.
    if (!anyValue) {
        showNoData();
        return false;
    }
    // Takes back the mark showNoData sets, in case the same box showed an empty file before.
    box->SetNoData(false);
    box->SetNovaDisp(Kind);
    box->SetStatistic(true);
    // Set for every kind, so that changing from voltage harmonics to another kind switches it off
    // again.
    box->SetNormalization(Kind == sdHrmULE || Kind == sdHrmULL);
    // The limits the file carries, as the EN report of the same file judges by; an order without
    // a usable one keeps the default.
    if (Kind == sdHrmULE || Kind == sdHrmULL) {
        // ctx.thn begins with order 2: h = 2 reads thn[0] and h = 50 reads thn[48]. The
        // fundamental gets no limit.
        for (int h = 2; h <= 50; ++h)
            if (const float lim = ctx.thn[h - 2]; std::isfinite(lim) && lim > 0) box->SetHarmLim(h, lim);
        // Goes in under index 0, which the loop above leaves free.
        if (std::isfinite(ctx.tthd) && ctx.tthd > 0) box->SetHarmLim(0, ctx.tthd);
    }
    // The cast relies on T4Leiter numbering the conductors from 0 in the order of TEvalKind::Base.
    for (size_t c = 0; c < 4; ++c) {
        const auto ll = static_cast<MvFMPaintBox::T4Leiter>(c);
        // The entry count stands for the kind here: 35 for frequency bands, 51 for harmonics,
        // otherwise 50 for interharmonics, as 0 was turned away earlier. Missing entries reach the
        // box as NaN.
        if (ek.Entries == 35) {
            TFrqBand m{}, q{};
            std::copy_n(maxV[c].begin(), 35, m.begin());
            std::copy_n(p95[c].begin(), 35, q.begin());
            box->SetFrqBVal(ll, m);
            box->SetFrqBVal95p(ll, q);
        } else if (ek.Entries == 51) {
            box->SetHrmVal(ll, maxV[c]);
            box->SetHrmVal95p(ll, p95[c]);
        } else {
            TIHrm m{}, q{};
            std::copy_n(maxV[c].begin(), 50, m.begin());
            std::copy_n(p95[c].begin(), 50, q.begin());
            box->SetIHrmVal(ll, m);
            box->SetIHrmVal95p(ll, q);
        }
    }
    // Both times are brought to local time with the zone read from the file, not that of the
    // computer.
    box->SetTSStart(TMvTimeProgs::TSNormalizeLocal(TMvTimeProgs::LinearToTS(tsFirst), tz));
    box->SetTSStop(TMvTimeProgs::TSNormalizeLocal(TMvTimeProgs::LinearToTS(tsLast), tz));
    // Follows the values and limits, so that the scale is worked out from the new data.
    box->HrmRescale();
    // The info box opens on an order the picture draws: the fundamental of the voltage harmonics
    // has no bar and no limit.
    if (box->HrmActIdx() < box->HrmStartIdx()) box->SetHrmActIdx(box->HrmStartIdx());
    box->update();
    LogCallBack(this, fmt::sprintf("ENHarmonics=%s", FN));
    // True only when at least one value was found and handed to the box.
    return true;
}

} // namespace mv

#include "moc_NovaRCMData.cpp"
