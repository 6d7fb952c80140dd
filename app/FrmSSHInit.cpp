/*
 * Sets up a device's accounts and RADIUS servers for the first time and later administers its
 * users. ConnEst requests the parameter set, ParaToTable loads it and fills the edits, and the
 * current page decides whether the user list follows. Account work goes out as Lua text through
 * SendLua, which has room for one answer handler, so each command is sent from the answer to the
 * one before. A first setup queues its commands, may write the parameter set back, and ends by
 * removing the login it came in with; a failure goes to Undo. FRun tells ClearWork what a broken
 * link means at that moment.
 */
#include "FrmSSHInit.h"

#include "LiteImages.h"
#include "M2MKey.h"
#include "MvMessClass.h"
#include "MvNewFile.h"
#include "MvQtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>
#include <pugixml.hpp>

#include <charconv>
#include <filesystem>
#include <sstream>

namespace mv {

namespace mv_frmsshinit_detail {

// The object name is the handle under which the edit can be found in the form. Masking changes
// only the display: text() still returns the plain input, which the password checks rely on.
QLineEdit* NewEdit(QWidget* parent, const char* name, const QString& prompt, bool masked)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(prompt);
    if (masked) e->setEchoMode(QLineEdit::Password);
    return e;
}

std::string Text(const QLineEdit* e) { return FromQ(e->text()); }

// The whole text must be a decimal number from 1 to 65535, and port is written only then. "1812"
// passes; "", "0", "70000" and "18a" fail, the last because the parse stops before the end of the
// text.
bool PortOf(const std::string& text, uint16_t& port)
{
    unsigned v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() || v == 0 || v > 65535) return false;
    port = static_cast<uint16_t>(v);
    return true;
}

// Errors are swallowed through the error code, so callers can list every name a file might have
// had without asking whether it exists.
void RemoveFile(const std::string& fn)
{
    if (fn.empty()) return;
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(fn), ec);
}

// "/tmp" and "/tmp/" both give "/tmp/a" for the name "a"; an empty folder gives the bare name.
std::string InDir(const std::string& dir, const std::string& name)
{
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// A save without a role, and a save the device refused.
constexpr const char* SRoleRule = "Bitte wählen Sie eine Rolle aus.";
constexpr const char* SUserNotSaved = "Der Benutzer konnte auf dem Gerät nicht gespeichert werden.";

constexpr const char* SQuoteRefused = "Achtung, das '\"'-Zeichen ist nicht zulässig";

} // namespace mv_frmsshinit_detail

using namespace mv_frmsshinit_detail;

TformSSHInit::TformSSHInit(QWidget* owner, TMvEventLoop* loop) : TFormBasic(owner, loop)
{
    setObjectName(QStringLiteral("formSSHInit"));
    BuildInitPage();
    if (StatBar) StatBar->hide();
}

// The file removal builds its paths from the unit's folder and serial number, so it runs before
// the form is taken down.
TformSSHInit::~TformSSHInit()
{
    RemoveParameterFiles();
    FormDestroy();
}

void TformSSHInit::BuildInitPage()
{
    auto* host = PanelBack ? PanelBack : lytBase;
    // The base form may have given the panel a layout already. Qt does not install a second one on
    // the same widget, so an existing layout is reused.
    auto* outer = host->layout() ? nullptr : new QVBoxLayout(host);
    TCInit = new QTabWidget(host);
    TCInit->setObjectName(QStringLiteral("TCInit"));
    // With the bar hidden the user cannot switch between setup, user list and user editing; only
    // code changes the page, and ConnEst and ParaToTable read the current page to choose their
    // path.
    TCInit->tabBar()->hide();
    if (outer)
        outer->addWidget(TCInit);
    else
        host->layout()->addWidget(TCInit);

    tiInitDev = new QWidget;
    tiInitDev->setObjectName(QStringLiteral("tiInitDev"));
    TCInit->addTab(tiInitDev, QString());
    tiEditUser = new QWidget;
    tiEditUser->setObjectName(QStringLiteral("tiEditUser"));
    TCInit->addTab(tiEditUser, QString());

    auto* v = new QVBoxLayout(tiInitDev);
    cbRadius = new QComboBox(tiInitDev);
    cbRadius->setObjectName(QStringLiteral("cbRadius"));
    v->addWidget(cbRadius);
    // Connected before the box has entries, so code that fills it or sets its index has to block
    // the signals, as FillRadiusSelector and ParaToTable do.
    connect(cbRadius, &QComboBox::currentIndexChanged, this, [this] { cbRadiusChange(); });

    auto* body = new QHBoxLayout;
    v->addLayout(body, 1);
    tcRadius = new QTabWidget(tiInitDev);
    tcRadius->setObjectName(QStringLiteral("tcRadius"));
    body->addWidget(tcRadius, 1);
    for (int n = 0; n < 4; ++n) tcRadius->addTab(BuildRadiusPage(n), QStringLiteral("Radius %1").arg(n + 1));

    // Local accounts.
    tiAllUser = new QWidget;
    tiAllUser->setObjectName(QStringLiteral("tiAllUser"));
    auto* g = new QGridLayout(tiAllUser);
    // Builds one account line of three edits and hands them back through the reference parameters,
    // which are the form's members. Password and confirmation share one prompt.
    auto row = [&](int r, const char* n1, const char* n2, const char* n3, const QString& namePrompt,
                   const QString& passPrompt, QLineEdit*& name, QLineEdit*& pass, QLineEdit*& conf) {
        name = NewEdit(tiAllUser, n1, namePrompt, false);
        pass = NewEdit(tiAllUser, n2, passPrompt, true);
        conf = NewEdit(tiAllUser, n3, passPrompt, true);
        g->addWidget(name, r, 0);
        g->addWidget(pass, r, 1);
        g->addWidget(conf, r, 2);
    };
    row(0, "edtAdminName", "edtAdminPass", "edtAdminPassConf", QStringLiteral("Administrator Name"),
        QStringLiteral("Administrator Passwort"), edtAdminName, edtAdminPass, edtAdminPassConf);
    row(1, "edtOperName", "edtOperPass", "edtOperPassConf", QStringLiteral("Operator Name"),
        QStringLiteral("Operator Passwort"), edtOperName, edtOperPass, edtOperPassConf);
    row(2, "edtUserName", "edtUserPass", "edtUserPassConf", QStringLiteral("User Name"),
        QStringLiteral("User Passwort"), edtUserName, edtUserPass, edtUserPassConf);
    chkbxCreatem2m = new QCheckBox(QString::fromUtf8("M2M Benutzer für Morvane generieren"), tiAllUser);
    chkbxCreatem2m->setObjectName(QStringLiteral("chkbxCreatem2m"));
    g->addWidget(chkbxCreatem2m, 3, 0, 1, 3);
    edtM2MUser = NewEdit(tiAllUser, "edtM2MUser", QStringLiteral("User Name"), false);
    edtM2MUser->setText(QString::fromLatin1(CM2MUserName));
    // The name of the machine user is fixed, yet the commands read it from this edit, so its text
    // must be set even though nobody can type here.
    edtM2MUser->setEnabled(false);
    edtM2MPass = NewEdit(tiAllUser, "edtM2MPass", QStringLiteral("M2M User Passwort"), true);
    edtm2mPassConf = NewEdit(tiAllUser, "edtm2mPassConf", QStringLiteral("M2M  User Passwort"), true);
    g->addWidget(edtM2MUser, 4, 0);
    g->addWidget(edtM2MPass, 4, 1);
    g->addWidget(edtm2mPassConf, 4, 2);
    btnAccept = new QPushButton(QString::fromUtf8("Übernehmen"), tiAllUser);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnAccept->hide();
    connect(btnAccept, &QPushButton::clicked, this, [this] { AcceptInput(); });
    g->addWidget(btnAccept, 5, 2);
    g->setRowStretch(6, 1);
    tcRadius->addTab(tiAllUser, QStringLiteral("Benutzer"));

    // Test page.
    tiTestRadius = new QWidget;
    tiTestRadius->setObjectName(QStringLiteral("tiTestRadius"));
    auto* t = new QVBoxLayout(tiTestRadius);
    txtRadiusTest = new QLabel(tiTestRadius);
    txtRadiusTest->setObjectName(QStringLiteral("txtRadiusTest"));
    edtRadiusUser = NewEdit(tiTestRadius, "edtRadiusUser", QStringLiteral("Username"), false);
    edtRadiusPass = NewEdit(tiTestRadius, "edtRadiusPass", QStringLiteral("Password"), true);
    btnRadTst = new QPushButton(QStringLiteral("Testen"), tiTestRadius);
    btnRadTst->setObjectName(QStringLiteral("btnRadTst"));
    btnRadiusTestabort = new QPushButton(QStringLiteral("Abbrechen"), tiTestRadius);
    btnRadiusTestabort->setObjectName(QStringLiteral("btnRadiusTestabort"));
    connect(btnRadTst, &QPushButton::clicked, this, [this] { btnRadTstClick(); });
    connect(btnRadiusTestabort, &QPushButton::clicked, this, [this] { btnRadiusTestabortClick(); });
    for (QWidget* w : {static_cast<QWidget*>(txtRadiusTest), static_cast<QWidget*>(edtRadiusUser),
                       static_cast<QWidget*>(edtRadiusPass), static_cast<QWidget*>(btnRadTst),
                       static_cast<QWidget*>(btnRadiusTestabort)})
        t->addWidget(w);
    t->addStretch(1);
    tcRadius->addTab(tiTestRadius, QStringLiteral("Test"));
    // The test page appears only while one server is being tested: btnRadiusTestClick shows it,
    // and success or abort hides it again.
    tcRadius->setTabVisible(tcRadius->indexOf(tiTestRadius), false);

    // Password policy.
    pnlPolicy = new QWidget(tiInitDev);
    pnlPolicy->setObjectName(QStringLiteral("pnlPolicy"));
    auto* p = new QVBoxLayout(pnlPolicy);
    p->addWidget(new QLabel(QStringLiteral("Passwortanforderung:"), pnlPolicy));
    txtPolicy = new QLabel(pnlPolicy);
    txtPolicy->setObjectName(QStringLiteral("txtPolicy"));
    p->addWidget(txtPolicy);
    p->addStretch(1);
    body->addWidget(pnlPolicy);

    // Typed quotes are refused in the secret and comment edits.
    for (QLineEdit* e : {edtAdminPass, edtOperPass, edtUserPass, edtM2MPass}) e->installEventFilter(this);
    tcRadius->setCurrentWidget(tiAllUser);
    ShowRadiusTabs(false);
    BuildUserPage();
    BuildEditUserPage();
    // Comes last because it shows or hides widgets of the user editing page too, such as
    // btnResetM2MCert, which do not exist before BuildEditUserPage.
    SetDirectMode(false);
}

