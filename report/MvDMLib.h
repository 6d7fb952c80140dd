// The report form of the report library: it holds the report layouts with their data sets, runs
// one report, and either writes the PDF at once or shows the prepared pages in a modal preview
// whose export button writes it. One form per export call.
#pragma once

#include "MvFormatSettings.h"
#include "MvRepDocument.h"
#include "MvTblName.h"
#include "SysFktsTypes.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace mv {

class TENComplValues;
namespace rep {
class TMviGraphENOver;
}
struct TRepRecFile;

// Results of an RCM run.
struct TRCMValues {
    float WarnThresh = 0, AlarmThresh = 0;
    float iR95 = 0, maxiR = 0, iRR95 = 0, maxiRR = 0;
    int32_t Intervalle = 0;
    float ScaleMax = 0;
    double RegresiRRise = 0, RegresiRRRise = 0;
    QString User, Comment, Date;
};

// A user data set: its variables answered by a value handler.
struct TRepUserDataSet {
    QString UserName;
    std::function<QString(const QString& VarName)> OnGetValue;
    QString Value(const QString& VarName) const { return OnGetValue ? OnGetValue(VarName) : QString(); }
};

// A report layout: a builder that lays out the pages from its data sets, and the prepared pages.
struct TRepReport {
    QString Name;
    std::function<void(TRepDocument&)> OnBuild;
    TRepDocument Doc;
    // Clears earlier pages and lays out the report again.
    void PrepareReport()
    {
        Doc.Clear();
        if (OnBuild) OnBuild(Doc);
    }
};

// Scrollable pages of a prepared report.
class TRepPreview : public QWidget {
    Q_OBJECT
public:
    explicit TRepPreview(QWidget* parent = nullptr);
    void ShowReport(const TRepDocument* Doc);
    const TRepDocument* Report() const { return FDoc; }
    int PageCount() const;

private:
    const TRepDocument* FDoc = nullptr;
    QScrollArea* FScroll = nullptr;
    QWidget* FPages = nullptr;
    QVBoxLayout* FPageLayout = nullptr;
};

class TDMRepNova : public QDialog {
    Q_OBJECT
public:
    using TLogFn = std::function<void(QObject* Sender, const QString& Msg)>;

    explicit TDMRepNova(QWidget* Par = nullptr);
    ~TDMRepNova() override;

    // components
    TRepReport* ENComplReport;
    TRepUserDataSet* ENComplBeschriftung;
    TRepUserDataSet* ENComplDaten;
    TRepUserDataSet* ENComplHarmonics;
    TRepPreview* frxPreview1;
    QWidget* Panel1;
    QToolButton* SpeedButton1;
    TRepReport* CalibReport;
    TRepUserDataSet* CalibDaten;
    TRepReport* RCMReport;
    TRepUserDataSet* RCMDaten;
    TRepUserDataSet* RCMLegend;

    // own fields
    bool FRViewer = false;
    bool FPDFShow = false;
    bool FPdfPrint = false;
    QString FPDFFN;
    QString FPrtName;
    QString FLogoFNComp, FLogoFNHalv;
    QString FPlant, FField, FDevice, FGroup, FStreet, FPLZ, FHouseNum, FCity;
    TRCMValues FRCMVals;
    TDataClass FCls{};
    TLogFn FLogNoti;
    QDateTime FDTStart, FDTStop;
    std::map<QString, QString> FDetailsDict;

    // The export's settings of this run (file name, title and author, opening after export).
    void PreparePDFExport(bool b);
    void SpeedButton1Click();
    // The question before the export button or the certificate replaces a PDF that is there
    // already: true replaces it (tests answer it through this; without it a message box asks).
    std::function<bool(const QString& File)> AskReplace;
    // The box that tells a failed export (tests read it through this; without it a message box).
    std::function<void(const QString& Text)> ShowError;
    // The question's text for a file.
    static QString ReplaceQuestion(const QString& File);
    // "<name>_2.<ext>", "<name>_3.<ext>", ...: the first name beside File where nothing stands;
    // empty when none of them is free.
    static QString FreeNumberedName(const QString& File);
    void LogToMemo(const QString& Msg);
    bool ProgNotify(const QString& Msg, int32_t Pos, int32_t Max) { return true; }
    void ChangeBackCol(TRepReport& Rep, const QString& MemoID, TColor Col);

