/*
 * Runs a report form: layouts are built into page documents, shown as images in a scrollable
 * preview and written to PDF. A run copies its settings with PreparePDFExport, builds the pages
 * with PrepareReport, and then goes to ExportTo, either at once or from the preview's export
 * button. The calibration certificate has its own path, which settles the file name first and
 * skips the preview. Outcomes are not returned to the outside but left in FPdfWritten and FReason,
 * so steps that fail or are declined must set the reason. Variables reach the layout through the
 * data set's handler, which reads FDetailsDict, so that map has to be filled beforehand.
 */
#include "MvDMLib.h"

#include "BasisRoutineFRRep.h"
#include "MvRepRecFile.h"
#include "MviGraphHarmonic.h"

#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvMessageDlg.h"
#include "MvNewFile.h"
#include "MvOpenFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace mv {

namespace mv_dmlib_detail {
constexpr double CRepPreviewDpi = 96;

// The export button's picture: a page with a downward arrow.
QIcon RepExportIcon()
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 12, 16);
    p.setPen(QPen(QColor(0xC0, 0x10, 0x10), 2));
    p.drawLine(9, 5, 9, 13);
    p.drawLine(6, 10, 9, 13);
    p.drawLine(12, 10, 9, 13);
    // The painter is ended before the pixmap is copied into the icon, since a pixmap should not be
    // copied while it is being painted on.
    p.end();
    return QIcon(pm);
}
} // namespace mv_dmlib_detail
using namespace mv_dmlib_detail;

// ---------------------------------------------------------------------------------------------
// Preview
// ---------------------------------------------------------------------------------------------

TRepPreview::TRepPreview(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FScroll = new QScrollArea(this);
    FScroll->setWidgetResizable(true);
    FScroll->setBackgroundRole(QPalette::Dark);
    lay->addWidget(FScroll);
    FPages = new QWidget;
    FPageLayout = new QVBoxLayout(FPages);
    FPageLayout->setAlignment(Qt::AlignHCenter);
    FPageLayout->setSpacing(12);
    // The scroll area takes ownership of FPages here. The layout has to be on the widget before
    // this call, otherwise the pages would not become visible.
    FScroll->setWidget(FPages);
}

// Replaces the shown pages by those of Doc; null empties the preview. Only the pointer is kept, so
// the document must outlive the preview's use of it or be taken out with ShowReport(nullptr).
void TRepPreview::ShowReport(const TRepDocument* Doc)
{
    FDoc = Doc;
    // Taking an item out of the layout hands over the item but does not delete its widget, so both
    // are deleted. takeAt returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* it = FPageLayout->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    if (!Doc) return;
    // The pages are rendered to images now. A later change to the document does not show until
    // ShowReport is called again, while Report() hands out the live document.
    for (int i = 0; i < static_cast<int>(Doc->Pages.size()); ++i) {
        auto* lab = new QLabel(FPages);
        lab->setObjectName(QStringLiteral("PreviewPage%1").arg(i + 1));
        lab->setPixmap(QPixmap::fromImage(Doc->PageImage(i, CRepPreviewDpi)));
        lab->setFrameShape(QFrame::Box);
        FPageLayout->addWidget(lab, 0, Qt::AlignHCenter);
    }
}

// Counts layout items, which equals the pages because ShowReport puts exactly one label per page
// into this layout.
int TRepPreview::PageCount() const { return FPageLayout->count(); }

// ---------------------------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------------------------