void TformSSHInit::BuildUserPage()
{
    auto* v = new QVBoxLayout(tiEditUser);
    grdUser = new QTableWidget(0, 6, tiEditUser);
    grdUser->setObjectName(QStringLiteral("grdUser"));
    grdUser->setHorizontalHeaderLabels({QStringLiteral("Benutzer"), QStringLiteral("Rolle"),
                                        QStringLiteral("Login versuche"), QStringLiteral("Status"), QString(), QString()});
    grdUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdUser->setAlternatingRowColors(true);
    grdUser->verticalHeader()->hide();
    grdUser->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The last two columns hold only the edit and delete icons, hence the fixed width; the click
    // handler below tells them apart by the same numbers, 4 and 5.
    for (int c : {4, 5}) {
        grdUser->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        grdUser->setColumnWidth(c, 30);
    }
    grdUser->setIconSize(QSize(18, 18));
    connect(grdUser, &QTableWidget::cellClicked, this, [this](int row, int col) {
        if (col == 4) EditUser(row);
        if (col == 5) DeleteUser(row);
    });
    v->addWidget(grdUser, 1);
    auto* bar = new QHBoxLayout;
    v->addLayout(bar);
    btnAddUser = new QPushButton(QString::fromUtf8("Benutzer Hinzufügen"), tiEditUser);
    btnAddUser->setObjectName(QStringLiteral("btnAddUser"));
    btnAddM2Muser = new QPushButton(QString::fromUtf8("M2M Benutzer Hinzufügen"), tiEditUser);
    btnAddM2Muser->setObjectName(QStringLiteral("btnAddM2Muser"));
    btnClose = new QPushButton(QString::fromUtf8("Schließen"), tiEditUser);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnAddM2Muser->hide();
    connect(btnAddUser, &QPushButton::clicked, this, [this] { btnAddUserClick(); });
    connect(btnAddM2Muser, &QPushButton::clicked, this, [this] { btnAddM2MuserClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (Close) Close(this);
    });
    bar->addWidget(btnAddUser);
    bar->addWidget(btnAddM2Muser);
    bar->addStretch(1);
    bar->addWidget(btnClose);
}

// Call it before the connection is up: ConnEst and ParaToTable look at the current page to decide
// between user administration and first setup.
void TformSSHInit::ShowUserAdmin() { TCInit->setCurrentWidget(tiEditUser); }

// Fetches the names first, then the details one user at a time, starting with index 0. An empty
// list ends the work here, since no detail answer would come to end it.
void TformSSHInit::GetUserData()
{
    StartWork("Checking");
    FUserList.clear();
    SendLua(LuaUserList(), [this](const std::string& answer) {
        for (const std::string& name : ParseUserList(answer)) {
            TUserSettings u;
            u.UserName = name;
            FUserList.push_back(u);
        }
        if (FUserList.empty()) {
            FillUserGrid();
            EndWork();
            return;
        }
        GetUserDetails(0);
    });
}

// One step of a chain: GetDetail fetches user n and calls back with n + 1. With three users, 0, 1
// and 2 are fetched and the call with 3 does the closing work.
void TformSSHInit::GetUserDetails(size_t n)
{
    if (n >= FUserList.size()) {
        // Counted afresh from the complete list. EditUser and DeleteUser use the number to keep
        // the last administrator. A user whose roles contain both names counts as administrator,
        // not as machine user.
        FAdminCount = 0;
        bool m2mOfOther = false;
        for (const auto& u : FUserList) {
            if (ContainsNoCase(u.Roles, CRoleAdmin)) ++FAdminCount;
            else if (ContainsNoCase(u.Roles, CRoleM2M)) m2mOfOther = true;
        }
        // Offered in direct mode only, and only while no listed user counts as a machine user.
        btnAddM2Muser->setVisible(FDirectMode && !m2mOfOther);
        FillUserGrid();
        EndWork();
        return;
    }
    // The next request starts from the loop, not from inside the handler of the previous answer.
    // The flag is tested before this is used, since the form may be gone by then.
    std::weak_ptr<bool> alive = FAliveInit;
    FLoop.Post([this, alive, n] {
        if (auto a = alive.lock(); a && *a) GetDetail(n, true);
    });
}

// With next set it is a link of the chain through all users; without it, it refreshes one user and
// redraws the grid.
void TformSSHInit::GetDetail(size_t n, bool next)
{
    if (n >= FUserList.size()) return;
    SendLua(LuaUserPrint(FUserList[n].UserName), [this, n, next](const std::string& answer) {
        // Tested again because the list can have been emptied or shortened between request and
        // answer.
        if (n >= FUserList.size()) return;
        ParseUserDetails(answer, FUserList[n]);
        if (next) GetUserDetails(n + 1);
        else FillUserGrid();
    });
}

// Row r shows FUserList[r], and EditUser and DeleteUser use the clicked row as the list index. The
// grid must therefore stay unsorted and be refilled when the list changes. It owns the items it is
// given and frees those they replace.
void TformSSHInit::FillUserGrid()
{
    grdUser->setRowCount(static_cast<int>(FUserList.size()));
    for (size_t i = 0; i < FUserList.size(); ++i) {
        const TUserSettings& u = FUserList[i];
        const int r = static_cast<int>(i);
        grdUser->setItem(r, 0, new QTableWidgetItem(ToQ(u.UserName)));
        grdUser->setItem(r, 1, new QTableWidgetItem(ToQ(u.Roles)));
        auto* fails = new QTableWidgetItem(QString::number(u.LoginFails));
        // Red starts at the limit itself: with maxFailedLogins 5, four failures are black and five
        // are red.
        fails->setForeground(u.LoginFails < FPassRec.maxFailedLogins ? QColor(Qt::black) : QColor::fromRgba(0xFFFF0000));
        grdUser->setItem(r, 2, fails);
        grdUser->setItem(r, 3, new QTableWidgetItem(u.Locked ? QStringLiteral("Deaktiviert") : QStringLiteral("Aktiv")));
        auto* edit = new QTableWidgetItem;
        edit->setIcon(QIcon(*FBMPEdt));
        grdUser->setItem(r, 4, edit);
        auto* del = new QTableWidgetItem;
        del->setIcon(QIcon(*FBMPDel));
        grdUser->setItem(r, 5, del);
    }
}

