// The parameter window's frame: creation, the document, the tree of modules and groups, the
// views, the page buttons, the connection callbacks and sending the set back.
#include "NovaPara.h"

#include "MvNewFile.h"

#include "MvMessageDlg.h"
#include "MvQtText.h"
#include "NovaParaSelect.h"

#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

namespace mv {

namespace mv_novapara_detail {

constexpr const char* SFormCaption = "Geräte-Parametrierung";
constexpr const char* SServiceWarning =
    "Achtung: Einstellungen im Servicemodus können u.U. zu Fehlfunktionen im Gerät führen!\r\n\r\n"
    "Wollen Sie den Servicemodus wirklich aktivieren?";
constexpr const char* SParaFailed = "ACHTUNG: Parametrierung nicht erfolgreich!";
// Plant, field and device name in a parameter set.
constexpr uint32_t CParaNameIDs[3] = {4261413248u, 4261413255u, 4261413256u};
constexpr const char* SReload = "Reload";
constexpr const char* SRefusedChar =
    "Das Zeichen \"%s\" wird hier nicht angenommen: zugelassen sind nur die Zeichen vom Leerzeichen bis \"z\".";
constexpr const char* SDiscardChanges =
    "Die Änderungen der Parameter wurden weder gesendet noch gespeichert.\r\n\r\nÄnderungen verwerfen und schließen?";
// A send without the device's word: the device may have taken the set.
constexpr const char* SSendNoAnswer =
    "Das Gerät hat das Senden der Parameter nach {} s nicht bestätigt und antwortet nicht mehr.\r\n\r\n"
    "Es kann die Parameter übernommen haben: \"Reload\" liest sie neu vom Gerät. Die gesendeten Parameter sind in "
    "{} gespeichert.";
constexpr const char* SSendWaitEnded =
    "Das Warten auf die Bestätigung des Geräts wurde abgebrochen.\r\n\r\nDas Gerät kann die Parameter übernommen "
    "haben: \"Reload\" liest sie neu vom Gerät. Die gesendeten Parameter sind in {} gespeichert.";
constexpr const char* SSendLinkLost =
    "Die Verbindung brach ab, bevor das Gerät das Senden der Parameter bestätigt hat.\r\n\r\nDas Gerät kann die "
    "Parameter übernommen haben: \"Reload\" liest sie neu vom Gerät. Die gesendeten Parameter sind in {} gespeichert.";
constexpr const char* SSendStillWaiting =
    "Die Parameter sind an das Gerät gesendet; seine Bestätigung steht noch aus. Das Gerät kann sie schon übernommen "
    "haben.\r\n\r\nWarten beenden und schließen?";
constexpr uint32_t CCountGroupID = 4278190084u;  // 0xFF000004
// The first width of a grid column, and the least one a stored width may have.
constexpr int CParaDefColWidth = 300;
constexpr int CParaMinColWidth = 20;

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

// The set could not be saved before sending: nothing was sent, and the cause is named.
std::string SendFailedText(const std::string& file, int errNo)
{
    return std::string(SParaFailed) + "\r\n\r\n" + WriteFailureText(file, errNo);
}

} // namespace mv_novapara_detail

using namespace mv_novapara_detail;

TFormPara::TFormPara(QWidget* owner, TMvEventLoop* loop) : TFormBasic(owner, loop)
{
    BuildForm();
    FormCreate();
}

TFormPara::~TFormPara()
{
    // A running comparison reads the document: it ends before the document does.
    JoinJob();
    // Destruction steps: widths of the grid and the tree go to the main program.
    ClearGrid();
    if (FGrd && FGrd->model()->columnCount() == 5) {
        // A hidden column (the limits below the service view) keeps the width it had.
        int32_t* w[] = {&FParaEinstellungen.ParaInfo, &FParaEinstellungen.ParaVal, &FParaEinstellungen.ParaDef,
                        &FParaEinstellungen.ParaMin, &FParaEinstellungen.ParaMax};
        for (int c = 0; c < 5; ++c)
            if (!FGrd->isColumnHidden(c)) *w[c] = FGrd->columnWidth(c);
        // the name column lent to a narrow window keeps the user's width
        if (FInfoLent) *w[0] = FInfoUserWidth;
    }
    // The tree's width is the one the user gave it (FParaEinstellungen.LytWth, kept by the
    // splitter's moves), not the narrower one a small window lends to the grid.
    if (TreeViewOpti) TreeViewOpti->clear();
    if (FWriteSettings) FWriteSettings(this, FParaEinstellungen);
    FChangeList.clear();
    ClearSettingsDict();
    FormDestroy();
}

void TFormPara::BuildForm()
{
    setObjectName(QStringLiteral("FormPara"));
    auto* body = new QHBoxLayout(PanelBack);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    // Left: the page buttons.
    frmdvrtscrlbxLeft = new QScrollArea(PanelBack);
    frmdvrtscrlbxLeft->setObjectName(QStringLiteral("frmdvrtscrlbxLeft"));
    frmdvrtscrlbxLeft->setFixedWidth(170);
    frmdvrtscrlbxLeft->setWidgetResizable(true);
    auto* left = new QWidget;
    auto* ll = new QVBoxLayout(left);
    const std::pair<QToolButton**, const char*> buttons[] = {
        {&btnGrundeinstellungen, "Grundeinstellungen"}, {&btnGrenzwerte, "Grenzwerte"},
        {&btnOszilloskopRekorder, "Oszilloskop Rekorder"}, {&btnTRMSRekorder, "TRMS Rekorder"},
        {&btnRundsteuer, "Rundsteuer"}, {&btnZeiteinstellungen, "Zeiteinstellungen"}, {&btnRCM, "RCM"}};
    const char* names[] = {"btnGrundeinstellungen", "btnGrenzwerte", "btnOszilloskopRekorder", "btnTRMSRekorder",
                           "btnRundsteuer", "btnZeiteinstellungen", "btnRCM"};
    int tag = 0;
    for (const auto& [b, text] : buttons) {
        *b = new QToolButton(left);
        (*b)->setObjectName(QString::fromLatin1(names[tag]));
        (*b)->setText(QString::fromUtf8(text));
        (*b)->setCheckable(true);
        (*b)->setAutoExclusive(false);
        (*b)->setProperty("Tag", tag++);
        (*b)->setToolButtonStyle(Qt::ToolButtonTextOnly);
        (*b)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        (*b)->setMinimumHeight(40);
        QToolButton* self = *b;
        connect(self, &QToolButton::clicked, this, [this, self] { ChangeTabClick(self); });
        ll->addWidget(self);
        FPageButtons.push_back(self);
    }
    ll->addStretch(1);
    frmdvrtscrlbxLeft->setWidget(left);
    body->addWidget(frmdvrtscrlbxLeft);

    // Centre: the pages (no tab headers) and the tree with the grid.
    auto* centre = new QWidget(PanelBack);
    auto* cl = new QVBoxLayout(centre);
    cl->setContentsMargins(0, 0, 0, 0);
    tabMenuParamSettings = new QStackedWidget(centre);
    tabMenuParamSettings->setObjectName(QStringLiteral("tabMenuParamSettings"));
    cl->addWidget(tabMenuParamSettings, 1);
    lytAdvanced = new QWidget(centre);
    lytAdvanced->setObjectName(QStringLiteral("lytAdvanced"));
    auto* al = new QHBoxLayout(lytAdvanced);
    al->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, lytAdvanced);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    TreeViewOpti = new QTreeWidget(Splitter1);
    TreeViewOpti->setObjectName(QStringLiteral("TreeViewOpti"));
    TreeViewOpti->setHeaderHidden(true);
    TreeViewOpti->viewport()->installEventFilter(this);
    TreeViewOpti->installEventFilter(this);
    Splitter1->installEventFilter(this);
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        if (!Splitter1->sizes().isEmpty()) FParaEinstellungen.LytWth = Splitter1->sizes().value(0);
    });
    al->addWidget(Splitter1);
    cl->addWidget(lytAdvanced, 1);
    lblParaHint = new QLabel(centre);
    lblParaHint->setObjectName(QStringLiteral("lblParaHint"));
    lblParaHint->setWordWrap(true);
    // A hint never widens the window: a long word in it (a pasted number of 10,000 digits) is cut
    // at the window's edge instead of pushing "Senden" out of sight.
    lblParaHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblParaHint->setFocusPolicy(Qt::NoFocus);
    lblParaHint->setTextInteractionFlags(Qt::NoTextInteraction);
    lblParaHint->setStyleSheet(QStringLiteral(
        "QLabel { background: #FFF4CE; color: #000000; border: 1px solid #E0B000; padding: 4px; }"));
    lblParaHint->hide();
    cl->addWidget(lblParaHint);
    body->addWidget(centre, 1);

    // Right: the view and the actions.
    frmdvrtscrlbxright = new QScrollArea(PanelBack);
    frmdvrtscrlbxright->setObjectName(QStringLiteral("frmdvrtscrlbxright"));
    frmdvrtscrlbxright->setFixedWidth(190);
    frmdvrtscrlbxright->setWidgetResizable(true);
    // A click on its buttons leaves the focus where the user types (see btnSend).
    frmdvrtscrlbxright->setFocusPolicy(Qt::NoFocus);
    auto* right = new QWidget;
    auto* rl = new QVBoxLayout(right);
    cbbVisibility = new QComboBox(right);
    cbbVisibility->setObjectName(QStringLiteral("cbbVisibility"));
    cbbVisibility->addItems({QStringLiteral("Basisansicht"), QStringLiteral("Expertenansicht"), QStringLiteral("Service")});
    rl->addWidget(cbbVisibility);
    auto action = [&](QAction*& a, const char* name, const char* text) {
        a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QString::fromLatin1(name));
        FActions.push_back(a);
        auto* b = new QPushButton(right);
        b->setObjectName(QStringLiteral("btn_") + QString::fromLatin1(name));
        b->setText(a->text());
        b->setMinimumHeight(32);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] {
            b->setEnabled(a->isEnabled());
            b->setVisible(a->isVisible());
            b->setText(a->text());
        });
        rl->addWidget(b);
        return b;
    };
    btnSend = action(actSend, "actSend", "Senden");
    btnSend->setObjectName(QStringLiteral("btnSend"));
    // A click leaves the focus in the field being typed, so the send itself commits the value
    // and can stop when the commit corrects it (Tab still reaches the button).
    btnSend->setFocusPolicy(Qt::TabFocus);
    action(actImportDefault, "actImportDefault", "Normvorlage Öffnen")->setObjectName(QStringLiteral("btnTempl"));
    action(actImport, "actImport", "Vorlage Öffnen")->setObjectName(QStringLiteral("btnTemplOwn"));
    action(ActExport, "ActExport", "Vorlage Speichern")->setObjectName(QStringLiteral("btnTemplateSave"));
    action(actICDSave, "actICDSave", "ICD Export")->setObjectName(QStringLiteral("btnICDExport"));
    action(actICDLoad, "actICDLoad", "ICD Import")->setObjectName(QStringLiteral("btnICDImport"));
    action(actExportChanged, "actExportChanged", "Delta Export")->setObjectName(QStringLiteral("btnExportChanged"));
    action(ActExportPara, "ActExportPara", "Setup CSV Export")->setObjectName(QStringLiteral("btnCSVExport"));
    btnReset = new QPushButton(QStringLiteral("Reset"), right);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnReset->setMinimumHeight(32);
    rl->addWidget(btnReset);
    rl->addStretch(1);
    btnClose = new QPushButton(QString::fromUtf8("Schließen"), right);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumHeight(32);
    rl->addWidget(btnClose);
    frmdvrtscrlbxright->setWidget(right);
    body->addWidget(frmdvrtscrlbxright);

    // Actions of later work: shown, not yet doing anything.
    connect(actICDLoad, &QAction::triggered, this, [this] { actICDLoadExecute(); });
    connect(actICDSave, &QAction::triggered, this, [this] { actICDSaveExecute(); });
    connect(ActExport, &QAction::triggered, this, [this] { ActExportExecute(); });
    connect(actExportChanged, &QAction::triggered, this, [this] { actExportChangedExecute(); });
    connect(ActExportPara, &QAction::triggered, this, [this] { ActExportParaExecute(); });
    connect(actImportDefault, &QAction::triggered, this, [this] { actImportDefaultExecute(); });
    connect(actImport, &QAction::triggered, this, [this] { actImportExecute(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { spdbtnResetToDefaultClick(); });

    pmAufzeichnungspunkte = new QMenu(this);
    pmAufzeichnungspunkte->setObjectName(QStringLiteral("pmAufzeichnungspunkte"));
    actCountAufzeichnungspunkte = pmAufzeichnungspunkte->addAction(QString::fromUtf8("Aufzeichnungspunkte Zählen"));
    actCountAufzeichnungspunkte->setObjectName(QStringLiteral("actCountAufzeichnungspunkte"));
    connect(actCountAufzeichnungspunkte, &QAction::triggered, this, [this] { actCountAufzeichnungspunkteExecute(); });
    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    actFuellen = pmGrid->addAction(QString::fromUtf8("Füllen"));
    actFuellen->setObjectName(QStringLiteral("actFuellen"));

    connect(actSend, &QAction::triggered, this, [this] { actSendExecute(); });
    connect(actFuellen, &QAction::triggered, this, [this] { FGrd->FillColumn(actFuellen->property("Tag").toInt()); });
    connect(cbbVisibility, &QComboBox::currentIndexChanged, this, &TFormPara::cbbVisibilityChange);
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    BuildPages();
}

void TFormPara::FormCreate()
{
    FFirstStart = true;
    FModulList.clear();
    SetCapt(SFormCaption);
    FAfterStartup = false;
    FGrd = new TNovaGrid(Splitter1);
    FGrd->DecimalSep = QLocale().decimalPoint().isEmpty() ? ',' : QLocale().decimalPoint().at(0).toLatin1();
    FGrd->hide();
    FGrd->OnGridRowChange = [this](TNovaGrid* s, pugi::xml_node n, const std::string& v, bool eq, TGridRowTyp t) {
        ChangeCell(s, n, v, eq, t);
    };
    // A row's correction is said in the row's own unit; the grid keeps the corrected value itself.
    // The pages are not touched: they show some values in other units (A, mA, ms), into which the
    // row's text would be read again as another value, and they read the set anew when they show.
    FGrd->CheckErrorCallBack = [this](const std::string& id, const std::string& mn, const std::string& mx,
                                      const std::string& def, const std::string& out, const std::string& in) {
        uint32_t ID = 0;
        ParseUInt32Text(id, ID);
        ShowRangeMessage(FieldCaption(ID), mn, mx, def, out, ID, in);
    };
    FGrd->InvalidMaskCB = [this](const std::string& t, uint32_t id) { GridInvalidMaskCB(t, id); };
    FGrd->TwoReadingsCB = [this](const std::string& t, uint32_t id, const TTypedNumber& r, const std::string& held) {
        GridTwoReadingsCB(t, id, r, held);
    };
    FGrd->BelowFloatCB = [this](const std::string& typed, uint32_t id, const std::string& held) {
        ShowBelowFloat(typed, FieldCaption(id), held);
    };
    FGrd->KeptOtherwiseCB = [this](const std::string& typed, uint32_t id, const std::string& shown) {
        GridKeptOtherwiseCB(typed, id, shown);
    };
    FGrd->RefusedCharCB = [this](const std::string& c) { ShowHint(fmt::sprintf(SRefusedChar, c)); };
    FGrd->MessWatchCB = [this](uint32_t id) { return MessWatch(id); };
    // A name the ICD file could not take stays out of the set too: both would name another IED.
    FGrd->ICDCallBack = [this](const std::string& name) {
        bool notWritten = false;
        ICDNameChange(name, &notWritten);
        return !notWritten;
    };
    FGrd->GetStringFromIDCB = [this](const std::string& id) -> std::string {
        TMessRec r;
        if (!MessClass() || !MessClass()->GetMessRec(std::string_view(id), r)) return id;
        return fmt::sprintf("%s (%s)", r.Design, r.Syno);
    };
    FGrd->CopyClip = [this](const std::string& t) {
        if (Visibility() > 1) SetTextToClip(t);
    };
    FGrd->RMBDataPointCB = [this](int row) {
        actFuellen->setProperty("Tag", row);
        pmGrid->popup(QCursor::pos());
    };
    FGrd->Visibility = Visibility();
    TreeViewOpti->setMinimumWidth(100);
    TFrmParaSettings s;
    s.LytWth = 400;
    s.ParaInfo = s.ParaVal = s.ParaDef = s.ParaMin = s.ParaMax = 300;
    s.SelInfo = 400;
    s.SelCheck = 50;
    SetSettings(s);
    PanelBack->hide();
    tabMenuParamSettings->setCurrentIndex(0);
    btnGrundeinstellungen->setChecked(true);
    actICDSave->setVisible(false);
    actICDLoad->setVisible(false);
    btnRCM->hide();
    actExportChanged->setVisible(false);
}

void TFormPara::SetSettings(const TFrmParaSettings& e)
{
    FParaEinstellungen = e;
    // The tree keeps its width; what the window gains or loses goes to the grid.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setCollapsible(1, false);
    Splitter1->setSizes({e.LytWth, std::max(300, Splitter1->width() - e.LytWth)});
    int32_t* w[] = {&FParaEinstellungen.ParaInfo, &FParaEinstellungen.ParaVal, &FParaEinstellungen.ParaDef,
                    &FParaEinstellungen.ParaMin, &FParaEinstellungen.ParaMax};
    for (int c = 0; c < 5; ++c) {
        // A column narrower than this was stored while it was hidden: it gets its first width again.
        if (*w[c] < CParaMinColWidth) *w[c] = CParaDefColWidth;
        FGrd->setColumnWidth(c, *w[c]);
    }
    FitTreeToGrid();
}

void TFormPara::FitTreeToGrid()
{
    if (!Splitter1 || !FGrd || FGrd->isHidden() || Splitter1->count() < 2) return;
    // The names and the values stay in sight: a window too narrow for the tree's width and both
    // columns lends the grid from the tree, down to the tree's least width; the tree has its
    // own width back when there is room again.
    const int total = Splitter1->width() - Splitter1->handleWidth();
    const int rest = FGrd->verticalScrollBar()->sizeHint().width() + 2 * FGrd->frameWidth() +
                     (FGrd->verticalHeader()->isVisible() ? FGrd->verticalHeader()->width() : 0);
    // The tree's names stay whole as long as the values keep their first 100 px in sight; before
    // they are cut, the grid's name column lends what its own names do not need (the user's width
    // comes back, and is the one kept, when there is room again).
    const int userInfo = FInfoLent ? FInfoUserWidth : FGrd->columnWidth(0);
    const int names = std::min(FParaEinstellungen.LytWth, static_cast<QAbstractItemView*>(TreeViewOpti)->sizeHintForColumn(0) + 2 * TreeViewOpti->frameWidth() + 4);
    const int shownValues = std::min(FGrd->columnWidth(1), 100) + rest;
    int info = userInfo;
    if (total > 0 && total - (info + shownValues) < names) {
        const int infoNeed = FGrd->model()->rowCount() > 0 ? static_cast<QAbstractItemView*>(FGrd)->sizeHintForColumn(0) + 8 : info;
        info = std::clamp(total - shownValues - names, std::min(infoNeed, userInfo), userInfo);
    }
    if (info != FGrd->columnWidth(0)) FGrd->setColumnWidth(0, info);
    FInfoLent = info != userInfo;
    FInfoUserWidth = userInfo;
    const int need = info + FGrd->columnWidth(1) + rest;
    const int values = info + shownValues;
    const int tree = std::max({TreeViewOpti->minimumWidth(), std::min(FParaEinstellungen.LytWth, total - need),
                               std::min(names, total - values)});
    if (total <= 0 || Splitter1->sizes().value(0) == tree) return;
    Splitter1->setSizes({tree, std::max(0, total - tree)});
}

void TFormPara::HideActions()
{
    for (QAction* a : {actSend, ActExport, actImport, actImportDefault, ActExportPara}) a->setEnabled(false);
}

void TFormPara::reload(TSender)
{
    if (ReloadPara) ReloadPara(this);
}

void TFormPara::ThreadExceptCallBack(TSender Sender)
{
    TFormBasic::ThreadExceptCallBack(Sender);
    actSend->setEnabled(false);
}

void TFormPara::ConnLost(TSender)
{
    actSend->setEnabled(false);
    // A set on its way when the link went may be in the device: it is not left as unsent.
    if (FSendWaiting) return LinkLost();
    // An upload cut off gets no answer: the tree is built from the document the window holds.
    if (!TreeViewOpti->isEnabled()) {
        FGrd->ClearList();
        ReadXMLPara();
        TreeViewOpti->setEnabled(true);
    }
}

void TFormPara::PrepareShutdown()
{
    if (FGrd) FGrd->clearFocus();
    setFocus();
    TFormBasic::PrepareShutdown();
}

// ---------------------------------------------------------------------------------------------
// Connection and loading

void TFormPara::ConnEst(TSender Sender, bool Connected)
{
    TFormBasic::ConnEst(Sender, Connected);
    LogCallBack(this, "Connection Done From Para");
    std::string capt = FrmCaption();
    if (const size_t p = capt.find(' '); p != std::string::npos) capt.erase(p);
    SetCapt(capt);
    const bool ke = FComUnit && FComUnit->DevType() == devtypNovaKE;
    lytbininoscde->setEnabled(ke);
    lytbininrmsde->setEnabled(ke);
    if (!FComUnit) return;
    if (Connected) {
        SetCapt(fmt::sprintf("%s @ %s:%d", capt, FComUnit->Host(), FTCPComUnit ? FTCPComUnit->Port() : 0));
        if (FFirstStart) {
            FFirstStart = false;
            StartWork(SProgressRequest);
            FComUnit->SetUseTGZ(FComUnit->header().Ver >= 4);
            GetPara(this);
        } else {
            actSend->setEnabled(true);
            actImport->setEnabled(false);
            actImportDefault->setEnabled(false);
        }
    } else {
        SetCapt(fmt::sprintf("%s @ %s:%d - DISCONNECTED", capt, FComUnit->Host(), FTCPComUnit ? FTCPComUnit->Port() : 0));
    }
}

std::string TFormPara::ParaDocText() const
{
    const pugi::xml_document* doc = FXf.DocPtr();
    if (!doc) return {};
    std::ostringstream out;
    doc->save(out, "", pugi::format_raw);
    return out.str();
}

bool TFormPara::HasUnsavedChanges() const
{
    if (FXf.Empty()) return false;
    if (FWandlerEdited || ParaDocText() != FSavedText) return true;
    // a transformer value typed and not yet taken over
    for (const QLineEdit* e : {edtUL1, edtUL2, edtUL3, edtUL4, edtI1, edtI2, edtI3, edtI4, edtNennspannungLE,
                               edtNennspannungLL})
        if (e && e->isModified()) return true;
    return false;
}

bool TFormPara::CanCloseQuery()
{
    if (FCloseConfirmed) return true;
    // A set on its way may be in the device already: never called unsent.
    if (FSendWaiting) {
        const TModalResult r = AskYesNo ? AskYesNo(SSendStillWaiting)
                                        : MessageDlgSync(SSendStillWaiting, mtConfirmation, mbYes | mbNo, mbNo, this);
        if (r != mrYes || !FSendWaiting) return false;
        LogCallBack(this, "Para: wait for the send's answer ended by closing");
        EndSend(TSendEnd::Unknown, std::string());
        FCloseConfirmed = true;
        return true;
    }
    // A set on its way from the device (a reload) is given up only when the user agrees.
    if (!TFormBasic::CanCloseQuery()) return false;
    // A value still in its editor is handed over first, as a send hands it over: one that the
    // check corrects or refuses stops the close, so that the user sees what happened to it.
    if (!CommitTypedValue()) return false;
    if (HasUnsavedChanges()) {
        const TModalResult r = AskYesNo ? AskYesNo(SDiscardChanges)
                                        : MessageDlgSync(SDiscardChanges, mtConfirmation, mbYes | mbNo, mbNo, this);
        if (r != mrYes) return false;
        FCloseConfirmed = true;
    }
    // The field leaves its editor while the window is still whole, not in its destruction.
    if (QWidget* fw = TypingField()) fw->clearFocus();
    return true;
}

void TFormPara::btnCloseClick()
{
    if (!CanCloseQuery()) return;
    btnClose->setEnabled(false);
    if (FClose) FClose(this);
}

bool TFormPara::LoadDocument(const std::string& fn)
{
    std::string err;
    TParaDoc fresh;
    if (!fresh.LoadFile(fn, err)) {
        LogCallBack(this, "XML read error: " + err);
        MessageDlgAsync(err, mtError, mbOK, mbOK, nullptr, this);
        return false;
    }
    FXf = std::move(fresh);
    return true;
}

void TFormPara::ParaToTable(const std::string& FN)
{
    // The name follows the document only when it loaded: a failed load keeps both.
    if (LoadDocument(FN)) FXffn = FN;
    if (FComUnit) FComUnit->RequestClose = [this](TSender s) { ConnLost(s); };
    PanelBack->setEnabled(true);
    actSend->setEnabled(!OfflineMode && !FXf.Empty());
    for (QAction* a : {actImport, actImportDefault, ActExport, ActExportPara}) a->setEnabled(true);
    QApplication::restoreOverrideCursor();
    LabSBar->setText(ToQ(FN));
    ReadXMLPara();
    MarkParaSaved();
    EndWork();
    // without a set there is no folder for the ICD file to go beside
    actICDLoad->setVisible(Visibility() > 0 && !FXffn.empty());
    actICDSave->setVisible(Visibility() > 0 && !FXffn.empty());
    if (FComUnit && FComUnit->DevType() == devtypNovaKE) btnRCM->show();
}

// ---------------------------------------------------------------------------------------------
// Tree

int TFormPara::WalkTree(const TParaBranches& tree, uint32_t b, QTreeWidgetItem* parent, bool mark, int& clickKind,
                        std::vector<std::unique_ptr<QTreeWidgetItem>>& top)
{
    const TParaBranch& br = tree[b];
    // The leaves were read once for the document: only whether one of them shows counts (1 or
    // 0), so no count can pass for the tag 4 of a countable group.
    clickKind = br.ClickKind;
    int count = br.LeafLevel <= Visibility() ? 1 : 0;
    bool localMark = false;
    for (const uint32_t k : br.Kids) {
        const TParaBranch& sub = tree[k];
        const pugi::xml_node c = sub.Node;
        const std::string_view name = sub.Group ? "group" : "swmodule";
        const std::string idText = c.attribute("id").value();
        uint32_t id = 0;
        const bool hasId = ParseUInt32Text(idText, id);
        const std::string design = hasId ? CheckID(idText, id) : std::string();
        // Built apart from the view and handed over whole: the view hears of each kept
        // top-level branch once, not of every item added, renamed or dropped again.
        auto item = std::make_unique<TXMLTreeViewItem>(QStringList{ToQ(design)});
        item->Node = c;
        item->ID = sub.Group ? id : 0;
        const auto* up = dynamic_cast<const TXMLTreeViewItem*>(parent);
        item->Key = (up ? up->Key : std::string()) + "/" + std::string(name) + ":" + idText;
        if (sub.Group) {
            if (id == CCountGroupID)
                localMark = true;
            else if (mark)
                item->Tag = 4;
        }
        int kind = 0;
        const int n = WalkTree(tree, k, item.get(), localMark, kind, top);
        item->ClickType = kind;
        if (sub.Group) {
            if (item->Tag != 4) item->Tag = n;
            if (n != 0) count = n;
        } else {
            item->Tag = n;
            if (n != 0) {
                FModulList.push_back(fmt::sprintf("%s=%s", design, "1"));
                count = n;
            } else {
                FModulList.push_back(fmt::sprintf("%s=%s", design, idText == "4261413829" ? "0" : "2"));
            }
        }
        if (n == 0) continue;
        if (parent)
            parent->addChild(item.release());
        else
            top.push_back(std::move(item));
    }
    return count;
}

void TFormPara::ReadXMLPara()
{
    // The new tree opens where the old one was open and keeps the group it showed: the grid's
    // rows belong to the old tree's document, so the group is shown again from the new one.
    std::set<std::string> open;
    std::string current;
    for (QTreeWidgetItemIterator it(TreeViewOpti); *it; ++it)
        if (const auto* x = dynamic_cast<const TXMLTreeViewItem*>(*it)) {
            if (x->isExpanded()) open.insert(x->Key);
            if (x == TreeViewOpti->currentItem()) current = x->Key;
        }
    // What the hint said belonged to the pages and rows being replaced.
    HideHint();
    const bool shown = FGrd->RowCount() > 0;
    FGrd->ClearList();
    TXMLTreeViewItem* again = nullptr;
    TreeViewOpti->setUpdatesEnabled(false);
    try {
        TreeViewOpti->clear();
        FModulList.clear();
        if (!FXf.Empty()) {
            int kind = 0;
            std::vector<std::unique_ptr<QTreeWidgetItem>> top;
            const std::shared_ptr<const TParaBranches> tree = FXf.Branches();
            if (!tree->empty()) WalkTree(*tree, 0, nullptr, false, kind, top);
            QList<QTreeWidgetItem*> branches;
            branches.reserve(qsizetype(top.size()));
            for (auto& b : top) branches.push_back(b.release());
            TreeViewOpti->addTopLevelItems(branches);
        }
        for (QTreeWidgetItemIterator it(TreeViewOpti); *it; ++it)
            if (auto* x = dynamic_cast<TXMLTreeViewItem*>(*it)) {
                if (open.count(x->Key)) x->setExpanded(true);
                if (!current.empty() && x->Key == current) again = x;
            }
        if (again) TreeViewOpti->setCurrentItem(again);
        FGrd->HideColumns(Visibility());
    } catch (const std::exception& e) {
        LabSBar->setText(ToQ(e.what()));
    }
    TreeViewOpti->setUpdatesEnabled(true);
    if (again && shown && again->ClickType != 0 && Visibility() > 0) ClickParaOptions(again);
    if (Visibility() == 0) {
        ClearSettingsDict();
        ReadEasyPara();
    }
    SetVisibleObjects();
}

void TFormPara::ClickTVI(QTreeWidgetItem* it)
{
    auto* item = dynamic_cast<TXMLTreeViewItem*>(it);
    if (!item) return;
    if (item->ClickType != 0)
        ClickParaOptions(item);
    else
        item->setExpanded(!item->isExpanded());
}

void TFormPara::ClickParaOptions(TXMLTreeViewItem* item)
{
    FGrd->setUpdatesEnabled(false);
    const bool firstShow = FGrd->isHidden();
    FGrd->show();
    // A grid shown for the first time has no width of its own yet. Once shown, the divider stays
    // where the user put it: another group is no reason to move it.
    const bool fit = firstShow || Splitter1->sizes().value(1) < 50;
    if (Splitter1->sizes().value(1) < 50)
        Splitter1->setSizes({FParaEinstellungen.LytWth, std::max(300, Splitter1->width() - FParaEinstellungen.LytWth)});
    FGrd->ClearList();
    if (FMenuButtonResize) FMenuButtonResize(this);
    FXnode = item->Node;
    const std::string parentID = FXnode.attribute("id").value();
    try {
        for (pugi::xml_node c = FXnode.first_child(); c; c = c.next_sibling()) {
            TGridRow row;
            if (FXf.GridRow(Visibility(), parentID, c, row, MessClass(), FChangeList)) FGrd->AddRowVal(row);
        }
        FGrd->SetRowCnt();
    } catch (const std::exception& e) {
        // No rows: the count is set only after the last row.
        FGrd->ClearList();
        LogCallBack(this, std::string("Unhandled exception: ") + e.what());
        MessageDlgAsync(e.what(), mtError, mbOK, mbOK, nullptr, this);
    }
    // fitted with the rows: what the name column can lend depends on them
    if (fit) FitTreeToGrid();
    FGrd->setUpdatesEnabled(true);
    if (FGrd->RowCount() > 0) FGrd->setCurrentIndex(FGrd->model()->index(0, 0));
}

void TFormPara::ClearGrid()
{
    if (FGrd) FGrd->ClearList();
}

void TFormPara::ClearSettingsDict() { FSettingsDict.clear(); }

bool TFormPara::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == Splitter1 && ev->type() == QEvent::Resize) {
        FitTreeToGrid();
        return false;
    }
    // A filter sees the events of a disabled tree too: they are dropped there.
    if (TreeViewOpti && !TreeViewOpti->isEnabled() && (obj == TreeViewOpti || obj == TreeViewOpti->viewport()) &&
        (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::KeyPress))
        return true;
    if (TreeViewOpti && obj == TreeViewOpti->viewport() && ev->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(ev);
        QTreeWidgetItem* it = TreeViewOpti->itemAt(me->position().toPoint());
        if (it && me->button() == Qt::LeftButton) {
            TreeViewOpti->setCurrentItem(it);
            ClickTVI(it);
            return true;
        }
        if (auto* x = dynamic_cast<TXMLTreeViewItem*>(it); x && me->button() == Qt::RightButton && x->Tag == 4) {
            FCountNode = x->Node;
            pmAufzeichnungspunkte->popup(me->globalPosition().toPoint());
            return true;
        }
    }
    if (obj == TreeViewOpti && ev->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(ev)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && TreeViewOpti->currentItem()) {
            ClickTVI(TreeViewOpti->currentItem());
            return true;
        }
    }
    return TFormBasic::eventFilter(obj, ev);
}

