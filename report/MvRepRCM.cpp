// The RCM report: residual current (iR) and fault current (iRR) of one record file, their upper
// 95 % values, maxima and trends against the thresholds of the file's context, on one page with
// horizontal bars scaled to a common maximum.
#include "MvDMLib.h"

#include "FileReadOutHeader.h"
#include "FileReadOutRecData.h"
#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvRepRecFile.h"
#include "MvStatistics.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "SysVisuTable.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_reprcm_detail {
constexpr double CRcmPxToMm = 25.4 / 96;  // report pixels at 96 per inch
constexpr double CRcmLeft = 38;           // the page margin, report pixels

QString RcmAmp(double v) { return QString::fromStdString(FltToStrShrt(v, "A")); }

// Reads a fixed-size character field. The text ends at the first NUL or, when the field is filled
// to its last byte, after n characters, so a field without a terminator is not read past its end.
QString RcmAnsi(const char* p, size_t n)
{
    const size_t len = std::find(p, p + n, '\0') - p;
    return QString::fromStdString(AnsiToUtf8(std::string(p, len)));
}

// Places objects on one page in report pixels and stores their boxes in millimetres. Page must be
// set before the first Add. The callers in BuildRCMLayout finish with each returned reference
// before they add the next object.
struct TRcmLayout {
    TRepPage* Page = nullptr;
    TRepObject& Add(TRepObject::TKind kind, const QString& name, double x, double y, double w, double h)
    {
        TRepObject o;
        o.Kind = kind;
        o.Name = name;
        // The margin goes on x but not on y: x = 0 lands at 38 x 25.4 / 96, about 10.05 mm, y = 0
        // at the top of the page. Code that moves a box later has to add CRcmLeft in the same way.
        o.Box = QRectF((CRcmLeft + x) * CRcmPxToMm, y * CRcmPxToMm, w * CRcmPxToMm, h * CRcmPxToMm);
        o.WordWrap = false;
        return Page->Add(std::move(o));
    }
    TRepObject& Memo(const QString& name, double x, double y, double w, double h, const QString& text = {},
                     double size = 9, bool bold = false)
    {
        TRepObject& o = Add(TRepObject::rkMemo, name, x, y, w, h);
        o.Text = text;
        o.Font.Size = size;
        o.Font.Bold = bold;
        o.Align = Qt::AlignLeft | Qt::AlignVCenter;
        return o;
    }
    // A cream caption cell of fixed height 20. It gets an empty name because nothing looks it up
    // again.
    TRepObject& Label(double x, double y, double w, const QString& text)
    {
        TRepObject& o = Memo({}, x, y, w, 20, text);
        o.BackCol = 0xE6F5FF;  // cream
        return o;
    }
};

} // namespace mv_reprcm_detail
using namespace mv_reprcm_detail;

void TDMRepNova::SetShapePosi(const QString& Id, double W95, double WMax)
{
    const double S = FRCMVals.ScaleMax;
    const int x95 = static_cast<int>(std::lround(W95 / S * 500));
    const int xMax = static_cast<int>(std::lround((WMax - W95) / S * 500));
    const auto place = [this](const QString& name, double left, double width) {
        if (TRepObject* o = RCMReport->Doc.FindObject(name)) {
            // The order matters: setLeft keeps the right edge and thereby changes the width, so
            // the width has to be set after it.
            o->Box.setLeft((CRcmLeft + left) * CRcmPxToMm);
            o->Box.setWidth(std::max(0.0, width) * CRcmPxToMm);
        }
    };
    place(Id + QStringLiteral("95p"), 121, x95);
    place(Id + QStringLiteral("100"), x95 + 120, xMax);
    // The rest begins where the maximum ends and runs to 620, which is the bar origin 120 plus the
    // full 500 pixels of the scale.
    const double back = x95 + xMax + 120;
    place(Id + QStringLiteral("Back"), back, 620 - back);
    if (TRepObject* o = RCMReport->Doc.FindObject(Id + QStringLiteral("Back"))) o->Dotted = true;
}