TDMRepNova::TDMRepNova(QWidget* Par) : QDialog(Par)
{
    setObjectName(QStringLiteral("DMRepNova"));
    setWindowTitle(QStringLiteral("Bericht"));
    resize(533, 332);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(8);
    setFont(f);

    // Reports and data sets are plain structs without a Qt parent, so the form owns them by hand:
    // one created here must also be added to the lists in the destructor.
    const auto report = [](const char* name) {
        auto* r = new TRepReport;
        r->Name = QString::fromLatin1(name);
        r->Doc.Title = r->Doc.Author = QStringLiteral("Morvane");
        return r;
    };
    const auto dataSet = [](const char* userName) {
        auto* d = new TRepUserDataSet;
        d->UserName = QString::fromLatin1(userName);
        return d;
    };
    ENComplReport = report("ENComplReport");
    ENComplBeschriftung = dataSet("ENABeschriftung");
    ENComplDaten = dataSet("ENANormDaten");
    ENComplHarmonics = dataSet("ENAHarmonischeDaten");
    CalibReport = report("CalibReport");
    CalibDaten = dataSet("frxCalibDaten");
    RCMReport = report("RCMReport");
    RCMDaten = dataSet("RCMDaten");
    RCMLegend = dataSet("RCMLegend");

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(35);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 4, 4, 4);
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFixedSize(25, 27);
    SpeedButton1->setIcon(RepExportIcon());
    SpeedButton1->setToolTip(QStringLiteral("Als PDF speichern und schließen"));
    bar->addWidget(SpeedButton1);
    bar->addStretch(1);
    lay->addWidget(Panel1);
    frxPreview1 = new TRepPreview(this);
    frxPreview1->setObjectName(QStringLiteral("frxPreview1"));
    lay->addWidget(frxPreview1, 1);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

    // The calibration report is wired here, its data set to the value handler and its layout to
    // the builder. A data set without a handler answers with an empty string, and a report without
    // a builder prepares to no pages.
    CalibDaten->OnGetValue = [this](const QString& v) { return CalibDatenGetValue(v); };
    CalibReport->OnBuild = [this](TRepDocument& Doc) { BuildCalibLayout(Doc); };

    // DataModuleCreate: numbers in the reports with a decimal point
    FGlobal.FS = UserFormatSettings();
    // The other settings remain the user's. RepDateFormat starts from this copy, so its formats
    // carry the decimal point too.
    FGlobal.FS.DecimalSeparator = '.';
}

TDMRepNova::~TDMRepNova()
{
    // The preview still points into a report's document and, as a child widget, lives on until the
    // base class destructor runs. It lets go of that document before the reports are deleted.
    frxPreview1->ShowReport(nullptr);
    for (TRepReport* r : {ENComplReport, CalibReport, RCMReport}) delete r;
    for (TRepUserDataSet* d : {ENComplBeschriftung, ENComplDaten, ENComplHarmonics, CalibDaten, RCMDaten, RCMLegend})
        delete d;
}

// Copies the run's fields into the export settings. A change to FPDFFN after this call does not
// reach the export by itself; GeneKalibReport therefore sets both names. The PDF is opened after
// export when FPDFShow asks for it or when the run goes through the preview.
void TDMRepNova::PreparePDFExport(bool)
{
    frxPDFExport.FileName = FPDFFN;
    frxPDFExport.Title = frxPDFExport.Author = QStringLiteral("Morvane");
    frxPDFExport.OpenAfterExport = FPDFShow || FRViewer;
}

// Passes a line such as "14:05:09_DLL:text" to the log handler; without a handler the message is
// dropped.
void TDMRepNova::LogToMemo(const QString& Msg)
{
    if (!FLogNoti) return;
    FLogNoti(this, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("_DLL:") + Msg);
}

TFormatSettings TDMRepNova::RepDateFormat() const
{
    // Works on a copy, so FGlobal keeps the user's own day and month names.
    TFormatSettings fs = FGlobal.FS;
    const TFormatSettings de = TFormatSettings::German();
    fs.ShortDayNames = de.ShortDayNames;
    fs.LongDayNames = de.LongDayNames;
    fs.ShortMonthNames = de.ShortMonthNames;
    fs.LongMonthNames = de.LongMonthNames;
    return fs;
}

// Reads the record file into F. On failure the plain reason goes to FReason for the caller, while
// the log line also gets the reader's note in brackets if there is one.
bool TDMRepNova::ReadRunFile(const QString& FN, TDataClass Cls, TRepRecFile& F)
{
    QString reason;
    const bool ok = ReadRepRecFile(FN, Cls, F, reason);
    // Taken over before the result is checked, so the count belongs to this file even when reading
    // it failed.
    FRecLeftOut = F.LeftOut;
    if (!ok) {
        SetReason(reason);
        LogToMemo(F.ReaderNote.empty() ? reason : reason + QStringLiteral(" (") + QString::fromStdString(F.ReaderNote) + QLatin1Char(')'));
        return false;
    }
    if (F.LeftOut > 0) LogToMemo(QStringLiteral("Records_LeftOut=%1 (time stamp out of range)").arg(F.LeftOut));
    return true;
}