// ---------------------------------------------------------------------------------------------
// Views

void TFormPara::cbbVisibilityChange(int index)
{
    if (Visibility() == 0) WriteWandler();
    if (index == 2 && index != Visibility()) {
        DisplayAsyncConnMessage(SServiceWarning, mtConfirmation, [this](TSender, TModalResult r) { WarningCB(r); },
                                mbYes | mbNo, mbNo);
    } else if (index != Visibility()) {
        SetNewVisibility(index);
        AfterVisibilityChange();
    }
}

void TFormPara::WarningCB(TModalResult AResult)
{
    if (AResult == mrNo) {
        const QSignalBlocker b(cbbVisibility);
        cbbVisibility->setCurrentIndex(Visibility());
    } else {
        SetNewVisibility(cbbVisibility->currentIndex());
    }
    AfterVisibilityChange();
}

void TFormPara::SetNewVisibility(int V)
{
    setUpdatesEnabled(false);
    actExportChanged->setVisible(V > 1);
    FGrd->Visibility = V;
    SetVisibility(V);
    if (cbbVisibility->currentIndex() != V) {
        const QSignalBlocker b(cbbVisibility);
        cbbVisibility->setCurrentIndex(V);
    }
    if (FFirstStart) {
        FGrd->HideColumns(V);
    } else {
        // A correction or refusal told stays told until the user acts on it: the view's rebuild
        // of pages and rows does not untell it (the values it names are the same in either view).
        const QString told = !FSentLocked && lblParaHint->isVisibleTo(this) ? lblParaHint->text() : QString();
        const QPointer<QWidget> toldField = FHintField;
        ReadXMLPara();
        if (!told.isEmpty()) {
            lblParaHint->setText(told);
            lblParaHint->show();
            FHintField = toldField;
        }
    }
    setUpdatesEnabled(true);
}