void TformSSHInit::BuildEditUserPage()
{
    // 18 x 18 pictures of the grid's edit and delete columns, drawn at opacity 0.8.
    auto icon = [](const char* name) {
        QPixmap pm(18, 18);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setOpacity(0.8);
        p.drawImage(QRect(0, 0, 18, 18), NamedImage(QString::fromLatin1(name)));
        return std::make_unique<QPixmap>(pm);
    };
    // Both pictures must exist before the first FillUserGrid, which dereferences them without a
    // test.
    FBMPDel = icon("User_Del");
    FBMPEdt = icon("User_Edt");

    tiEditSpecUser = new QWidget;
    tiEditSpecUser->setObjectName(QStringLiteral("tiEditSpecUser"));
    TCInit->addTab(tiEditSpecUser, QString());
    auto* outer = new QHBoxLayout(tiEditSpecUser);
    auto* f = new QFormLayout;
    outer->addLayout(f, 1);
    edtUserEdt = NewEdit(tiEditSpecUser, "edtUserEdt", QString(), false);
    edtComment = NewEdit(tiEditSpecUser, "edtComment", QString(), false);
    cbRole = new QComboBox(tiEditSpecUser);
    cbRole->setObjectName(QStringLiteral("cbRole"));
    cbLocked = new QCheckBox(tiEditSpecUser);
    cbLocked->setObjectName(QStringLiteral("cbLocked"));
    edtLoginTrys = NewEdit(tiEditSpecUser, "edtLoginTrys", QString(), false);
    edtLoginTrys->setReadOnly(true);
    edtLoginTrys->setEnabled(false);
    btnResetLoginTrys = new QPushButton(QString::fromUtf8("Loginversuche Zurücksetzen"), tiEditSpecUser);
    btnResetLoginTrys->setObjectName(QStringLiteral("btnResetLoginTrys"));
    auto* trys = new QHBoxLayout;
    trys->addWidget(edtLoginTrys, 1);
    trys->addWidget(btnResetLoginTrys);
    edtUserPW = NewEdit(tiEditSpecUser, "edtUserPW", QStringLiteral("Passwort"), true);
    edtUserPWConfirm = NewEdit(tiEditSpecUser, "edtUserPWConfirm", QStringLiteral("Confirm"), true);
    auto* pw = new QHBoxLayout;
    pw->addWidget(edtUserPW);
    pw->addWidget(edtUserPWConfirm);
    // Label and button share one container so that the whole line can be hidden for users who are
    // not machine users.
    lytM2MCert = new QWidget(tiEditSpecUser);
    lytM2MCert->setObjectName(QStringLiteral("lytM2MCert"));
    auto* cert = new QHBoxLayout(lytM2MCert);
    cert->setContentsMargins(0, 0, 0, 0);
    cert->addWidget(new QLabel(QString::fromUtf8("M2M Schlüssel:"), lytM2MCert));
    btnResetM2MCert = new QPushButton(QString::fromUtf8("Neues Schlüsselpaar"), lytM2MCert);
    btnResetM2MCert->setObjectName(QStringLiteral("btnResetM2MCert"));
    cert->addWidget(btnResetM2MCert);
    cert->addStretch(1);
    f->addRow(QStringLiteral("Benutzername:"), edtUserEdt);
    f->addRow(QStringLiteral("Kommentar:"), edtComment);
    f->addRow(QStringLiteral("Rolle:"), cbRole);
    f->addRow(QStringLiteral("Gesperrt:"), cbLocked);
    f->addRow(QStringLiteral("Loginversuche:"), trys);
    f->addRow(QStringLiteral("Passwort:"), pw);
    f->addRow(lytM2MCert);
    btnSaveUserEdit = new QPushButton(QStringLiteral("Speichern"), tiEditSpecUser);
    btnSaveUserEdit->setObjectName(QStringLiteral("btnSaveUserEdit"));
    btnAboprtUser = new QPushButton(QStringLiteral("Abbrechen"), tiEditSpecUser);
    btnAboprtUser->setObjectName(QStringLiteral("btnAboprtUser"));
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(btnAboprtUser);
    bar->addWidget(btnSaveUserEdit);
    f->addRow(bar);
    auto* policy = new QVBoxLayout;
    policy->addWidget(new QLabel(QStringLiteral("Passwortanforderung:"), tiEditSpecUser));
    txtPolicyEdit = new QLabel(tiEditSpecUser);
    txtPolicyEdit->setObjectName(QStringLiteral("txtPolicyEdit"));
    policy->addWidget(txtPolicyEdit);
    policy->addStretch(1);
    outer->addLayout(policy);
    connect(btnResetLoginTrys, &QPushButton::clicked, this, [this] { btnResetLoginTrysClick(); });
    connect(btnSaveUserEdit, &QPushButton::clicked, this, [this] { btnSaveUserEditClick(); });
    connect(btnAboprtUser, &QPushButton::clicked, this, [this] { btnAboprtUserClick(); });
    connect(btnResetM2MCert, &QPushButton::clicked, this, [this] { btnResetM2MCertClick(); });
    // The filter swallows a typed quotation mark in these two edits; see eventFilter.
    for (QLineEdit* e : {edtComment, edtUserPW}) e->installEventFilter(this);
}

// Common last step for editing and adding. The tag tells the save what to send: 0 changes an
// existing user, 1 adds a user, 2 adds the machine user with its key. The password edits are
// emptied so that nothing typed for one user is carried over to the next.
void TformSSHInit::ShowUserPage(int tag, const std::vector<const char*>& roles, int role, bool rolesEnabled)
{
    FEditTag = tag;
    tiEditSpecUser->setProperty("tag", tag);
    cbRole->clear();
    for (const char* r : roles) cbRole->addItem(QString::fromLatin1(r));
    cbRole->setCurrentIndex(role);
    cbRole->setEnabled(rolesEnabled);
    edtUserPW->clear();
    edtUserPWConfirm->clear();
    TCInit->setCurrentWidget(tiEditSpecUser);
}

void TformSSHInit::EditUser(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= FUserList.size()) return;
    const TUserSettings& u = FUserList[static_cast<size_t>(row)];
    edtUserEdt->setText(ToQ(u.UserName));
    // The change command addresses the account by its name, so the name of an existing user cannot
    // be edited.
    edtUserEdt->setEnabled(false);
    edtComment->setText(ToQ(u.UserDescr));
    cbLocked->setChecked(u.Locked);
    // Nobody locks himself out.
    cbLocked->setEnabled(!(FComUnit && FComUnit->SSHUser() == u.UserName));
    edtLoginTrys->setText(QString::number(u.LoginFails));
    btnResetLoginTrys->setEnabled(u.LoginFails > 0);
    // Remembered for btnResetLoginTrysClick, which needs the list index after the grid is out of
    // sight.
    FEditIndex = row;
    const bool m2m = ContainsNoCase(u.Roles, CRoleM2M);
    lytM2MCert->setVisible(m2m);
    // A machine user can keep only its own role, and the others are not offered that role.
    std::vector<const char*> roles = m2m ? std::vector<const char*>{CRoleM2M}
                                         : std::vector<const char*>{CRoleAdmin, CRoleOperator, CRoleUser};
    // The role must match a list entry as a whole, ignoring case. A text that merely contains one
    // of the names leaves the box at -1, and the save then asks for a role.
    int selected = -1;
    for (size_t i = 0; i < roles.size(); ++i)
        if (QString::fromStdString(u.Roles).compare(QLatin1String(roles[i]), Qt::CaseInsensitive) == 0)
            selected = static_cast<int>(i);
    // While only one administrator is left his role box is disabled, so that the device does not
    // end up without one.
    const bool lastAdmin = ContainsNoCase(u.Roles, CRoleAdmin) && FAdminCount <= 1;
    ShowUserPage(0, roles, selected, !m2m && !lastAdmin);
}

// Index 2 preselects CRoleUser, so a higher role has to be chosen on purpose.
void TformSSHInit::btnAddUserClick()
{
    edtUserEdt->clear();
    NewUserPage(1, true, {CRoleAdmin, CRoleOperator, CRoleUser}, 2);
}

void TformSSHInit::btnAddM2MuserClick()
{
    edtUserEdt->setText(QString::fromLatin1(CM2MUserName));
    NewUserPage(2, false, {CRoleM2M}, 0);
}