// Moves a threshold mark, its text "M" + Id and its line "L" + Id, to the value V. The line uses
// the same origin 120 and the same scale as the bars, so it can be read against them: V = 0.03 at
// ScaleMax 0.05 gives xx = 300 and the line at 420. moveLeft keeps the widths, unlike setLeft.
void TDMRepNova::SetTextPosi(const QString& Id, double V)
{
    const int xx = static_cast<int>(std::lround(V / FRCMVals.ScaleMax * 500));
    if (TRepObject* m = RCMReport->Doc.FindObject(QStringLiteral("M") + Id)) m->Box.moveLeft((CRcmLeft + xx + 100) * CRcmPxToMm);
    if (TRepObject* l = RCMReport->Doc.FindObject(QStringLiteral("L") + Id)) l->Box.moveLeft((CRcmLeft + xx + 120) * CRcmPxToMm);
}

// Turns the trend line by moving its end 10 pixels up or down while its start stays put. A change
// below 0.001 A in either direction counts as flat: 0.004 gives height -10, -0.0005 gives 0.
void TDMRepNova::SetArrow(const QString& Id, double Trend)
{
    // the line runs from its top-left to its bottom-right corner: a negative height points up
    if (TRepObject* l = RCMReport->Doc.FindObject(QStringLiteral("L") + Id))
        l->Box.setHeight((std::abs(Trend) < 0.001 ? 0 : Trend > 0 ? -10 : 10) * CRcmPxToMm);
}