void TFormPara::AfterVisibilityChange()
{
    if (!TreeViewOpti->currentItem() && TreeViewOpti->topLevelItemCount() > 0 && cbbVisibility->currentIndex() > 0) {
        QTreeWidgetItem* first = TreeViewOpti->topLevelItem(0);
        TreeViewOpti->setCurrentItem(first);
        ClickTVI(first);
    }
    // without a set there is no folder for the ICD file to go beside
    actICDLoad->setVisible(Visibility() > 0 && !FXffn.empty());
    actICDSave->setVisible(Visibility() > 0 && !FXffn.empty());
    HandleTimeStream();
}

void TFormPara::SetVisibleObjects()
{
    PanelBack->setUpdatesEnabled(false);
    PanelBack->show();
    lytAdvanced->setVisible(Visibility() > 0);
    frmdvrtscrlbxLeft->setVisible(Visibility() == 0);
    tabMenuParamSettings->setVisible(Visibility() == 0);
    PanelBack->setUpdatesEnabled(true);
    tabMenuParamSettings->update();
}

void TFormPara::ChangeTabClick(QToolButton* Sender)
{
    if (!Sender) return;
    const int target = Sender->property("Tag").toInt();
    if (target == tabMenuParamSettings->currentIndex()) {
        Sender->setChecked(true);
        return;
    }
    if (tabMenuParamSettings->currentIndex() == 0 && !WriteWandler()) {
        Sender->setChecked(false);
        return;
    }
    HideHint();
    for (QToolButton* b : FPageButtons) b->setChecked(b == Sender);
    tabMenuParamSettings->setCurrentIndex(target);
    if (target == 5 && !FactiveTimeFrame) {
        ReadTimeZones();
        ChangeTimeFrame();
    }
    HandleTimeStream();
}