    // The report's date format: the user's date order, the names of the days and months in the
    // report's language (German, as all its texts).
    TFormatSettings RepDateFormat() const;
    // Reads the record file of an EN or RCM run; logs what was refused or left out.
    bool ReadRunFile(const QString& FN, TDataClass Cls, TRepRecFile& F);
    size_t FRecLeftOut = 0;  // records of the run's file left out for their time stamp

    // The common end of a report run: prepare, then preview (FRViewer) or export at once.
    void ReportOutput(TRepReport& Rep);
    // The calibration certificate, exported to FPDFFN and opened.
    void GeneKalibReport(const QString& FN);
    QString CalibDatenGetValue(const QString& VarName) const;
    // The EN complete report and the RCM report of one record file, prepared for the preview;
    // false with a reason when there is nothing to show.
    bool GeneENCompleteRep(const QString& FN);
    bool GeneRCMRep(const QString& User, const QString& Comment, const QString& Date, const QString& SrcFile,
                    bool WithFCM);
    QString RCMDatenGetValue(const QString& VarName);
    QString RCMLegendGetValue(const QString& VarName) const;

    // The EN run: statistics per quantity (index ssMin..ssMax; phases 1..3, harmonic orders 2..50).
    TShortStatArr FFrqStat{}, FUUStat{};
    std::array<TShortStatArr, 4> FVoltStat{}, FTHDStat{}, FPLTStat{};
    std::array<std::array<TShortStatArr, 4>, 51> FHrmStat{};
    // values each of the first 11 quantities was evaluated from: a row's "valid intervals" are its own
    std::array<int32_t, 11> FENAvailQ{};
    std::unique_ptr<TENComplValues> FENComplRep;
    std::unique_ptr<rep::TMviGraphENOver> FENOver;
    std::array<std::unique_ptr<rep::TMviGraphENOver>, 4> FENHrm;  // phases 1..3
    // The percentile fractions of the report region: entries 0..4 upper percentiles, 5..9 maxima.
    static TNrmStatArr DefaultNormStatValues(TLeiterSys ls);
    int32_t PeriodeInDays() const;
    // The bar of a value against its limit: 1 at the limit, 0.5 when the limit is the nominal value.
    static float CalcBar(float Nomi, float Limit, float Val);
    float NormVoltage(float Fac) const;
    QString ENComplBeschriftungGetValue(const QString& VarName) const;
    QString ENComplDatenGetValue(const QString& VarName);
    QString ENComplHarmonicsGetValue(const QString& VarName);
    // Paints the graph of a picture object into it and puts the graph's texts beside it as text.
    void ENComplReportBeforePrint(const QString& ObjName);
    // The font colour of a table cell as the handlers set it; clNone: no such cell.
    TColor ENCellColor(const QString& Cell) const;

    // Result of the run: a PDF was written; otherwise the reason.
    bool PdfWritten() const { return FPdfWritten; }
    const QString& Reason() const { return FReason; }
    void SetReason(const QString& r) { FReason = r; }

private:
    void BuildCalibLayout(TRepDocument& Doc);
    void BuildRCMLayout(TRepDocument& Doc);
    void BuildENLayout(TRepDocument& Doc);
    void GeneENPict(const QString& Name, rep::TMviGraphENOver* Graph);
    void SetENCellColor(const QString& Cell, TColor Col);
    int32_t FENHarmRecNo = 0;                 // the row of the harmonics table being printed
    std::map<QString, TColor> FENCellCol;     // the cells of the EN tables and their font colours
    void SetShapePosi(const QString& Id, double W95, double WMax);
    void SetTextPosi(const QString& Id, double V);
    void SetArrow(const QString& Id, double Trend);
    bool FRCMNoData = false;  // the file has both currents but nothing to scale: a page that says so
    bool FRCMHasR = false;    // each current is evaluated from the numbers it has; one without says so alone
    bool FRCMHasRR = false;
    bool FRCMWithFCM = true;
    bool ExportTo(const TRepDocument& Doc);
    // Whether the PDF may be written: nothing stands at its name, or the user lets it be replaced
    // (otherwise the reason says it is kept).
    bool MayReplace();
    void OpenPdf();

    // export settings (the component's properties that PreparePDFExport sets)
    struct TPdfExportSettings {
        QString FileName, Title, Author;
        bool OpenAfterExport = false;
    } frxPDFExport;
    bool FPdfWritten = false;
    QString FReason;
};

} // namespace mv