void TformSSHInit::NewUserPage(int tag, bool nameEditable, const std::vector<const char*>& roles, int role)
{
    edtUserEdt->setEnabled(nameEditable);
    edtComment->clear();
    cbLocked->setChecked(false);
    cbLocked->setEnabled(true);
    edtLoginTrys->setText(QStringLiteral("0"));
    btnResetLoginTrys->setEnabled(false);
    // No list entry stands behind a new user; -1 makes btnResetLoginTrysClick return without
    // sending.
    FEditIndex = -1;
    lytM2MCert->hide();
    // The machine user's role is fixed.
    ShowUserPage(tag, roles, role, roles.size() > 1);
}

void TformSSHInit::btnAboprtUserClick() { TCInit->setCurrentWidget(tiEditUser); }

// The list is fetched again after a refused save as well, so the grid shows what the device holds
// and not what was typed.
void TformSSHInit::UserSaved()
{
    TCInit->setCurrentWidget(tiEditUser);
    RestoreLog();
    GetUserData();
}

// The checks run in the order name, password, confirmation, role, and the first that fails ends
// the save with one message. The log is detached before the password is read, so every way out has
// to restore it: refuse, the key error branch, or UserSaved after the answer.
void TformSSHInit::btnSaveUserEditClick()
{
    if (LuaBusy()) return;
    DetachLog();
    const std::string name = Text(edtUserEdt);
    const std::string pass = Text(edtUserPW);
    auto refuse = [this](QLineEdit* e, const char* why) {
        if (e) Mark(e, true);
        RestoreLog();
        Message(why, mtError);
    };
    for (QLineEdit* e : {edtUserEdt, edtUserPW, edtUserPWConfirm}) Mark(e, false);
    // An empty password for an existing user means that it stays as it is: the checks are skipped
    // and the command gets no password at all. A new user always needs one.
    const bool newPass = FEditTag != 0 || !pass.empty();
    if (FEditTag != 0 && !CheckUserName(name)) return refuse(edtUserEdt, SNameRule);
    if (newPass && !CheckPassword(pass, FPassRec)) return refuse(edtUserPW, SPassRule);
    if (newPass && edtUserPW->text() != edtUserPWConfirm->text()) return refuse(edtUserPWConfirm, SConfirmRule);
    if (cbRole->currentIndex() < 0) return refuse(nullptr, SRoleRule);
    const std::string role = FromQ(cbRole->currentText());
    const std::string comment = Text(edtComment);
    const bool locked = cbLocked->isChecked();
    // Shared by all three commands. A refusal by the device is reported, then the page returns to
    // the list just as after a success.
    auto saved = [this](const std::string& answer) {
        if (AnswerFailed(answer)) Message(SUserNotSaved, mtError);
        UserSaved();
    };
    if (FEditTag == 0) {
        SendLua(LuaUserMod(name, role, newPass ? std::optional<std::string>(pass) : std::nullopt, comment, locked), saved);
    } else if (FEditTag == 1) {
        SendLua(LuaUserAddAdmin(name, role, pass, comment, locked), saved);
    } else {
        std::string auth, err;
        // the key folder completed, then the pair made: another making there is waited for once
        const TFileSetUse keysUse;
        TM2MKeyFiles files;
        if (!FComUnit || !M2MKeyFiles(FComUnit->IniFolder, FComUnit->Host(), FComUnit->Port(), files) ||
            !MakeM2MKeyPair(files, auth, err, [this](const std::string& s) { LogCallBack(this, s); })) {
            RestoreLog();
            Message("M2M Benutzer konnte nicht erstellt werden: " + err, mtError);
            return;
        }
        // Account and key travel in one command text, so a single answer covers both and no second
        // handler is needed.
        SendLua(LuaUserAddAdmin(name, role, pass, comment, locked) + "; " + auth + ";", saved);
    }
}

void TformSSHInit::btnResetLoginTrysClick()
{
    if (LuaBusy()) return;
    if (FEditIndex < 0 || static_cast<size_t>(FEditIndex) >= FUserList.size()) return;
    // The index is copied into the handler because FEditIndex changes as soon as another user is
    // opened.
    const size_t n = static_cast<size_t>(FEditIndex);
    SendLua(LuaUserResetFails(FUserList[n].UserName), [this, n](const std::string&) {
        edtLoginTrys->setText(QStringLiteral("0"));
        GetDetail(n, false);
        btnResetLoginTrys->setEnabled(false);
    });
}

// The key pair is made first and only then is its public part sent. The button is off meanwhile,
// and each way out switches it on again.
void TformSSHInit::btnResetM2MCertClick()
{
    if (LuaBusy()) return;
    btnResetM2MCert->setEnabled(false);
    std::string auth, err;
    const TFileSetUse keysUse;  // (another making of the pair is waited for once)
    TM2MKeyFiles files;
    if (!FComUnit || !M2MKeyFiles(FComUnit->IniFolder, FComUnit->Host(), FComUnit->Port(), files) ||
        !MakeM2MKeyPair(files, auth, err, [this](const std::string& s) { LogCallBack(this, s); })) {
        Message("Die Erstellung der neuen Schlüssel war nicht erfolgreich!", mtError);
        btnResetM2MCert->setEnabled(true);
        return;
    }
    // Detached only now, so the messages from making the pair still reach the log while the
    // command that carries the key does not.
    DetachLog();
    SendLua(LuaRenewKey(auth), [this](const std::string& answer) {
        RestoreLog();
        if (ContainsNoCase(answer, "No Error"))
            Message("Der Schlüssel wurde erfolgreich erneuert", mtInformation);
        else
            Message("Beim Übertragen des öffentlichen Schlüssels an das Gerät war nicht erfolgreich!", mtError);
        btnResetM2MCert->setEnabled(true);
    });
}

void TformSSHInit::DeleteUser(int row)
{
    if (LuaBusy()) return;
    if (row < 0 || static_cast<size_t>(row) >= FUserList.size()) return;
    // A copy, not a reference: the question below stays open for any length of time, and the list
    // may be reloaded meanwhile.
    const TUserSettings u = FUserList[static_cast<size_t>(row)];
    // The count comes from the last complete run of GetUserDetails. With one administrator left
    // the deletion ends here, before any question is asked.
    if (QString::fromStdString(u.Roles).compare(QLatin1String(CRoleAdmin), Qt::CaseInsensitive) == 0 &&
        FAdminCount <= 1) {
        Message("Achtung: Es muss mindestens ein Administrator existieren", mtWarning);
        return;
    }
    std::weak_ptr<bool> alive = FAliveInit;
    DisplayConnMessage(fmt::sprintf("Nutzer %s wirklich löschen?", u.UserName), mtConfirmation,
                       [this, alive, u](TSender, TModalResult r) {
                           // Checks that the form still exists before anything else is used; any
                           // answer but yes deletes nothing.
                           if (auto a = alive.lock(); !a || !*a || r != mrYes) return;
                           std::string text = LuaUserDel(u.UserName);
                           // The machine key goes with its user from the firmware that can remove it.
                           if (ContainsNoCase(u.Roles, CRoleM2M) && FComUnit && RemovesAuthKey(FComUnit->Rev()))
                               text += "; " + LuaRmAuthKey(u.UserName);
                           SendLua(text, [this](const std::string&) { GetUserData(); });
                       },
                       mbYes | mbNo, mbNo);
}

QWidget* TformSSHInit::BuildRadiusPage(int n)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tiRadius%1").arg(n + 1));
    tiRadius[static_cast<size_t>(n)] = page;
    auto* f = new QFormLayout(page);
    const std::string d = std::to_string(n + 1);
    // Makes one edit of this server page. The default text is set before textChanged is connected,
    // so it does not count as an input by the user.
    auto edit = [&](const std::string& name, const char* prompt, const char* def, bool masked) {
        QLineEdit* e = NewEdit(page, ("edtRadius" + d + name).c_str(), QString::fromLatin1(prompt), masked);
        e->setText(QString::fromLatin1(def));
        e->setProperty("tag", n);
        FRadiusIdx[e] = n;
        connect(e, &QLineEdit::textChanged, this, [this, e, n] { RadiusEditChanged(e, n); });
        return e;
    };
    const size_t i = static_cast<size_t>(n);
    // Names and captions count from 1, the arrays from 0: edtRadius1IP is edtRadiusIP[0].
    edtRadiusIP[i] = edit("IP", "Radius Server IP", "0.0.0.0", false);
    edtRadiusPort[i] = edit("Port", "Radius Server Port", "1812", false);
    edtRadiusSecret[i] = edit("Secret", "Radius Server Secret", "", true);
    // RadiusEditChanged looks the edit up here to learn which parameter it stands for; an edit
    // missing from this map would never reach the XML.
    FRadiusItem[edtRadiusIP[i]] = "ip";
    FRadiusItem[edtRadiusPort[i]] = "port";
    FRadiusItem[edtRadiusSecret[i]] = "secret";
    f->addRow(QStringLiteral("IP-Adresse:"), edtRadiusIP[i]);
    f->addRow(QStringLiteral("Port:"), edtRadiusPort[i]);
    f->addRow(QStringLiteral("Server Secret:"), edtRadiusSecret[i]);
    btnRadiusTest[i] = new QPushButton(QStringLiteral("Testen"), page);
    btnRadiusTest[i]->setObjectName(QStringLiteral("btnRadiusTest%1").arg(n + 1));
    connect(btnRadiusTest[i], &QPushButton::clicked, this, [this, n] { btnRadiusTestClick(n); });
    f->addRow(QString(), btnRadiusTest[i]);
    return page;
}