// Colours the memo with this name. An unknown name, or an object of another kind, is passed over
// silently.
void TDMRepNova::ChangeBackCol(TRepReport& Rep, const QString& MemoID, TColor Col)
{
    if (TRepObject* o = Rep.Doc.FindObject(MemoID); o && o->Kind == TRepObject::rkMemo) o->BackCol = Col;
}

// Writes Doc to the file name in the export settings without asking about an existing file; that
// question belongs to the callers. Success sets FPdfWritten and clears FReason, failure returns
// false with the reason in FReason.
bool TDMRepNova::ExportTo(const TRepDocument& Doc)
{
    if (frxPDFExport.FileName.isEmpty()) {
        FReason = QStringLiteral("no PDF file name");
        LogToMemo(FReason);
        return false;
    }
    // Title and author are set on a copy, because the caller's document is const and may be the
    // one the preview is showing.
    TRepDocument out = Doc;
    out.Title = frxPDFExport.Title;
    out.Author = frxPDFExport.Author;
    // Has to be asked before the export: afterwards a file stands there in either case, and the
    // log could not tell a replaced PDF from a new one.
    const bool existed = QFileInfo::exists(frxPDFExport.FileName);
    QString err;
    int errCode = 0;
    if (!out.ExportPDF(frxPDFExport.FileName, err, &errCode)) {
        // The log gets the technical error text. With an error code FReason gets the user's
        // wording instead; with code 0 it repeats the technical text.
        LogToMemo(QStringLiteral("PDF \"%1\" not written: %2").arg(frxPDFExport.FileName, err));
        // the user's words with the cause (a full disk is no missing permission); a file that
        // stood there is as it was
        FReason = errCode ? QString::fromStdString(WriteFailureText(frxPDFExport.FileName.toStdString(), errCode))
                          : QStringLiteral("PDF \"%1\" not written: %2").arg(frxPDFExport.FileName, err);
        return false;
    }
    if (existed) LogToMemo(QStringLiteral("PDF \"%1\" replaced").arg(frxPDFExport.FileName));
    FPdfWritten = true;
    // ReportOutput may have stored "preview closed without export" in advance, and a written PDF
    // makes that reason void.
    FReason.clear();
    if (frxPDFExport.OpenAfterExport) OpenPdf();
    return true;
}

void TDMRepNova::OpenPdf()
{
    // the desktop's handler with a file URL (no command line is formed from the name); the
    // program's handler says at once where the report lies
    OpenSavedWithDesktop(frxPDFExport.FileName.toStdString(), "Der Bericht");
}

QString TDMRepNova::ReplaceQuestion(const QString& File)
{
    return QStringLiteral("Die Datei %1 existiert bereits. Wollen Sie sie wirklich überschreiben?").arg(File);
}

// True when the target name may be written. The extra symlink test catches a link whose target is
// gone: exists() follows the link and reports false, though something does stand at that name.
bool TDMRepNova::MayReplace()
{
    // A report made earlier under the same name is the user's: it is replaced only when they say so.
    if (!QFileInfo::exists(frxPDFExport.FileName) && !QFileInfo(frxPDFExport.FileName).isSymLink()) return true;
    // AskReplace, when set, answers in place of the message box. In the box "No" is the default,
    // and any result other than Yes keeps the file.
    const bool replace = AskReplace ? AskReplace(frxPDFExport.FileName)
                                    : MessageDlgSync(ReplaceQuestion(frxPDFExport.FileName).toStdString(),
                                                     mtConfirmation, mbYes | mbNo, mbNo, this) == mrYes;
    if (replace) return true;
    LogToMemo(QStringLiteral("PDF \"%1\" kept").arg(frxPDFExport.FileName));
    FReason = QStringLiteral("Die Datei %1 besteht bereits und bleibt unverändert.").arg(frxPDFExport.FileName);
    return false;
}

void TDMRepNova::SpeedButton1Click()
{
    // the preview stays open when the user keeps the file that is there
    if (!MayReplace()) return;
    // With no document in the preview nothing is exported and the form just closes. When the
    // export fails, FReason is shown and the form stays open.
    if (const TRepDocument* doc = frxPreview1->Report(); doc && !ExportTo(*doc)) {
        // said with its cause; the preview stays for another try once there is room
        if (ShowError) ShowError(FReason);
        else MessageDlgSync(FReason.toStdString(), mtError, mbOK, mbOK, this);
        return;
    }
    // Closing ends the modal exec() in RepPreviewRun, which then reads PdfWritten() and Reason()
    // for its result.
    close();
}