// Returns the text for a field name, ignoring case; an unknown name comes back unchanged. Several
// names also act on the document: "Pass" colours its cell, the Max names size the bars, the
// ThreshG names move the marks and the Trend names tilt the arrows. These must be asked after the
// objects have been added, and those that divide by ScaleMax need it above zero.
QString TDMRepNova::RCMDatenGetValue(const QString& VarName)
{
    const auto is = [&](const char* n) { return VarName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    const TRCMValues& v = FRCMVals;
    if (is("WarnThresh")) return QString::fromStdString(FltToStrShrt(v.WarnThresh, ap1, baMilli, "A"));
    if (is("AlertThresh")) return QString::fromStdString(FltToStrShrt(v.AlarmThresh, ap1, baMilli, "A"));
    if (is("InterNo")) return QString::number(v.Intervalle);
    if (is("Pass")) {
        // The verdict rests on the 95 % values, not on the maxima, and a value equal to the
        // threshold still passes. A current without numbers cannot fail.
        const bool a = FRCMHasR && v.iR95 > v.AlarmThresh, b = FRCMHasRR && v.iRR95 > v.AlarmThresh;
        if (a != b) {
            // Colours are written blue-green-red, so 0x00FFFF is yellow and 0x0000FF is red. One
            // current over the alarm threshold gives yellow, both give red; the text is "Fail"
            // either way.
            ChangeBackCol(*RCMReport, QStringLiteral("MPass"), 0x00FFFF);
            return QStringLiteral("Fail");
        }
        if (a && b) {
            ChangeBackCol(*RCMReport, QStringLiteral("MPass"), 0x0000FF);
            return QStringLiteral("Fail");
        }
        ChangeBackCol(*RCMReport, QStringLiteral("MPass"), 0x008000);
        return QStringLiteral("Pass");
    }
    if (is("RCMMax")) {
        SetShapePosi(QStringLiteral("ShapeRCM"), v.iR95, v.maxiR);
        return RcmAmp(v.iR95) + QLatin1Char('/') + RcmAmp(v.maxiR);
    }
    if (is("FCMMax")) {
        SetShapePosi(QStringLiteral("ShapeFCM"), v.iRR95, v.maxiRR);
        return RcmAmp(v.iRR95) + QLatin1Char('/') + RcmAmp(v.maxiRR);
    }
    if (is("WarnThreshG")) {
        SetTextPosi(QStringLiteral("WarnThreshG"), v.WarnThresh);
        return RcmAmp(v.WarnThresh);
    }
    if (is("AlertThreshG")) {
        SetTextPosi(QStringLiteral("AlertThreshG"), v.AlarmThresh);
        return RcmAmp(v.AlarmThresh);
    }
    if (is("RCMTrend")) {
        SetArrow(QStringLiteral("RCMTrend"), v.RegresiRRise);
        return RcmAmp(v.RegresiRRise);
    }
    if (is("FCMTrend")) {
        SetArrow(QStringLiteral("FCMTrend"), v.RegresiRRRise);
        return RcmAmp(v.RegresiRRRise);
    }
    if (is("Group")) return FGroup;
    if (is("Plant")) return FPlant;
    if (is("Field")) return FField;
    if (is("Device")) return FDevice;
    if (is("ZipCode")) return FPLZ;
    if (is("City")) return FCity;
    if (is("Street")) return FStreet;
    if (is("StreetNo")) return FHouseNum;
    // FCls comes from the file name in GeneRCMRep. The length is passed along, so the class name
    // need not end in a NUL.
    if (is("Evaluation"))
        return QStringLiteral("Bewertung (Strom %1)").arg(QString::fromUtf8(CMvClassLongName[FCls].data(),
                                                                            static_cast<int>(CMvClassLongName[FCls].size())));
    return VarName;
}

// Texts for the head and the acceptance block. Unlike RCMDatenGetValue it changes nothing in the
// document, so BuildRCMLayout can ask for them while it is still adding objects.
QString TDMRepNova::RCMLegendGetValue(const QString& VarName) const
{
    const auto is = [&](const char* n) { return VarName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("Acceptance")) return FRCMVals.User;
    if (is("Comment")) return FRCMVals.Comment;
    if (is("Date")) return FRCMVals.Date;
    if (is("Titel")) return QStringLiteral("Fehler-/Reststromauswertung");
    if (is("Start")) return QStringLiteral("Start");
    if (is("Dauer")) return QStringLiteral("Dauer");
    if (is("StartWert")) {
        if (!FDTStart.isValid()) return {};
        // TDateTime counts days from 1899-12-30, and 25569 is the day number of 1970-01-01. Noon
        // on 1970-01-02 is 129600000 ms, which gives 1.5 + 25569 = 25570.5.
        const TDateTime dt = FDTStart.toMSecsSinceEpoch() / 86400000.0 + 25569.0;
        return QString::fromStdString(FormatDateTime("dddd ddddd", dt, RepDateFormat()));
    }
    if (is("DauerWert")) {
        if (!FDTStart.isValid() || !FDTStop.isValid() || FRCMVals.Intervalle <= 0) return {};
        const int64_t ms = std::max<int64_t>(0, FDTStart.msecsTo(FDTStop));
        // The period with one mean interval added: n records span n - 1 intervals (divided by n,
        // a day of 10-minute records read "23:59 Std." where the EN report of the file reads a day).
        const int64_t gaps = FRCMVals.Intervalle - 1;
        // 144 records at 10 minutes span 143 intervals, 85800000 ms; the mean interval of 600000
        // ms brings this to 86400000 ms, one full day. A single record has no interval, so nothing
        // is added and the duration stays zero.
        return QString::fromStdString(
            MilliSecToDuration(static_cast<uint64_t>(ms + (gaps > 0 ? std::llround(double(ms) / double(gaps)) : 0))));
    }
    return VarName;
}

// Reads the record file, reduces it to the values in FRCMVals and the site texts, then hands the
// page to ReportOutput. It returns false when the file cannot be read or lacks either iR or iRR,
// even if WithFCM is off. A file with both channels but no usable numbers still returns true and
// yields a page that says so.
bool TDMRepNova::GeneRCMRep(const QString& User, const QString& Comment, const QString& Date, const QString& SrcFile,
                            bool WithFCM)
{
    // Starts from fresh values, because a current without numbers does not write its 95 % value,
    // maximum or trend below. Leftovers from an earlier run would otherwise be shown and would
    // enter the scale.
    FRCMVals = TRCMValues{};
    FRCMVals.User = User;
    FRCMVals.Comment = Comment;
    FRCMVals.Date = Date;
    FRCMNoData = false;
    FRCMWithFCM = WithFCM;
    const QString base = QFileInfo(SrcFile).fileName();
    // The class is looked up from the part of the file name before the first '-', or from the
    // whole name when there is none: "abc-01.x" gives "abc".
    FCls = NovaClsFromNam(base.left(base.indexOf(QLatin1Char('-')) < 0 ? base.size() : base.indexOf(QLatin1Char('-')))
                              .toStdString());

    TRepRecFile file;
    if (!ReadRunFile(SrcFile, FCls, file)) return false;
    int idxR = -1, idxRR = -1;
    // The first data point with a matching name wins. The comparison covers the whole name, so iRR
    // is not taken for iR.
    for (size_t i = 0; i < file.Dps.size() && (idxR < 0 || idxRR < 0); ++i) {
        const QString s = QString::fromStdString(file.Dps[i].Short);
        if (idxR < 0 && s.compare(QLatin1String("iR"), Qt::CaseInsensitive) == 0) idxR = static_cast<int>(i);
        else if (idxRR < 0 && s.compare(QLatin1String("iRR"), Qt::CaseInsensitive) == 0) idxRR = static_cast<int>(i);
    }
    if (idxR < 0 || idxRR < 0) {
        SetReason(QStringLiteral("iR and/or iRR not found"));
        LogToMemo(Reason());
        return false;
    }
    const size_t recNum = file.Count();
    std::vector<float> listR, listRR;
    listR.reserve(recNum);
    listRR.reserve(recNum);
    TRegression regR, regRR;
    int64_t startUTC = 0, stopUTC = 0;
    int32_t records = 0;
    for (size_t j = 0; j < recNum; ++j) {
        TByteSpan rec;
        TMvTimeStamp ts{};
        // A record whose bytes, time stamp or either current cannot be read is dropped as a whole
        // and is not counted. One that reads as not-a-number is still counted and still extends
        // the period; just that current's list and trend leave it out.
        if (!GetRecBytes(file.Records, file.RecSize, j, rec) || !GetRecTS(rec, file.Tz, ts)) continue;
        float r = 0, rr = 0;
        if (!GetRecSingle(rec, file.Dps[static_cast<size_t>(idxR)], r) ||
            !GetRecSingle(rec, file.Dps[static_cast<size_t>(idxRR)], rr))
            continue;
        // Start and stop are the first and last usable records in file order, not the smallest and
        // largest time.
        if (records++ == 0) startUTC = ts.TSUTC;
        stopUTC = ts.TSUTC;
        // Time stamps are in nanoseconds, so 86400e9 is one day and a record 12 hours after the
        // first gets 0.5. The difference is taken as integers first, since a double cannot hold
        // nanoseconds since 1970 exactly.
        const double days = double(ts.TSUTC - startUTC) / 86400e9;
        // a current that is not a number is missing: out of its list and its trend
        if (!std::isnan(r)) {
            listR.push_back(r);
            regR.RegressionAdd(days, r);
        }
        if (!std::isnan(rr)) {
            listRR.push_back(rr);
            regRR.RegressionAdd(days, rr);
        }
    }
    // no record: no period, rather than one dated 1970
    FDTStart = FDTStop = QDateTime();
    if (records > 0) {
        FDTStart = QDateTime::fromMSecsSinceEpoch(startUTC / 1000000, QTimeZone::utc());
        FDTStop = QDateTime::fromMSecsSinceEpoch(stopUTC / 1000000, QTimeZone::utc());
    }
    FPlant = RcmAnsi(file.Usr.plant, sizeof file.Usr.plant);
    FField = RcmAnsi(file.Usr.fieldName, sizeof file.Usr.fieldName);
    FDevice = RcmAnsi(file.Usr.deviceName, sizeof file.Usr.deviceName);
    FGroup = RcmAnsi(file.Usr.fieldGroup, sizeof file.Usr.fieldGroup);
    FStreet = RcmAnsi(file.Usr.street, sizeof file.Usr.street);
    FPLZ = RcmAnsi(file.Usr.zip, sizeof file.Usr.zip);
    FHouseNum = RcmAnsi(file.Usr.streetNr, sizeof file.Usr.streetNr);
    FCity = RcmAnsi(file.Usr.city, sizeof file.Usr.city);
    const double baseI = double(file.Ctx.knir) * file.Ctx.irn;
    // irw and ira are percentages of knir x irn: with knir 1, irn 0.3 and irw 50 the warning
    // threshold is 0.15 A.
    FRCMVals.WarnThresh = static_cast<float>(file.Ctx.irw * baseI / 100);
    FRCMVals.AlarmThresh = static_cast<float>(file.Ctx.ira * baseI / 100);
    FRCMVals.Intervalle = records;
    // Ceil(n x 0.95) - 1 of each current's own values
    const auto upper95 = [](const std::vector<float>& l) {
        // Needs a sorted, non-empty list. For 144 values 0.95 x 144 = 136.8 is raised to 137, so
        // index 136 is taken and seven values lie above it.
        return l[static_cast<size_t>(PercRankCeil(static_cast<int64_t>(l.size()), PercPerTenK(0.95)))];
    };
    // each current from its own numbers: a channel without any leaves only its own part empty
    FRCMHasR = !listR.empty();
    FRCMHasRR = !listRR.empty();
    // The length of the period in days, the unit the regressions were fed with. Slope times span
    // is the change over the whole period: 0.002 A per day over two days shows as 0.004 A.
    const double span = double(stopUTC - startUTC) / 86400e9;
    if (FRCMHasR) {
        // Sorting comes first, as both the 95 % value and the maximum are picked by position.
        std::sort(listR.begin(), listR.end());
        FRCMVals.iR95 = upper95(listR);
        FRCMVals.maxiR = listR.back();
        regR.RegressionCalc();
        FRCMVals.RegresiRRise = regR.bb * span;
    }
    if (FRCMHasRR) {
        std::sort(listRR.begin(), listRR.end());
        FRCMVals.iRR95 = upper95(listRR);
        FRCMVals.maxiRR = listRR.back();
        regRR.RegressionCalc();
        FRCMVals.RegresiRRRise = regRR.bb * span;
    }
    // One scale for both bars and the threshold marks, so that their lengths can be compared. It
    // takes in iRR even when the FCM bar is not shown.
    FRCMVals.ScaleMax = static_cast<float>(RoundUp(std::max({double(FRCMVals.maxiR), double(FRCMVals.maxiRR),
                                                             double(FRCMVals.AlarmThresh)})));
    // nothing shown has numbers, or nothing to scale: a page that says so instead of bars divided by zero
    const bool shownHasData = FRCMHasR || (WithFCM && FRCMHasRR);
    // Written as !(x > 0) so that a scale that is not a number is caught too; x <= 0 would let it
    // through. A file with numbers in iRR alone counts as empty when the FCM part is not shown.
    FRCMNoData = !shownHasData || !(FRCMVals.ScaleMax > 0) || !std::isfinite(FRCMVals.ScaleMax);
    // The callbacks read the members filled above, so they are hooked up after all values are
    // final and before the output is started.
    RCMDaten->OnGetValue = [this](const QString& v) { return RCMDatenGetValue(v); };
    RCMLegend->OnGetValue = [this](const QString& v) { return RCMLegendGetValue(v); };
    RCMReport->OnBuild = [this](TRepDocument& Doc) { BuildRCMLayout(Doc); };
    ReportOutput(*RCMReport);
    return true;
}

// Works in two passes. The first adds the objects under fixed names, the second fetches the
// values, whose getters find those objects by name to size, move or colour them. The convention is
// "M" + field name for a text, "L" + name for a line and "Shape" + name for a bar part; renaming
// one side alone breaks the link.
void TDMRepNova::BuildRCMLayout(TRepDocument& Doc)
{
    TRcmLayout c;
    c.Page = &Doc.NewPage();
    const auto leg = [this](const char* v) { return RCMLegend->Value(QString::fromLatin1(v)); };
    // Without a valid period StartWert and DauerWert are empty, and just the two captions remain.
    c.Memo(QStringLiteral("MemoInfo"), 0, 0, 215, 50,
           leg("Start") + QStringLiteral(": ") + leg("StartWert") + QLatin1Char('\n') + leg("Dauer") +
               QStringLiteral(": ") + leg("DauerWert"));
    auto& firma = c.Memo(QStringLiteral("MemoFirma"), 220, 0, 330, 50, leg("Titel"), 12, true);
    firma.Align = Qt::AlignCenter;
    c.Add(TRepObject::rkPicture, QStringLiteral("LogoCust"), 560, 0, 150, 50).FrameCol = clNone;

    // site
    const struct {
        const char* Label;
        const char* Var;
        double X, Y;
    } site[] = {{"Anlage", "Plant", 0, 70},       {"Feld", "Field", 0, 92},     {"Straße", "Street", 0, 114},
                {"Hausnummer", "StreetNo", 0, 136}, {"Gerät", "Device", 360, 70}, {"Gruppe", "Group", 360, 92},
                {"PLZ", "ZipCode", 360, 114},     {"Stadt", "City", 360, 136}};
    // Creates the value cells empty; the loop in the second pass fills them. A field added to this
    // table has to be added to that loop's list as well, or its cell stays blank.
    for (const auto& s : site) {
        c.Label(s.X, s.Y, 95, QString::fromUtf8(s.Label));
        c.Memo(QStringLiteral("M") + QString::fromLatin1(s.Var), s.X + 100, s.Y, 250, 20);
    }
    c.Memo(QStringLiteral("MLEvalu"), 0, 176, 460, 22, {}, 10, true);
    auto& pass = c.Memo(QStringLiteral("MPass"), 470, 176, 120, 22, {}, 10, true);
    // A starting colour; the verdict or the no-data case below replaces it.
    pass.BackCol = 0x00FF00;  // lime
    pass.Align = Qt::AlignCenter;
    c.Label(0, 206, 160, QStringLiteral("Warnschwelle"));
    c.Memo(QStringLiteral("MWarnThresh"), 165, 206, 120, 20);
    c.Label(0, 228, 160, QStringLiteral("Alarmschwelle"));
    c.Memo(QStringLiteral("MAlertThresh"), 165, 228, 120, 20);
    c.Label(0, 250, 160, QStringLiteral("Anzahl Intervalle"));
    c.Memo(QStringLiteral("MInterNo"), 165, 250, 120, 20);
    // The row at y 272 appears when records were left out, and it fits above the bars, which begin
    // at y 300.
    if (FRecLeftOut > 0) {
        c.Label(0, 272, 160, QStringLiteral("Ausgelassene Datensätze"));
        c.Memo(QStringLiteral("MLeftOut"), 165, 272, 250, 20, RepLeftOutText(FRecLeftOut));
    }

    // In this case no bars, marks or arrows are created, so the second pass must not ask for the
    // values that belong to them.
    if (FRCMNoData) {
        c.Memo(QStringLiteral("MNoData"), 0, 300, 600, 24, QStringLiteral("Keine Daten für die Auswertung vorhanden"),
               11, true);
    } else {
        // bars: threshold marks above, RCM at y 320, FCM at y 352
        c.Memo(QStringLiteral("MWarnThreshG"), 0, 300, 80, 16, {}, 7).Align = Qt::AlignHCenter | Qt::AlignBottom;
        c.Memo(QStringLiteral("MAlertThreshG"), 0, 300, 80, 16, {}, 7).Align = Qt::AlignHCenter | Qt::AlignBottom;
        for (const char* id : {"RCM", "FCM"}) {
            const bool rcm = QLatin1String(id) == QLatin1String("RCM");
            const double y = rcm ? 320 : 352;
            c.Memo(QStringLiteral("ML%1Max").arg(QLatin1String(id)), 0, y - 2, 120, 14,
                   QStringLiteral("%1: (95%/Max)").arg(QLatin1String(id)), 7);
            c.Memo(QStringLiteral("M%1Max").arg(QLatin1String(id)), 0, y + 11, 120, 14, {}, 7);
            // Parts start with width zero; SetShapePosi gives them their place once the values are
            // fetched. The part without a fill gets a gray frame, so the unused end of the scale
            // stays visible.
            auto shape = [&](const char* suffix, TColor col) {
                auto& o = c.Add(TRepObject::rkFrame, QStringLiteral("Shape%1%2").arg(QLatin1String(id), QLatin1String(suffix)),
                                121, y, 0, 24);
                o.BackCol = col;
                o.FrameCol = col == clNone ? clGray : col;
            };
            // Red up to the 95 % value, blue from there to the maximum, then the empty rest.
            shape("95p", 0x0000FF);
            shape("100", 0xFF0000);
            shape("Back", clNone);
        }
        for (const char* id : {"WarnThreshG", "AlertThreshG"}) {
            // Width zero makes the line vertical. From y 318 a height of 60 reaches 378, just
            // below the FCM bar that ends at 376; a height of 26 reaches 344, the lower edge of
            // the RCM bar.
            auto& l = c.Add(TRepObject::rkLine, QStringLiteral("L%1").arg(QLatin1String(id)), 120, 318,
                            0, FRCMWithFCM ? 60 : 26);
            l.FrameCol = QLatin1String(id) == QLatin1String("WarnThreshG") ? TColor(0x00A5FF) : TColor(0x0000FF);
            l.LineWidth = 0.4;
        }
        c.Memo({}, 0, 392, 60, 20, QStringLiteral("Trend"));
        c.Memo(QStringLiteral("MRCMTrend"), 60, 392, 140, 20);
        // Drawn flat with height zero until SetArrow tilts it.
        auto& lr = c.Add(TRepObject::rkLine, QStringLiteral("LRCMTrend"), 205, 402, 20, 0);
        lr.LineWidth = 0.5;
        c.Memo(QStringLiteral("MFCMTrend"), 260, 392, 140, 20);
        auto& lf = c.Add(TRepObject::rkLine, QStringLiteral("LFCMTrend"), 405, 402, 20, 0);
        lf.LineWidth = 0.5;
        // The FCM objects are hidden rather than left out, because the second pass writes to
        // MFCMMax and MFCMTrend without testing for null.
        if (!FRCMWithFCM)
            for (const char* n : {"MFCMMax", "MFCMTrend", "MLFCMMax", "ShapeFCM95p", "ShapeFCMBack", "ShapeFCM100", "LFCMTrend"})
                if (TRepObject* o = Doc.FindObject(QString::fromLatin1(n))) o->Visible = false;
    }
    c.Add(TRepObject::rkLine, {}, 0, 430, 710, 0);

    // the values, asked in the order of the layout; some of them place the shapes
    for (const char* v : {"Plant", "Field", "Street", "StreetNo", "Device", "Group", "ZipCode", "City"})
        Doc.FindObject(QStringLiteral("M") + QString::fromLatin1(v))->Text = RCMDaten->Value(QString::fromLatin1(v));
    Doc.FindObject(QStringLiteral("MLEvalu"))->Text = RCMDaten->Value(QStringLiteral("Evaluation"));
    // Without data the verdict is not asked for: with neither current over the threshold it would
    // come back as "Pass" on green.
    Doc.FindObject(QStringLiteral("MPass"))->Text = FRCMNoData ? QString() : RCMDaten->Value(QStringLiteral("Pass"));
    if (FRCMNoData) ChangeBackCol(*RCMReport, QStringLiteral("MPass"), clNone);
    Doc.FindObject(QStringLiteral("MWarnThresh"))->Text = RCMDaten->Value(QStringLiteral("WarnThresh"));
    Doc.FindObject(QStringLiteral("MAlertThresh"))->Text = RCMDaten->Value(QStringLiteral("AlertThresh"));
    Doc.FindObject(QStringLiteral("MInterNo"))->Text = RCMDaten->Value(QStringLiteral("InterNo"));
    // Fetching these values divides by ScaleMax and moves objects that exist just when there is
    // data.
    if (!FRCMNoData) {
        for (const char* v : {"WarnThreshG", "AlertThreshG"})
            Doc.FindObject(QStringLiteral("M") + QString::fromLatin1(v))->Text = RCMDaten->Value(QString::fromLatin1(v));
        // a current without numbers says so on its own line; its bars and trend arrow stay away
        for (const char* id : {"RCM", "FCM"}) {
            const QString k = QLatin1String(id);
            const bool has = k == QLatin1String("RCM") ? FRCMHasR : FRCMHasRR;
            // The key names both the value and its text object, so RCMMax fills MRCMMax and sizes
            // the RCM bar on the way. Without numbers the value is not asked for, and the shapes,
            // still at their starting size, are hidden.
            for (const QString& v : {k + QStringLiteral("Max"), k + QStringLiteral("Trend")})
                Doc.FindObject(QStringLiteral("M") + v)->Text = has ? RCMDaten->Value(v) : QStringLiteral("Keine Daten");
            if (has) continue;
            const QString shape = QStringLiteral("Shape") + k;
            for (const QString& n : {shape + QStringLiteral("95p"), shape + QStringLiteral("100"),
                                     shape + QStringLiteral("Back"), QStringLiteral("L") + k + QStringLiteral("Trend")})
                if (TRepObject* o = Doc.FindObject(n)) o->Visible = false;
        }
    }

    // acceptance
    const struct {
        const char* Label;
        const char* Var;
        double Y;
    } foot[] = {{"Abgommmen durch", "Acceptance", 450}, {"Kommentar", "Comment", 474}, {"Datum", "Date", 498}};
    // These texts are ready when the cells are created, so they are set here directly and need no
    // second pass.
    for (const auto& f : foot) {
        c.Label(0, f.Y, 140, QString::fromUtf8(f.Label));
        c.Memo(QStringLiteral("M") + QString::fromLatin1(f.Var), 145, f.Y, 560, 20, leg(f.Var));
    }
    c.Label(0, 522, 140, QStringLiteral("Unterschrift"));
    c.Memo(QStringLiteral("MSignature"), 145, 522, 300, 40).Frame = true;

    // page footer
    auto& pg = c.Memo(QStringLiteral("MPage"), 0, 1060, 120, 16, QStringLiteral("[Page#] / [TotalPages#]"), 8);
    pg.PageNumbers = true;
    // The local time at which the page is built, not the time of the data.
    c.Memo(QStringLiteral("MPrinted"), 260, 1060, 200, 16,
           QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), 8);
    c.Add(TRepObject::rkPicture, QStringLiteral("LogoHalv"), 560, 1045, 150, 40).FrameCol = clNone;
}

} // namespace mv