// Switching off also clears the check mark, not just the view. M2MTest and QueueM2M go by that
// mark, so without direct mode no machine user is tested for or queued.
void TformSSHInit::SetDirectMode(bool on)
{
    FDirectMode = on;
    chkbxCreatem2m->setVisible(on);
    chkbxCreatem2m->setChecked(on);
    for (QWidget* w : {edtM2MUser, edtM2MPass, edtm2mPassConf}) w->setVisible(on);
    btnResetM2MCert->setVisible(on);
}

bool TformSSHInit::Marked(const QLineEdit* e) { return e && e->property("mvMarked").toBool(); }

// The property is what Marked reads; the glow is only its display. The edit owns the effect, and
// setting another one or null deletes the old, so repeated calls do not pile up.
void TformSSHInit::Mark(QLineEdit* e, bool on)
{
    e->setProperty("mvMarked", on);
    if (on) {
        auto* glow = new QGraphicsDropShadowEffect(e);
        glow->setColor(QColor(0xFF, 0xA5, 0x00));
        glow->setOffset(0, 0);
        glow->setBlurRadius(12);
        e->setGraphicsEffect(glow);
    } else {
        e->setGraphicsEffect(nullptr);
    }
}

// Returning true keeps the key from the edit, so the quotation mark never appears in the text.
// Other keys take the normal path.
bool TformSSHInit::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(obj)) {
        auto* k = static_cast<QKeyEvent*>(ev);
        if (k->text() == QStringLiteral("\"")) {
            Message(SQuoteRefused, mtInformation);
            return true;
        }
    }
    return TFormBasic::eventFilter(obj, ev);
}

void TformSSHInit::Message(const std::string& text, TMsgDlgType type, TThreadedMessageCallBack cb)
{
    if (FComUnit)
        DisplayConnMessage(text, type, std::move(cb), mbOK, mbOK);
    else
        DisplayMessage(text, type, std::move(cb), mbOK, mbOK);
}

// ---------------------------------------------------------------------------------------------
// Connection and parameter set

void TformSSHInit::FillRadiusSelector()
{
    // Clearing and refilling would otherwise fire cbRadiusChange, which rearranges the pages and
    // writes the mode into the loaded XML.
    const QSignalBlocker block(cbRadius);
    const int index = cbRadius->currentIndex();
    cbRadius->clear();
    for (uint32_t id : CRadiusModeNameIds) {
        TMessRec r;
        std::string text;
        if (MessClass() && MessClass()->GetMessRec(id, r)) text = r.Design;
        // A name that cannot be found is shown as its id in hex, so the entry keeps its place: the
        // position in the list is the mode number. Id 26 would read 0x0000001A.
        if (text.empty()) text = fmt::format("0x{:08X}", id);
        cbRadius->addItem(ToQ(text));
    }
    // The first fill finds index -1 and selects entry 0; a later one keeps the user's choice.
    cbRadius->setCurrentIndex(std::max(index, 0));
}

void TformSSHInit::ConnEst(TSender Sender, bool Connected)
{
    TFormBasic::ConnEst(Sender, Connected);
    if (!Connected || !FComUnit) return;
    StartWork(SProgressRequest);
    if (FComUnit->Ver() >= 4) FComUnit->SetUseTGZ(true);
    FillRadiusSelector();
    // User administration first checks the right to list users. The first handler goes on to
    // request the parameter set, the second closes the form; both test that the form still exists.
    if (TCInit->currentWidget() == tiEditUser) {
        std::weak_ptr<bool> alive = FAliveInit;
        FComUnit->CheckSSHRight(
            "lua.user.print",
            [this, alive] {
                if (auto a = alive.lock(); a && *a) SendCommandToCom("CCC_SETUP_LS", 3, 0, 0);
            },
            [this, alive] {
                if (auto a = alive.lock(); a && *a && Close) Close(this);
            },
            true);
        return;
    }
    TCInit->setCurrentWidget(tiInitDev);
    SendCommandToCom("CCC_SETUP_LS", 3, 0, 0);
    // Where the selector is not offered, RadiusIndex reports 0 whatever the box holds, so NextStep
    // goes straight to the local accounts.
    FRadiusShown = RadiusSelectorShown(FComUnit->Rev());
    if (FRadiusShown) {
        cbRadius->show();
    } else {
        cbRadius->hide();
        tcRadius->setCurrentWidget(tiAllUser);
        ShowRadiusTabs(false);
    }
}

void TformSSHInit::ParaToTable(const std::string& FileName)
{
    TFormBasic::ParaToTable(FileName);
    // Remembered so that RemoveParameterFiles also deletes this file if its name is not among
    // those it builds itself.
    Fxffn = FileName;
    Fxf = std::make_unique<pugi::xml_document>();
    const bool loaded = static_cast<bool>(Fxf->load_file(std::filesystem::u8path(FileName).c_str()));
    // The set holds the RADIUS shared keys: no copy stays on the disk.
    RemoveParameterFiles();
    if (!loaded) {
        EndWork();
        Message("Die Parameter des Gerätes konnten nicht gelesen werden.", mtError);
        return;
    }
    FPassRec = ReadPasswordRec(*Fxf);
    // RADIUS mode, without the change handler: the layout changes only when the user selects.
    {
        const QSignalBlocker block(cbRadius);
        uint32_t mode = 0;
        const std::string t = ParaValueText(*Fxf, CRadiusModeId);
        // An unreadable value leaves mode at 0. A value beyond the list is cut to the last entry:
        // with four entries, 9 becomes 3.
        std::from_chars(t.data(), t.data() + t.size(), mode);
        cbRadius->setCurrentIndex(static_cast<int>(std::min<uint32_t>(mode, std::max(cbRadius->count() - 1, 0))));
    }
    // While this is set RadiusEditChanged returns at once, so filling the edits neither writes to
    // the XML nor marks a server in the user's name.
    FBinding = true;
    for (int n = 0; n < 4; ++n) {
        const size_t i = static_cast<size_t>(n);
        FRadiusChangedArray[i] = false;
        FRadiusBound[i] = false;
        for (auto [edit, item] : {std::pair{edtRadiusIP[i], CRadiusIPId}, std::pair{edtRadiusPort[i], CRadiusPortId},
                                  std::pair{edtRadiusSecret[i], CRadiusSecretId}}) {
            pugi::xml_node value = ParaValueNodeIn(*Fxf, CRadiusGroupIds[i], item);
            if (!value) continue;
            FRadiusBound[i] = true;
            const std::string text = value.text().as_string();
            // A value that differs from what the edit shows marks the server as needing a test. On
            // the first load that means differing from the defaults: a device with port 1645
            // against the preset 1812 is marked.
            if (text != Text(edit)) FRadiusChangedArray[i] = true;
            edit->setText(ToQ(text));
        }
    }
    FBinding = false;
    const QString policy = ToQ(fmt::sprintf("Min. Passwortlänge: %u\nMin. kleine Buchstaben: %u\nMin. große Buchstaben: %u\n"
                                        "Min. Zahlen: %u\nMin. sonstige Zeichen: %u",
                                        FPassRec.passLength, FPassRec.smallChars, FPassRec.largeChars,
                                        FPassRec.numbers, FPassRec.specialChars));
    txtPolicy->setText(policy);
    txtPolicyEdit->setText(policy);
    EndWork();
    // The user list is requested only now because the grid compares failed logins with the limit
    // read from this set.
    if (TCInit->currentWidget() == tiEditUser) {
        GetUserData();
        return;
    }
    edtAdminName->setFocus();
    if (ConDoneCB) ConDoneCB();
}

