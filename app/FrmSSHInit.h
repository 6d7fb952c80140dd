// The SSH commissioning form of a new device: connected with the device's first login, it reads
// the password policy and the RADIUS values of the parameter set, takes the administrator,
// operator and user accounts (and, from the command line, the machine account with its key),
// lets the RADIUS servers be edited and tested from the device, creates the accounts one Lua
// command at a time, writes the RADIUS values back, and ends by deleting the first login and
// soft-resetting the device. A failure deletes again the accounts this run created.
//
// Secrets: while commands with passwords, shared keys or keys are under way the form's log sink
// is detached; the parameter file with the shared keys lives only as a 0600 temporary file.
#pragma once

#include "NovaBasic.h"
#include "SSHInitRules.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace mv {

struct TRadiusTestRec {
    std::string RadiusIP, RadiusPort, RadiusSecret;
    QWidget* Sender = nullptr;
    int SenderIdx = 0;
};

class TformSSHInit : public TFormBasic {
    Q_OBJECT
public:
    explicit TformSSHInit(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TformSSHInit() override;

    // ---- Controls ----
    QTabWidget* TCInit = nullptr;
    QWidget *tiInitDev = nullptr, *tiEditUser = nullptr;
    QComboBox* cbRadius = nullptr;
    QTabWidget* tcRadius = nullptr;
    std::array<QWidget*, 4> tiRadius{};
    QWidget *tiAllUser = nullptr, *tiTestRadius = nullptr;
    std::array<QLineEdit*, 4> edtRadiusIP{}, edtRadiusPort{}, edtRadiusSecret{};
    std::array<QPushButton*, 4> btnRadiusTest{};
    QLabel* txtRadiusTest = nullptr;
    QLineEdit *edtRadiusUser = nullptr, *edtRadiusPass = nullptr;
    QPushButton *btnRadTst = nullptr, *btnRadiusTestabort = nullptr;
    QLineEdit *edtAdminName = nullptr, *edtAdminPass = nullptr, *edtAdminPassConf = nullptr;
    QLineEdit *edtOperName = nullptr, *edtOperPass = nullptr, *edtOperPassConf = nullptr;
    QLineEdit *edtUserName = nullptr, *edtUserPass = nullptr, *edtUserPassConf = nullptr;
    QWidget *rowOper = nullptr, *rowUser = nullptr;
    QCheckBox* chkbxCreatem2m = nullptr;
    QLineEdit *edtM2MUser = nullptr, *edtM2MPass = nullptr, *edtm2mPassConf = nullptr;
    QPushButton* btnAccept = nullptr;
    QWidget* pnlPolicy = nullptr;
    QLabel* txtPolicy = nullptr;
    // User administration: the list of the device's users and the page of one user.
    QTableWidget* grdUser = nullptr;
    QPushButton *btnAddUser = nullptr, *btnAddM2Muser = nullptr, *btnClose = nullptr;
    QWidget* tiEditSpecUser = nullptr;
    QLineEdit *edtUserEdt = nullptr, *edtComment = nullptr, *edtLoginTrys = nullptr, *edtUserPW = nullptr,
              *edtUserPWConfirm = nullptr;
    QComboBox* cbRole = nullptr;
    QCheckBox* cbLocked = nullptr;
    QPushButton *btnResetLoginTrys = nullptr, *btnSaveUserEdit = nullptr, *btnAboprtUser = nullptr,
                *btnResetM2MCert = nullptr;
    QWidget* lytM2MCert = nullptr;
    QLabel* txtPolicyEdit = nullptr;

    // ---- Host interface ----
    void SetDirectMode(bool on);
    bool DirectMode() const { return FDirectMode; }
    std::function<void(uint32_t)> SetExitCode;
    std::function<void()> ConDoneCB;
    std::function<void(bool next, bool back)> SetNextEnabled;
    std::function<void(TModalResult)> DirectCloseCB;
    std::function<void(TformSSHInit*)> Close;
    // Opens the form as the user administration (before it connects).
    void ShowUserAdmin();
    const std::vector<TUserSettings>& UserList() const { return FUserList; }
    // A click on the delete column of a row.
    void DeleteUser(int row);
    // A click on the edit column of a row: the page of that user (tag 0).
    void EditUser(int row);
    void btnAddUserClick();
    void btnAddM2MuserClick();
    void btnSaveUserEditClick();
    void btnResetLoginTrysClick();
    void btnResetM2MCertClick();
    void btnAboprtUserClick();
    // The mode of the user page: 0 edit, 1 add a user, 2 add the machine user.
    int EditTag() const { return FEditTag; }
    // The wizard's Next on its last page.
    void NextStep();
    void AcceptInput();

    void ConnEst(TSender Sender, bool Connected) override;
    void ParaToTable(const std::string& FileName) override;
    // The unit's notice of a lost link: it decides a commissioning whose answer cannot come.
    void ClearWork() override;

    // ---- State (read by the host and tests) ----
    const TPasswordRec& PassRec() const { return FPassRec; }
    const std::array<bool, 4>& RadiusChanged() const { return FRadiusChangedArray; }
    int RadiusIndex() const;
    // An edit's failing mark (its orange shadow).
    static bool Marked(const QLineEdit* e);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void BuildInitPage();
    QWidget* BuildRadiusPage(int n);
    void FillRadiusSelector();
    void cbRadiusChange();
    void RadiusEditChanged(QLineEdit* edit, int n);
    void JudgeServer(int n);
    void btnRadiusTestClick(int n);
    void btnRadTstClick();
    void btnRadiusTestabortClick();
    void ShowRadiusTabs(bool on);
    void SetTabColor(int n, uint32_t argb);
    void SetGlow(int n, bool on);
    bool RadiusRuleHolds();

    // Input test of the rows; false at the first failing field (reported and marked).
    bool InputTest(std::string& m2mAuthText);
    bool TestRow(QLineEdit* name, QLineEdit* pass, QLineEdit* conf);
    bool M2MTest(std::string& authText);
    void QueueM2M(const std::string& authText);
    void SendQueue();
    void Complete(bool success);
    void WriteParameterSet();
    void SendParaDone(bool success);
    void EndCommissioning();
    void Commissioned();
    // While the reset command is out the device's link ends as asked: no loss is reported.
    void ExpectReset(bool on);
    void Undo(bool afterParaWrite);
    void DetachLog();
    void RestoreLog();
    bool LuaBusy() const;
    void SendLua(const std::string& text, std::function<void(const std::string&)> answer);
    void Message(const std::string& text, TMsgDlgType type, TThreadedMessageCallBack cb = nullptr);
    void Mark(QLineEdit* e, bool on);
    void RemoveParameterFiles();
    void BuildUserPage();
    void GetUserData();
    void GetUserDetails(size_t n);
    void FillUserGrid();
    void BuildEditUserPage();
    void GetDetail(size_t n, bool next);
    // The page of a new user (tags 1 and 2).
    void NewUserPage(int tag, bool nameEditable, const std::vector<const char*>& roles, int role);
    void ShowUserPage(int tag, const std::vector<const char*>& roles, int role, bool rolesEnabled);
    // After a save's answer: the list again, the sink back.
    void UserSaved();

    TPasswordRec FPassRec;
    bool FDirectMode = false;
    // Commands still to send, each with the account it creates (empty: none).
    std::deque<std::pair<std::string, std::string>> FCreatUserLUA;
    std::unique_ptr<TLogNotify> Ftmplog;  // the detached sink while set
    std::unique_ptr<pugi::xml_document> Fxf;
    std::string Fxffn;       // the parameter file as received (deleted once read)
    std::string FWriteFile;  // the 0600 file of a parameter write, until its answer
    std::map<QLineEdit*, int> FRadiusIdx;          // server edit -> server 0..3
    std::map<QLineEdit*, std::string> FRadiusItem;  // server edit -> "ip", "port", "secret"
    std::array<bool, 4> FRadiusChangedArray{};
    std::array<bool, 4> FRadiusBound{};
    TRadiusTestRec FRadiusTestRecdrec;
    std::vector<std::string> FCreatedNames;  // accounts this run created (undo)
    // Where the commissioning's commands stand: a link that ends once the reset command is out
    // is the device resetting, one that ends before is a failure.
    enum class TSSHInitRun { Idle, Commands, Resetting, Done };
    TSSHInitRun FRun = TSSHInitRun::Idle;
    TDisplayConnMessage FLossMessage;  // the unit's message sink while ExpectReset holds it
    bool FRadiusShown = false;               // the firmware offers RADIUS
    bool FBinding = false;
    std::vector<TUserSettings> FUserList;
    int FAdminCount = 0;
    int FEditTag = 0;
    int FEditIndex = -1;  // the user whose failed logins the reset button clears
    std::unique_ptr<QPixmap> FBMPDel, FBMPEdt;
    std::shared_ptr<bool> FAliveInit = std::make_shared<bool>(true);
};

} // namespace mv