void TDMRepNova::ReportOutput(TRepReport& Rep)
{
    PreparePDFExport(true);
    Rep.PrepareReport();
    if (FPdfPrint) {
        // printing without a dialog is not offered by the exports; the log says so
        LogToMemo(QStringLiteral("%1=%2").arg(QStringLiteral("PRINT"), FPrtName));
    }
    // The preview gets a pointer to Rep.Doc, not a copy, so the report must not be prepared again
    // while it is shown.
    if (FRViewer) {
        frxPreview1->ShowReport(&Rep.Doc);
        // Set in advance, so that closing the window without exporting still leaves a reason. An
        // earlier reason is kept, and a successful ExportTo clears it.
        if (FReason.isEmpty()) FReason = QStringLiteral("preview closed without export");
    } else {
        // Without the preview the PDF is written straight away and an existing file is not asked
        // about; the outcome is read from FPdfWritten and FReason.
        ExportTo(Rep.Doc);
    }
}

QString TDMRepNova::FreeNumberedName(const QString& File)
{
    const QFileInfo fi(File);
    // completeBaseName cuts only the last suffix: "a.b.pdf" gives the stem "a.b" and the extension
    // ".pdf", so the first name tried is "a.b_2.pdf". A name without a suffix gets no dot.
    const QString stem = fi.dir().filePath(fi.completeBaseName());
    const QString ext = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    // Numbering starts at 2, the file itself counting as the first. The search stops after 999 and
    // then returns an empty string, which callers must check.
    for (int n = 2; n <= 999; ++n) {
        const QString name = QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext);
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return name;
    }
    return {};
}

// Builds the certificate, settles its file name and exports it. The pages are laid out from
// FDetailsDict at the start, so the dictionary must be complete before this call.
void TDMRepNova::GeneKalibReport(const QString&)
{
    CalibReport->PrepareReport();
    PreparePDFExport(true);
    // A second calibration of the device on the same day comes to the same name: the earlier
    // certificate is replaced only when the user says so, else the new one takes the next free
    // numbered name (said in the question), so that the calibration can always be saved.
    const QString taken = frxPDFExport.FileName;
    // Empty in two cases: nothing stands at the wanted name, or every numbered name is taken as
    // well.
    const QString other = QFileInfo::exists(taken) || QFileInfo(taken).isSymLink() ? FreeNumberedName(taken) : QString();
    if (other.isEmpty()) {
        // With the name free MayReplace agrees without asking. With no numbered name left it asks
        // the plain question, and a "No" ends the run with the reason that the old file is kept.
        if (!MayReplace()) return;
    } else {
        const QString question =
            ReplaceQuestion(taken) + QStringLiteral("\n\nMit \"Nein\" wird das neue Zertifikat als %1 gespeichert.").arg(other);
        const bool replace = AskReplace ? AskReplace(taken)
                                        : MessageDlgSync(question.toStdString(), mtConfirmation, mbYes | mbNo, mbNo, this) == mrYes;
        if (!replace) {
            LogToMemo(QStringLiteral("PDF \"%1\" kept; the certificate goes to \"%2\"").arg(taken, other));
            // The settings were already copied by PreparePDFExport, so the new name goes into both
            // places to keep them the same.
            FPDFFN = other;
            frxPDFExport.FileName = other;
        }
    }
    // The return value can be dropped, because KalibratorReport takes the outcome from
    // PdfWritten() and Reason().
    ExportTo(CalibReport->Doc);
}

// ---------------------------------------------------------------------------------------------
// Calibration certificate
// ---------------------------------------------------------------------------------------------