// Deletes every name the set may have had: three kinds with three endings each, starting with the
// serial number, so 4711 gives 4711_Setup_LS.xml and eight more. Then come setup.xml in the folder
// of that number, the file read last and the file written.
void TformSSHInit::RemoveParameterFiles()
{
    if (!FComUnit) return;
    const std::string base = InDir(FComUnit->TmpDir, std::to_string(FComUnit->SN()));
    for (const char* kind : {"_Setup_LS", "_Setup_RD_ALL", "_SetupRDOne"})
        for (const char* ext : {".xml", ".gz", ".tgz"}) RemoveFile(base + kind + ext);
    RemoveFile(InDir(base, "setup.xml"));
    if (!Fxffn.empty()) RemoveFile(Fxffn);
    if (!FWriteFile.empty()) {
        const std::filesystem::path w = std::filesystem::u8path(FWriteFile);
        for (const char* ext : {".gz", ".tgz"}) RemoveFile(PathUtf8(std::filesystem::path(w).replace_extension(ext)));
        RemoveFile(FWriteFile);
        // An empty name also means that no write is under way. Complete and ClearWork go by it, so
        // it must be cleared here.
        FWriteFile.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// RADIUS servers

void TformSSHInit::ShowRadiusTabs(bool on) { tcRadius->tabBar()->setVisible(on); }

void TformSSHInit::SetTabColor(int n, uint32_t argb)
{
    tcRadius->tabBar()->setTabTextColor(tcRadius->indexOf(tiRadius[static_cast<size_t>(n)]), QColor::fromRgba(argb));
}

void TformSSHInit::SetGlow(int n, bool on)
{
    QPushButton* b = btnRadiusTest[static_cast<size_t>(n)];
    b->setProperty("mvGlow", on);
    if (on) {
        auto* glow = new QGraphicsDropShadowEffect(b);
        glow->setColor(QColor(0xFF, 0xA5, 0x00));
        glow->setOffset(0, 0);
        glow->setBlurRadius(14);
        b->setGraphicsEffect(glow);
    } else {
        b->setGraphicsEffect(nullptr);
    }
}

// Mode 0 shows local accounts only and mode 1 only the RADIUS pages. Modes 2 and 3 start with the
// RADIUS pages, and NextStep brings the accounts later: the administrator alone in mode 2, all
// three rows in mode 3.
void TformSSHInit::cbRadiusChange()
{
    const int index = cbRadius->currentIndex();
    tcRadius->setUpdatesEnabled(false);
    const int allUser = tcRadius->indexOf(tiAllUser);
    // Hiding is more than looks: InputTest and AcceptInput leave out a row whose name edit is
    // hidden, so no such account is created.
    auto rows = [this](bool on) {
        for (QWidget* w : {edtOperName, edtOperPass, edtOperPassConf, edtUserName, edtUserPass, edtUserPassConf})
            w->setVisible(on);
    };
    switch (index) {
    case 0:
        pnlPolicy->show();
        ShowRadiusTabs(false);
        tcRadius->setTabVisible(allUser, true);
        rows(true);
        tcRadius->setCurrentWidget(tiAllUser);
        break;
    case 1:
        pnlPolicy->hide();
        ShowRadiusTabs(true);
        tcRadius->setTabVisible(allUser, false);
        tcRadius->setCurrentWidget(tiRadius[0]);
        break;
    case 2:
    case 3:
        pnlPolicy->show();
        ShowRadiusTabs(true);
        tcRadius->setTabVisible(allUser, false);
        rows(index == 3);
        tcRadius->setCurrentWidget(tiRadius[0]);
        break;
    default: break;
    }
    tcRadius->setUpdatesEnabled(true);
    // Without a loaded set only the layout changes. Otherwise the index goes into the document,
    // which WriteParameterSet later saves as it is.
    if (Fxf)
        if (pugi::xml_node v = ParaValueNode(*Fxf, CRadiusModeId); v && v.first_child().type() == pugi::node_pcdata)
            SetNodeText(v, std::to_string(index));
}

// Every change of the text goes straight into the XML, so nothing has to be collected before the
// write. A parameter the device does not have has no node, and the input is then ignored.
void TformSSHInit::RadiusEditChanged(QLineEdit* edit, int n)
{
    if (FBinding || !Fxf) return;
    const auto item = FRadiusItem.find(edit);
    if (item == FRadiusItem.end()) return;
    const size_t i = static_cast<size_t>(n);
    const uint32_t id = item->second == "ip" ? CRadiusIPId : item->second == "port" ? CRadiusPortId : CRadiusSecretId;
    pugi::xml_node value = ParaValueNodeIn(*Fxf, CRadiusGroupIds[i], id);
    if (!value) return;
    const std::string old = value.text().as_string();
    const std::string now = Text(edit);
    SetNodeText(value, now);
    if (old == now) {
        FRadiusChangedArray[i] = false;
        return;
    }
    JudgeServer(n);
}

// Red with a glow means that the server has to be tested again; btnRadTstClick turns it green. A
// server whose address counts as unset goes back to black and needs no test, whatever its port and
// secret say.
void TformSSHInit::JudgeServer(int n)
{
    const size_t i = static_cast<size_t>(n);
    if (RadiusIPUnset(Text(edtRadiusIP[i]))) {
        SetTabColor(n, 0xFF000000);
        SetGlow(n, false);
        FRadiusChangedArray[i] = false;
    } else {
        SetTabColor(n, 0xFFFF0000);
        SetGlow(n, true);
        FRadiusChangedArray[i] = true;
    }
}

// Takes a copy of the inputs, so the test and its answer refer to these values and this page.
// SenderIdx tells the answer which server to clear.
void TformSSHInit::btnRadiusTestClick(int n)
{
    const size_t i = static_cast<size_t>(n);
    FRadiusTestRecdrec = TRadiusTestRec{};
    FRadiusTestRecdrec.RadiusIP = Text(edtRadiusIP[i]);
    FRadiusTestRecdrec.RadiusPort = Text(edtRadiusPort[i]);
    FRadiusTestRecdrec.RadiusSecret = Text(edtRadiusSecret[i]);
    FRadiusTestRecdrec.Sender = tiRadius[i];
    FRadiusTestRecdrec.SenderIdx = n;
    txtRadiusTest->setText(ToQ(fmt::sprintf("IP: %s %s Port: %s", FRadiusTestRecdrec.RadiusIP, "\n",
                                            FRadiusTestRecdrec.RadiusPort)));
    tcRadius->setTabVisible(tcRadius->indexOf(tiTestRadius), true);
    // Without the tab bar the user leaves the test page only by a successful test or by the abort
    // button, and both bring the bar back.
    ShowRadiusTabs(false);
    btnRadTst->setEnabled(true);
    tcRadius->setCurrentWidget(tiTestRadius);
}

// The port is judged before the log is detached, so this early return has nothing to restore.
void TformSSHInit::btnRadTstClick()
{
    uint16_t port = 0;
    if (!PortOf(FRadiusTestRecdrec.RadiusPort, port)) {
        Message(fmt::sprintf("Der Test war nicht erfolgreich! Folgender Fehler trat auf: %s",
                             "Port " + FRadiusTestRecdrec.RadiusPort),
                mtError);
        return;
    }
    DetachLog();
    btnRadTst->setEnabled(false);
    SendLua(LuaRadiusTest(FRadiusTestRecdrec.RadiusIP, port, FRadiusTestRecdrec.RadiusSecret, Text(edtRadiusUser),
                          Text(edtRadiusPass)),
            [this](const std::string& answer) {
                RestoreLog();
                if (ContainsNoCase(answer, "RADIUS:true")) {
                    const int n = FRadiusTestRecdrec.SenderIdx;
                    SetTabColor(n, 0xFF008000);
                    FRadiusChangedArray[static_cast<size_t>(n)] = false;
                    SetGlow(n, false);
                    // The server page is selected before the test tab is hidden; otherwise Qt
                    // would pick some other tab when the current one disappears.
                    tcRadius->setCurrentWidget(FRadiusTestRecdrec.Sender);
                    tcRadius->setTabVisible(tcRadius->indexOf(tiTestRadius), false);
                    ShowRadiusTabs(true);
                    Message("Der Test war erfolgreich!", mtInformation);
                } else {
                    btnRadTst->setEnabled(true);
                    Message(fmt::sprintf("Der Test war nicht erfolgreich! Folgender Fehler trat auf: %s", answer),
                            mtError);
                }
            });
}

// Dropping the handler keeps a late answer from changing tabs and colours after the user has left
// the test.
void TformSSHInit::btnRadiusTestabortClick()
{
    if (FComUnit) FComUnit->TmpLUACallBack = nullptr;
    RestoreLog();
    if (FRadiusTestRecdrec.Sender) tcRadius->setCurrentWidget(FRadiusTestRecdrec.Sender);
    tcRadius->setTabVisible(tcRadius->indexOf(tiTestRadius), false);
    ShowRadiusTabs(true);
}

bool TformSSHInit::RadiusRuleHolds()
{
    int last = -1;
    switch (CheckRadiusRule(Text(edtRadiusIP[0]), FRadiusChangedArray, last)) {
    case rrOk: return true;
    case rrServer1Unset: Message("Radius Server 1 muss parametriert werden", mtInformation); return false;
    case rrUntested:
        // The loop does not stop at the first hit, so the last untested server ends up in front:
        // with servers 1 and 3 open, page 3 is shown.
        for (int n = 0; n < 4; ++n)
            if (FRadiusChangedArray[static_cast<size_t>(n)]) {
                tcRadius->setCurrentWidget(tiRadius[static_cast<size_t>(n)]);
                btnRadiusTest[static_cast<size_t>(n)]->setFocus();
            }
        Message("Alle parametrierten Radius Server müssen getestet sein!", mtInformation);
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Commissioning

int TformSSHInit::RadiusIndex() const { return FRadiusShown ? std::max(cbRadius->currentIndex(), 0) : 0; }

// What a press does depends on the mode. Mode 0 accepts the accounts at once. Mode 1 has no local
// accounts and queues at most the machine user. In modes 2 and 3 the first press opens the account
// page and the second, made from there, accepts it. The RADIUS rule is tested on every press
// outside mode 0.
void TformSSHInit::NextStep()
{
    const int index = RadiusIndex();
    auto accept = [this] {
        if (SetNextEnabled) SetNextEnabled(false, false);
        AcceptInput();
    };
    if (index <= 0) {
        accept();
        return;
    }
    if (!RadiusRuleHolds()) return;
    if (tcRadius->currentWidget() == tiAllUser) {
        accept();
        return;
    }
    if (index == 1) {
        FCreatUserLUA.clear();
        FCreatedNames.clear();
        DetachLog();
        std::string auth;
        if (!M2MTest(auth)) {
            RestoreLog();
            if (SetExitCode) SetExitCode(0);
            return;
        }
        // Only after M2MTest has passed, so a wrong password leaves the button usable for another
        // try.
        if (SetNextEnabled) SetNextEnabled(false, false);
        QueueM2M(auth);
        StartWork(SProgressRequest);
        SendQueue();
        return;
    }
    ShowRadiusTabs(false);
    cbRadius->hide();
    tcRadius->setTabVisible(tcRadius->indexOf(tiAllUser), true);
    tcRadius->setCurrentWidget(tiAllUser);
}

// Each field is tested only if the one before it is good, and just one error is shown. A good name
// with a password that is too short gives true, false, false: the password edit is marked and the
// password rule is shown.
bool TformSSHInit::TestRow(QLineEdit* name, QLineEdit* pass, QLineEdit* conf)
{
    const QLineEdit* order[] = {name, pass, conf};
    bool ok[3] = {CheckUserName(Text(name)), false, false};
    if (ok[0]) ok[1] = CheckPassword(Text(pass), FPassRec);
    if (ok[0] && ok[1]) ok[2] = pass->text() == conf->text();
    const char* why[3] = {SNameRule, SPassRule, SConfirmRule};
    // fields after the failed one are not tested: their marks go too
    for (const QLineEdit* e : order) Mark(const_cast<QLineEdit*>(e), false);
    for (int i = 0; i < 3; ++i) {
        if (!ok[i]) {
            Mark(const_cast<QLineEdit*>(order[i]), true);
            Message(why[i], mtError);
            return false;
        }
    }
    return true;
}

// Fills authText with the command text for the new key. With the box unchecked it succeeds with an
// empty text, and QueueM2M looks at the same box, so the empty text is not queued. The key pair is
// made only once the password has passed.
bool TformSSHInit::M2MTest(std::string& authText)
{
    authText.clear();
    if (!chkbxCreatem2m->isChecked()) return true;
    LogCallBack(this, fmt::sprintf("BeforCreateKeys: %s", Text(edtM2MUser)));
    for (QLineEdit* e : {edtM2MPass, edtm2mPassConf}) Mark(e, false);
    if (!CheckPassword(Text(edtM2MPass), FPassRec)) {
        Mark(edtM2MPass, true);
        Message(SPassRule, mtError);
        return false;
    }
    if (edtM2MPass->text() != edtm2mPassConf->text()) {
        Mark(edtm2mPassConf, true);
        Message(SConfirmRule, mtError);
        return false;
    }
    const TFileSetUse keysUse;  // (another making of the pair is waited for once)
    TM2MKeyFiles files;
    std::string err;
    if (!FComUnit || !M2MKeyFiles(FComUnit->IniFolder, FComUnit->Host(), FComUnit->Port(), files) ||
        !MakeM2MKeyPair(files, authText, err, [this](const std::string& s) { LogCallBack(this, s); })) {
        Message("M2M Benutzer konnte nicht erstellt werden: " + err, mtError);
        return false;
    }
    LogCallBack(this, "CheckEnd: " + files.PrivateFile());
    return true;
}

// After the first bad row the others are not tested but lose their old marks, so only the current
// error stays lit. Hidden rows count as good.
bool TformSSHInit::InputTest(std::string& m2mAuthText)
{
    bool ok = true;
    const struct {
        QLineEdit *name, *pass, *conf;
        const char* log;
    } rows[] = {{edtAdminName, edtAdminPass, edtAdminPassConf, "AfterAdminCheck: %s"},
                {edtOperName, edtOperPass, edtOperPassConf, "AfterOperCheck: %s"},
                {edtUserName, edtUserPass, edtUserPassConf, "AfterUserCheck: %s"}};
    for (const auto& r : rows) {
        if (ok && !r.name->isHidden()) ok = TestRow(r.name, r.pass, r.conf);
        else if (!ok)
            for (QLineEdit* e : {r.name, r.pass, r.conf}) Mark(e, false);
        LogCallBack(this, fmt::sprintf(r.log, ok ? "True" : "False"));
    }
    // The machine user comes last because its test also makes a key pair, which would be pointless
    // after a rejected account row.
    return ok && M2MTest(m2mAuthText);
}

void TformSSHInit::QueueM2M(const std::string& authText)
{
    if (!chkbxCreatem2m->isChecked()) return;
    // The account precedes its key. The second entry has an empty name, so SendQueue does not list
    // it among the accounts to be undone.
    FCreatUserLUA.emplace_back(LuaUserAddInit(Text(edtM2MUser), CRoleM2M, Text(edtM2MPass)), Text(edtM2MUser));
    FCreatUserLUA.emplace_back(authText, std::string());
}

void TformSSHInit::AcceptInput()
{
    // Names left from an earlier run must go, or a failure now would delete accounts that this run
    // did not create.
    FCreatUserLUA.clear();
    FCreatedNames.clear();
    LogCallBack(this, "Before Input Check");
    DetachLog();
    std::string auth;
    if (!InputTest(auth)) {
        RestoreLog();
        // Frees the controls for another try; nothing has been sent to the device yet.
        btnAccept->setEnabled(true);
        if (SetNextEnabled) SetNextEnabled(true, false);
        if (SetExitCode) SetExitCode(0);
        return;
    }
    const struct {
        QLineEdit *name, *pass;
        const char* role;
    } rows[] = {{edtAdminName, edtAdminPass, CRoleAdmin},
                {edtOperName, edtOperPass, CRoleOperator},
                {edtUserName, edtUserPass, CRoleUser}};
    for (const auto& r : rows) {
        // Looks at the edit's own hidden flag, which cbRadiusChange sets. It does not depend on
        // whether the page around it is on display.
        if (!!r.name->isHidden()) continue;
        FCreatUserLUA.emplace_back(LuaUserAddInit(Text(r.name), r.role, Text(r.pass)), Text(r.name));
    }
    QueueM2M(auth);
    StartWork(SProgressRequest);
    SendQueue();
}

// Sends the first entry and calls itself from the answer until the queue is empty. Administrator,
// operator, user and machine user with key make five commands in that order. The first refusal
// drops the rest and ends the run as failed.
void TformSSHInit::SendQueue()
{
    // From here on a broken link counts as a failed run, and ClearWork undoes it.
    FRun = TSSHInitRun::Commands;
    if (FCreatUserLUA.empty()) {
        Complete(true);
        return;
    }
    // The pair is copied out before pop_front destroys the entry.
    auto [cmd, name] = FCreatUserLUA.front();
    FCreatUserLUA.pop_front();
    SendLua(cmd, [this, name = name](const std::string& answer) {
        if (AnswerFailed(answer)) {
            FCreatUserLUA.clear();
            Complete(false);
            return;
        }
        // Only accounts whose creation was answered without failure are this run's to undo.
        if (!name.empty()) FCreatedNames.push_back(name);
        SendQueue();
    });
}

// Decides what follows the queue: undo after a failure, the parameter set when a RADIUS mode is
// chosen, otherwise directly the end of the setup.
void TformSSHInit::Complete(bool success)
{
    if (!success)
        Undo(false);
    else if (RadiusIndex() > 0)
        WriteParameterSet();
    else
        EndCommissioning();
    if (!FWriteFile.empty()) return;  // the write's answer restores the sink
    RestoreLog();
    EndWork();
}

// Every failure before the send goes to Undo with FWriteFile still empty, which lets Complete
// restore the log and end the work itself.
void TformSSHInit::WriteParameterSet()
{
    if (!Fxf || !FComUnit) {
        Undo(true);
        return;
    }
    // Recreated for the write only, readable by this user alone, removed after the answer.
    const std::string fn = InDir(FComUnit->TmpDir, std::to_string(FComUnit->SN()) + "_SSHInit.xml");
    std::ostringstream out;
    Fxf->save(out);
    std::string err;
    if (!ReplaceFileBytes(fn, out.str(), 0600, &err)) {
        LogCallBack(this, "Parameter file not written: " + err);
        Undo(true);
        return;
    }
    // Set only once the file exists; from now on SendParaDone, or ClearWork if the link breaks,
    // has to finish the run. The handler is in place before the command goes out.
    FWriteFile = fn;
    FComUnit->SendParaDone = [this](TSender, bool ok) { SendParaDone(ok); };
    SendCommandToComFile("CCC_SETUP_WR", 3, 1, 3, fn);
}

void TformSSHInit::SendParaDone(bool success)
{
    if (FComUnit) FComUnit->SendParaDone = nullptr;
    // The file goes before the next step whether or not the device accepted it, and FWriteFile is
    // empty again from here on.
    RemoveParameterFiles();
    if (success)
        EndCommissioning();
    else
        Undo(true);
    RestoreLog();
    EndWork();
}

void TformSSHInit::EndCommissioning()
{
    // The account this session is logged in with is the one to be removed, so its name is taken
    // from the unit.
    const std::string first = FComUnit ? FComUnit->SSHUser() : std::string();
    // Set before sending: from now on a lost link means success and no longer failure.
    FRun = TSSHInitRun::Resetting;
    ExpectReset(true);
    // Success once the first login is gone and the device resets: by its answer, or by the end
    // of its link when it resets before answering (ClearWork).
    SendLua(LuaEndCommissioning(first), [this](const std::string& answer) {
        if (AnswerFailed(answer)) {
            Undo(false);
            return;
        }
        Commissioned();
    });
}

void TformSSHInit::Commissioned()
{
    // Done keeps the loss of the link that follows the reset from reporting success a second time
    // or starting an undo.
    FRun = TSSHInitRun::Done;
    TThreadedMessageCallBack cb = nullptr;
    // The callback is tested again when the message is answered, because it may have been cleared
    // while the message was open.
    if (DirectCloseCB) cb = [this](TSender, TModalResult r) { if (DirectCloseCB) DirectCloseCB(r); };
    if (SetExitCode) SetExitCode(1);
    Message("Benutzer erfolgreich erstellt.", mtInformation, cb);
    if (FComUnit && FComUnit->RequestClose) FComUnit->RequestClose(this);
}

// While a reset is expected, the unit's message function is replaced by one that drops the text
// about the lost link and passes everything else on. The original waits in FLossMessage, which
// also shows whether the swap is in place, so a repeated call in the same direction changes
// nothing.
void TformSSHInit::ExpectReset(bool on)
{
    if (!FComUnit) return;
    if (on && !FLossMessage) {
        FLossMessage = std::move(FComUnit->DisplayConnMessage);
        // The replacement keeps its own copy of the original, since FLossMessage is moved back to
        // the unit when the swap ends.
        FComUnit->DisplayConnMessage = [shown = FLossMessage](const std::string& text, TMsgDlgType type,
                                                              TThreadedMessageCallBack cb, TMsgDlgButtons buttons,
                                                              TMsgDlgBtn def) {
            if (text != SLinkLost && shown) shown(text, type, std::move(cb), buttons, def);
        };
    } else if (!on && FLossMessage) {
        FComUnit->DisplayConnMessage = std::move(FLossMessage);
        FLossMessage = nullptr;
    }
}

// What the end of the link means depends on FRun. While resetting it is the expected success,
// while commands are running it is a failure, and in any other state nothing more is done.
void TformSSHInit::ClearWork()
{
    TFormBasic::ClearWork();
    if (FRun == TSSHInitRun::Resetting) {
        if (FComUnit) FComUnit->TmpLUACallBack = nullptr;
        Commissioned();
    } else if (FRun == TSSHInitRun::Commands) {
        // The answer under way cannot come: a failed run, whose accounts the undo deletes over a
        // new link.
        FCreatUserLUA.clear();
        // Read before RemoveParameterFiles clears the name; it later selects the error text in
        // Undo.
        const bool paraWrite = !FWriteFile.empty();
        if (FComUnit) {
            FComUnit->TmpLUACallBack = nullptr;
            FComUnit->SendParaDone = nullptr;
        }
        if (paraWrite) RemoveParameterFiles();
        RestoreLog();
        Undo(paraWrite);
    }
}

// Deletes the accounts this run created, reports the failure and frees the controls.
// afterParaWrite changes only the message: device configuration or user creation.
void TformSSHInit::Undo(bool afterParaWrite)
{
    // Idle comes first, so a link that breaks during the undo does not lead ClearWork into another
    // one.
    FRun = TSSHInitRun::Idle;
    ExpectReset(false);
    std::vector<std::string> names;
    for (const auto& n : FCreatedNames)
        if (!n.empty()) names.push_back(n);
    // Emptied once the names are copied, so that no account is deleted twice.
    FCreatedNames.clear();
    if (!names.empty()) SendLua(LuaUndoUsers(names), [](const std::string&) {});
    Message(afterParaWrite ? "Fehler bei der Geräte konfiguration."
                           : "Fehler beim erstellen der Nutzer, bitte prüfen Sie Ihre Eingaben und versuchen Sie es erneut.",
            mtError);
    btnAccept->setEnabled(true);
    // 0 stands for a failed run here; Commissioned sets 1.
    if (SetExitCode) SetExitCode(0);
}

// Puts the log sink aside so that commands carrying passwords or keys are not logged through it. A
// second call does nothing; otherwise the empty sink would overwrite the saved one and logging
// could not be restored.
void TformSSHInit::DetachLog()
{
    if (Ftmplog) return;
    Ftmplog = std::make_unique<TLogNotify>(std::move(OnLogCallBack));
    OnLogCallBack = nullptr;
}

// Harmless without a preceding DetachLog, so paths that end together may both call it.
void TformSSHInit::RestoreLog()
{
    if (!Ftmplog) return;
    OnLogCallBack = std::move(*Ftmplog);
    Ftmplog.reset();
}

// The unit answers one Lua command at a time, to the one handler set last: a click while a
// command is out waits for nothing and does nothing.
bool TformSSHInit::LuaBusy() const { return FComUnit && FComUnit->TmpLUACallBack; }

// The handler is set before the command leaves and replaces any earlier one, whose answer would
// then be lost; user actions therefore ask LuaBusy first. Without a unit nothing is sent and the
// handler is never called.
void TformSSHInit::SendLua(const std::string& text, std::function<void(const std::string&)> answer)
{
    if (!FComUnit) return;
    // The unit and its callback go with this form.
    FComUnit->TmpLUACallBack = std::move(answer);
    SendCommandToCom("User", 6, 1, 0, text, true);
}

} // namespace mv

#include "moc_FrmSSHInit.cpp"