void TFormPara::SetTextToClip(const std::string& text)
{
    if (QClipboard* c = QApplication::clipboard()) c->setText(ToQ(text));
}

// ---------------------------------------------------------------------------------------------
// Sending

std::string TFormPara::UploadFileName() const
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::u8path(FXffn).parent_path();
    return (folder / fmt::sprintf("%u_TempPara.XML", FComUnit ? FComUnit->SN() : 0u)).string();
}

void TFormPara::actSendExecute()
{
    // The value still being typed is committed first; when that corrects or refuses it, the send
    // stops here, so that the user sees the correction before anything goes.
    if (!CommitTypedValue()) return;
    if (Visibility() == 0 && !WriteWandler()) return;
    if (FXf.Empty()) return;
    if (Visibility() == 0) CheckLengths();
    LogCallBack(this, "Sending Para");
    try {
        CheckAllMandatoryNodes(FXf.Doc());
    } catch (const std::exception& e) {
        LogCallBack(this, std::string("Unhandled exception: ") + e.what());
        MessageDlgAsync(e.what(), mtError, mbOK, mbOK, nullptr, this);
        return;
    }
    const std::string upload = UploadFileName();
    pugi::xml_node sys = FXf.SysNode();
    int result = QDialog::Accepted;
    {
        TFrmParaSelect sel(this);
        sel.SetImages(QImage(), QImage());
        sel.SetSL(&FModulList);
        sel.CreateSelect(FComUnit ? FComUnit->Host() : std::string());
        if (Visibility() > 0) result = ShowSelect ? ShowSelect(sel) : sel.exec();
    }
    if (result != QDialog::Accepted) return;
    // Every module the user could choose deselected: there is nothing to send.
    const bool anyModule = std::any_of(FModulList.begin(), FModulList.end(), [](const std::string& l) {
        return l.size() >= 2 && l.compare(l.size() - 2, 2, "=1") == 0;
    });
    if (!sys || !anyModule) {
        LogCallBack(this, "Sending Para: no module selected");
        return;
    }
    LabSBar->setText(ToQ(FXffn));
    int errNo = 0;
    if (!FXf.SaveFile(FXffn, &errNo)) {
        LogCallBack(this, "Cannot write " + FXffn);
        MessageDlgAsync(SendFailedText(FXffn, errNo), mtError, mbOK, mbOK, nullptr, this);
        return;
    }
    std::vector<pugi::xml_node> kids;
    for (pugi::xml_node c = sys.first_child(); c; c = c.next_sibling()) kids.push_back(c);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        const pugi::xml_attribute a = it->attribute("id");
        if (!a) continue;
        uint32_t id = 0;
        const std::string line = (ParseUInt32Text(a.value(), id) ? CheckID(a.value(), id) : a.value()) + "=0";
        if (std::find(FModulList.begin(), FModulList.end(), line) != FModulList.end()) sys.remove_child(*it);
    }
    FXf.Reindex();
    FSentNames.reset();
    {
        std::array<std::string, 3> names;
        bool all = true;
        for (size_t i = 0; i < names.size(); ++i) {
            const pugi::xml_node n = FXf.Find(CParaNameIDs[i]);
            all = all && n;
            if (n) names[i] = GetNodeValue(FirstDescendant(n, "value"));
        }
        if (all) FSentNames = names;
    }
    if (!FXf.SaveFile(upload, &errNo)) {
        LogCallBack(this, "Cannot write " + upload);
        // The reload replaces the document: the grid, the tree and the basic view's entries
        // hold nodes of the old one and are built again from the new one.
        FGrd->ClearList();
        LoadDocument(FXffn);
        FGrd->hide();
        ReadXMLPara();
        MessageDlgAsync(SendFailedText(upload, errNo), mtError, mbOK, mbOK, nullptr, this);
        return;
    }
    LogCallBack(this, fmt::sprintf("SaveTo=%s", upload));
    // Until the answer rebuilds it, the tree holds nodes of the document replaced here: no
    // click or key reaches it.
    TreeViewOpti->setEnabled(false);
    FGrd->ClearList();
    LoadDocument(FXffn);
    FGrd->hide();
    ClearSettingsDict();
    if (!FComUnit) {
        ReadXMLPara();
        TreeViewOpti->setEnabled(true);
        return;
    }
    FComUnit->SendParaDone = [this](TSender s, bool ok) {
        // After the unit's own handling of the answer: the result closes the connection.
        QMetaObject::invokeMethod(this, [this, s, ok] { UploadDone(s, ok); }, Qt::QueuedConnection);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StartWork(SProgressUpload);
    FSendWaiting = true;
    if (!FSendDeadline) {
        FSendDeadline = new QTimer(this);
        FSendDeadline->setObjectName(QStringLiteral("SendDeadline"));
        FSendDeadline->setSingleShot(true);
        connect(FSendDeadline, &QTimer::timeout, this, [this] {
            if (!FSendWaiting) return;
            LogCallBack(this, "Para: no answer to the send");
            EndSend(TSendEnd::Unknown, fmt::format(SSendNoAnswer, (SendDeadlineMs + 999) / 1000, FXffn));
        });
    }
    FSendDeadline->start(SendDeadlineMs);
    SendCommandToComFile("CCC_SETUP_WR", 3, 1, 3, upload);
    LogCallBack(this, fmt::sprintf("SendTo=%s", upload));
}