QString TDMRepNova::CalibDatenGetValue(const QString& VarName) const
{
    // a missing key prints blank: its name would read as a value on a certificate
    const auto GetVal = [this](const char* key) {
        // The dictionary lookup is case-sensitive, unlike the comparison of variable names below.
        const auto it = FDetailsDict.find(QString::fromLatin1(key));
        return it == FDetailsDict.end() ? QString() : it->second;
    };
    static const char* const direct[] = {"DeviceType", "DeviceNumber", "UserName", "CheckDate", "CheckTime",
                                         "Prescription", "AirTemp", "Pressure", "Programm", "Annotation",
                                         "Model1", "Serial1", "CheckNr1", "CalTo1", "CertNr1",
                                         "Model2", "Serial2", "CheckNr2", "CalTo2", "CertNr2",
                                         "Frei1", "Frei1Val", "Frei2", "Frei2Val"};
    // Looks up the spelling from the table, not the one asked for: "devicetype" still finds the
    // entry stored under "DeviceType".
    for (const char* k : direct)
        if (VarName.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return GetVal(k);
    static const std::pair<const char*, const char*> fixed[] = {
        {"Headline", "Prüfzertifikat"},
        {"Identifikation", "Identifikation"},
        {"Model", "Model"},
        {"Hersteller", "Hersteller"},
        {"Seriennummer", "Seriennummer"},
        {"Pruefer", "Prüfer"},
        {"Datum", "Datum"},
        {"Zeit", "Zeit"},
        {"Hilfsmittel", "Hilfsmittel"},
        {"Prog", "Programm"},
        {"Lufttemperatur", "Lufttemperatur"},
        {"Luftfeuchtigkeit", "rel. Luftfeuchtigkeit"},
        {"Luftdruck", "Luftdruck"},
        {"Messgeraete", "Messgeräte"},
        {"Pruefmittel", "Prüfmittel Nr."},
        {"Kalibriert", "Kalibriert bis"},
        {"Zertifikat", "Zertifikat Nr."},
        {"EnvironmentCond", "Umgebungsbedingungen"},
        {"EnvrionmentDin", "Das Klima während der Messungen entspricht DIN EN 60068-1 Abschnitt 5.3.1"},
        {"Result", "Ergebnis"},
        {"Stamp", "Stempel"},
        {"Signature", "Unterschrift"},
    };
    // Here the variable and its dictionary key differ: AirHum prints the value stored under
    // "AitHum", so whoever fills the dictionary has to use that key.
    if (VarName.compare(QLatin1String("AirHum"), Qt::CaseInsensitive) == 0) return GetVal("AitHum");
    for (const auto& [k, v] : fixed)
        if (VarName.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return QString::fromUtf8(v);
    // All three values go in with a single arg call, so a "%2" inside the user name is printed as
    // it is and not taken for a placeholder. A missing key leaves a gap in the sentence.
    if (VarName.compare(QLatin1String("ResultText"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Die Kalibrierung wurde von %1 am %2 um %3 Uhr erfolgreich durchgeführt")
            .arg(GetVal("UserName"), GetVal("CheckDate"), GetVal("CheckTime"));
    // An unknown variable answers with its own name. BuildCalibLayout relies on this for the
    // heading "Messgeräte", and a mistyped variable shows up the same way on the page.
    return VarName;
}

namespace mv_dmlib_detail {
// The maker's name beside "manufacturer:" on the certificate.
const char* const CCalibMaker = "Morvane";
const char* const CCalibStatement =
    "Hereby we confirm the compliance of the measuring device mentioned below to our specifications published. The "
    "measuring equipment used for calibration is calibrated against measuring standards traceable to international or "
    "national measurement standards or deducted from calibration techniques. This certificate of calibration may only "
    "be processed complete and unchanged. Excerpts or changes of the test certificate require the approval of the "
    "manufacturer. Test certificates without signature or stamp are invalid.";

// Drawing helper for the certificate. Page and DS must be set before the helpers are used, as they
// are followed without a null check. L is the left edge and W the usable width, so content runs
// from 20 to 190.
struct TCalibLayout {
    TRepPage* Page = nullptr;
    const TRepUserDataSet* DS = nullptr;
    static constexpr double L = 20, W = 170;

    TRepObject& Memo(const QString& name, double x, double y, double w, double h, const QString& text, double size = 9,
                     bool bold = false, bool italic = false)
    {
        TRepObject o;
        o.Name = name;
        o.Box = QRectF(x, y, w, h);
        o.Text = text;
        o.Font.Size = size;
        o.Font.Bold = bold;
        o.Font.Italic = italic;
        // Returns the object stored in the page, so that callers can still change its name,
        // alignment or page number flag.
        return Page->Add(std::move(o));
    }
    // A variable of the data set in a field named after it.
    TRepObject& Var(const char* var, double x, double y, double w, double h, double size = 9, bool bold = false)
    {
        // The value is fetched while the layout is built, not at export. A later change in the
        // data shows only after PrepareReport runs again.
        return Memo(QString::fromLatin1(var), x, y, w, h, DS->Value(QString::fromLatin1(var)), size, bold);
    }
    TRepObject& English(const char* text, double x, double y, double w, double h, double size = 8)
    {
        return Memo({}, x, y, w, h, QString::fromUtf8(text), size, false, true);
    }
    // label / English label / value
    void Row(const char* label, const char* english, const char* value, double y)
    {
        // The columns start at 20, 65 and 105, and the value column is 85 wide. A null value
        // leaves that column free for the caller, as for the maker's name or the signature line.
        Var(label, L, y, 45, 6, 10, true);
        if (english) English(english, L + 45, y + 0.5, 40, 6, 9);
        if (value) Var(value, L + 85, y, W - 85, 6, 10);
    }
    void Line(double x1, double y1, double x2, double y2)
    {
        TRepObject o;
        o.Kind = TRepObject::rkLine;
        // The two corners are the line's end points, so a horizontal line is a box of height 0.
        o.Box = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        Page->Add(std::move(o));
    }
    void Header(int n)
    {
        TRepObject pic;
        pic.Kind = TRepObject::rkPicture;
        pic.Name = QStringLiteral("Picture%1").arg(n);
        pic.Box = QRectF(L, 10, 40, 15);
        Page->Add(std::move(pic));
        // Var names the field "Headline", which the large title on the first page uses too. The
        // header's field is renamed with the page number, so that a search by name can tell them
        // apart.
        Var("Headline", L + 45, 12, 70, 6, 11, true).Name = QStringLiteral("HeaderHeadline%1").arg(n);
        English("test certificate", L + 45, 18, 70, 5);
        auto& de = Memo(QStringLiteral("PageDe%1").arg(n), L + 115, 12, 55, 6, QStringLiteral("Seite [Page#] von [TotalPages#]"));
        // The total is not known while the first page is laid out, so the text keeps its
        // placeholders and this flag marks it for page numbers.
        de.PageNumbers = true;
        de.Align = Qt::AlignRight | Qt::AlignTop;
        auto& en = English("page [Page#] of [TotalPages#]", L + 115, 18, 55, 5);
        en.PageNumbers = true;
        en.Align = Qt::AlignRight | Qt::AlignTop;
        Line(L, 26, L + W, 26);
    }
};
} // namespace mv_dmlib_detail

// Lays out the certificate's two pages at fixed positions; y is the top of the current row.
// Missing values print blank and nothing moves up, so a changed step shifts the rows after it
// until y is set anew.
void TDMRepNova::BuildCalibLayout(TRepDocument& Doc)
{
    TCalibLayout c;
    c.DS = CalibDaten;
    const double L = TCalibLayout::L, W = TCalibLayout::W;

    c.Page = &Doc.NewPage();
    c.Header(1);
    c.Var("Headline", L, 36, W, 10, 20, true).Align = Qt::AlignHCenter | Qt::AlignTop;
    c.English("test certificate", L, 46, W, 7, 12).Align = Qt::AlignHCenter | Qt::AlignTop;
    c.Var("Prescription", L, 60, W, 34, 9);
    c.English(CCalibStatement, L, 95, W, 30, 8);
    c.Var("Identifikation", L, 132, 60, 7, 12, true);
    c.English("identification", L + 60, 133, 60, 6, 10);
    double y = 143;
    c.Row("Model", "model:", "DeviceType", y);
    y += 8;
    c.Row("Hersteller", "manufacturer:", nullptr, y);
    c.Memo(QStringLiteral("Maker"), L + 85, y, W - 85, 6, QString::fromUtf8(CCalibMaker), 10);
    y += 8;
    c.Row("Seriennummer", "serial number:", "DeviceNumber", y);
    y += 8;
    // For the free rows both label and value come from the dictionary, so an unused one leaves an
    // empty line. The label may take 85 because there is no English text beside it.
    c.Var("Frei1", L, y, 85, 6, 10, true);
    c.Var("Frei1Val", L + 85, y, W - 85, 6, 10);
    y += 8;
    c.Var("Frei2", L, y, 85, 6, 10, true);
    c.Var("Frei2Val", L + 85, y, W - 85, 6, 10);
    // A fresh start for the lower block, independent of the rows above: tester at 215, date at
    // 223, stamp at 239 and signature at 263. The larger steps leave room for the stamp.
    y = 215;
    c.Row("Pruefer", "tester:", "UserName", y);
    y += 8;
    c.Row("Datum", "date:", "CheckDate", y);
    y += 16;
    c.Row("Stamp", "stamp:", nullptr, y);
    y += 24;
    c.Row("Signature", "signature:", nullptr, y);
    c.Memo(QStringLiteral("SignatureLine"), L + 85, y, W - 85, 6, QStringLiteral(".........................................."), 10);

    // The helpers draw on the page set here, so everything for the first page has to be added
    // before this point.
    c.Page = &Doc.NewPage();
    c.Header(2);
    c.Var("EnvironmentCond", L, 36, 80, 7, 12, true);
    c.English("environmental conditions", L + 80, 37, 80, 6, 10);
    c.Var("EnvrionmentDin", L, 46, W, 6, 9);
    c.English("The climate during the measurements taken corresponds to EN 60068-1 section 5.3.1", L, 52, W, 6, 8);
    y = 62;
    c.Row("Lufttemperatur", "air temperature:", "AirTemp", y);
    y += 8;
    c.Row("Luftfeuchtigkeit", "relative air humidity:", "AirHum", y);
    y += 8;
    c.Row("Luftdruck", "air pressure:", "Pressure", y);
    y += 14;
    c.Var("Hilfsmittel", L, y, 60, 7, 12, true);
    c.English("tools", L + 60, y + 1, 60, 6, 10);
    y += 10;
    c.Row("Prog", "software:", "Programm", y);
    y += 14;
    // the heading asks for "Messgeräte", which the data set answers with its own name
    c.Memo(QStringLiteral("Messgeraete"), L, y, 60, 7, c.DS->Value(QStringLiteral("Messgeräte")), 12, true);
    c.English("measuring equipment", L + 60, y + 1, 60, 6, 10);
    y += 10;
    const char* const heads[] = {"Messgeraete", "Seriennummer", "Pruefmittel", "Kalibriert", "Zertifikat"};
    const char* const englishHeads[] = {"model", "serial no.", "no. of test equipment", "calibrated until",
                                        "no. of certificate"};
    // 170 / 5 gives columns of 34, starting at 20, 54, 88, 122 and 156; the last ends at 190,
    // level with the header line.
    const double colW = W / 5;
    for (int i = 0; i < 5; ++i) {
        // Renamed to Head1 to Head5, because "Messgeraete" and "Seriennummer" already name fields
        // elsewhere in the certificate.
        c.Var(heads[i], L + i * colW, y, colW, 5, 9, true).Name = QStringLiteral("Head%1").arg(i + 1);
        c.English(englishHeads[i], L + i * colW, y + 5, colW, 5, 8);
    }
    // With y at 126 the line lies at 137, below the English headings that end at 136 and just
    // above the first device row at 138.
    c.Line(L, y + 11, L + W, y + 11);
    y += 12;
    // The order must match the headings above, since the column index alone ties a value to its
    // heading.
    const char* const row1[] = {"Model1", "Serial1", "CheckNr1", "CalTo1", "CertNr1"};
    const char* const row2[] = {"Model2", "Serial2", "CheckNr2", "CalTo2", "CertNr2"};
    for (int i = 0; i < 5; ++i) c.Var(row1[i], L + i * colW, y, colW, 6, 9);
    y += 7;
    // The second device's row is always laid out; without its keys it stays blank and the result
    // below keeps its place.
    for (int i = 0; i < 5; ++i) c.Var(row2[i], L + i * colW, y, colW, 6, 9);
    y += 16;
    c.Var("Result", L, y, 60, 7, 12, true);
    c.English("result", L + 60, y + 1, 60, 6, 10);
    y += 10;
    // The sentence has a height of 12, twice that of an ordinary row. It starts at 171 and so ends
    // at 183.
    c.Var("ResultText", L, y, W, 12, 10);
}

} // namespace mv

#include "moc_MvDMLib.cpp"