void TFormPara::LinkLost()
{
    if (!FSendWaiting) return;
    LogCallBack(this, "Para: link lost before the send's answer");
    FLinkLossTold = true;
    EndSend(TSendEnd::Unknown, fmt::format(SSendLinkLost, FXffn));
}

void TFormPara::CancelTransfer()
{
    if (!FSendWaiting) return TFormBasic::CancelTransfer();
    LogCallBack(this, "Para: wait for the send's answer ended by the user");
    EndSend(TSendEnd::Unknown, fmt::format(SSendWaitEnded, FXffn));
}

void TFormPara::UploadDone(TSender, bool Success)
{
    LogCallBack(this, fmt::sprintf("Para: Upload Done - succ %s", TrueFalse(Success)));
    EndSend(Success ? TSendEnd::Taken : TSendEnd::Refused, Success ? STransferComplete : SParaFailed);
}

void TFormPara::EndSend(TSendEnd End, const std::string& Told)
{
    const bool Success = End != TSendEnd::Refused;
    FSendWaiting = false;
    if (FSendDeadline) FSendDeadline->stop();
    if (FComUnit) FComUnit->SendParaDone = nullptr;
    // Without the device's word the link is ended here, as after its word: what it holds is
    // read afresh by "Reload". (Its end is no lost connection to report.)
    if (End == TSendEnd::Unknown && FComUnit) FComUnit->RequestClose = nullptr;
    // The upload copy holds the set with its secrets: it goes once the device has answered.
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(UploadFileName()), ec);
    LabSBar->setText(QString());
    EndWork();
    QApplication::restoreOverrideCursor();
    if (Success) {
        // Once the device has said it took the set, the window's texts (the status bar, the box
        // below) and the tile learn the names at once, not at the next connection; a set whose
        // outcome is unknown is what "Reload" reads.
        if (End == TSendEnd::Taken && FSentNames && FComUnit)
            FComUnit->TakeNames((*FSentNames)[0], (*FSentNames)[1], (*FSentNames)[2]);
        if (End == TSendEnd::Taken && FSentNames && FComUnit && FComUnit->OnComNewSNCallBack)
            FComUnit->OnComNewSNCallBack(FComUnit, FComUnit->SN(), FComUnit->DevType(), (*FSentNames)[0],
                                         (*FSentNames)[1], (*FSentNames)[2]);
        if (FComUnit) FComUnit->DoDisconnect(true);
        for (QAction* a : {actSend, actImport, actImportDefault}) a->setEnabled(false);
        // The button leaves its action and reloads from now on.
        btnSend->disconnect();
        btnSend->setText(QString::fromUtf8(SReload));
        btnSend->setEnabled(true);
        connect(btnSend, &QPushButton::clicked, this, [this] { reload(this); });
        FChangeList.clear();
        // Sending again needs a connection, which "Reload" makes; edits made until then could
        // go nowhere and would be lost with it, so nothing takes input.
        FSentLocked = true;
        FSentConfirmed = End == TSendEnd::Taken;
        if (!Told.empty())
            DisplayConnMessage(Told, End == TSendEnd::Taken ? mtInformation : mtWarning, nullptr, mbOK, mbOK);
    } else {
        DisplayConnMessage(Told, mtError, nullptr, mbOK, mbOK);
    }
    FGrd->ClearList();
    ReadXMLPara();
    TreeViewOpti->setEnabled(true);
    if (Success) MarkParaSaved();
    if (QTreeWidgetItem* sel = TreeViewOpti->currentItem())
        ClickTVI(sel);
    else
        FGrd->hide();
    if (FSentLocked) {
        ApplySentLock();
        HideHint();  // leaves the note why nothing takes input
    }
}

void TFormPara::ApplySentLock()
{
    if (!FSentLocked) return;
    FGrd->ReadOnly = true;
    for (QWidget* w : tabMenuParamSettings->findChildren<QWidget*>()) {
        // Showing the currents in % or in A, or another harmonic order, changes nothing in the set.
        if (w == rbPercOszi || w == rbAmpOszi || w == rbPercTRMS || w == rbAmpTRMS || w == spnboxHarm) continue;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setReadOnly(true);
        else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
            s->setReadOnly(true);
        else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w))
            w->setEnabled(false);
    }
    for (QPushButton* b : {btnReset}) b->setEnabled(false);
    for (QAction* a : {actICDLoad}) a->setEnabled(false);
}

} // namespace mv

#include "moc_NovaPara.cpp"
