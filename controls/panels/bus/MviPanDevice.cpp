/*
 * Reads a device's modules and lets the user rename them. GetReadCmd asks for count, kinds and
 * names; SetValueByHdl splits the answer into FDevList, and the first answer with modules makes
 * BuildGrids create the tabs and grids. A tab's position is the module's index in FDevList. One
 * name edit serves all modules: TabChange stores its text in the module being left and loads that
 * of the one entered. GetWriteCmd sends the names that differ from DevOld, the name last reported.
 * ApplyStyle has to create the children before answers can be used.
 */
#include "MviPanDevice.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvUiMisc.h"
#include "MviGrids.h"
#include "MviTabCtrl.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <limits>

namespace mv {

namespace mv_pandevice_detail {

TMviGridColStyle DevCol(const char* key, TMviCellType typ, int32_t len, float min, float max, const char* items,
                        bool write, const char* caption = nullptr)
{
    TMviGridColStyle c = CMviGridColStyle();
    c.Basic.Typ = typ;
    c.Basic.Len = len;
    c.Basic.Min = min;
    c.Basic.Max = max;
    c.Basic.Itms = items;
    c.Basic.Val = "0";
    c.Basic.Wid = 10;
    c.CMD.CapHin.Cap = caption ? caption : key;
    c.CMD.Ident = key;
    // Formatting fills only the braces and leaves the percent marks for later: DevFac becomes
    // "DevFac## %d *" for reading and "DevFac %d %s=%s" for writing.
    c.CMD.RC = fmt::format("{}## %d *", key);
    if (write) c.CMD.WC = fmt::format("{} %d %s=%s", key);
    return c;
}

// A module name goes into a device command: it may not hold what ends or joins commands.
bool DevNameSendable(const std::string& name)
{
    // Only printable ASCII passes, so an umlaut, which arrives as UTF-8 bytes above 126, is
    // refused. An empty name passes.
    for (const char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 32 || u > 126 || ch == ',' || ch == ';' || ch == '=' || ch == '#') return false;
    }
    return true;
}

} // namespace mv_pandevice_detail

std::vector<TMviGridColStyle> DevAnaParaCols()
{
    using mv_pandevice_detail::DevCol;
    return {DevCol("DevName", ceChar, 8, 0, 1000000, "", true),
            DevCol("DevFac", ceFloat, 10, 0, 1000000, "", true),
            DevCol("DevOff", ceFloat, 10, 0, 1000000, "", true),
            DevCol("DevUnit", ceChar, 4, 0, 0, "", true),
            DevCol("DevFix", ceInte, 2, 0, 10, "", true),
            DevCol("DevSSel", ceLst, 10, 0, 0, "0=+/-;1=+;2=-;", true),
            DevCol("DevReso", ceInte, 10, 0, 10000, "", true),
            DevCol("DevAna", ceRdOnly, 10, 0, 0, "", false, "DevAna [ro]")};
}

std::vector<TMviGridColStyle> DevRelParaCols()
{
    using mv_pandevice_detail::DevCol;
    return {DevCol("DevName", ceChar, 8, 0, 1000000, "", true), DevCol("DevRel", ceRdOnly, 10, 0, 0, "", false, "DevRel [ro]")};
}

TMviPanDevice::TMviPanDevice(QWidget* parent) : TMviBusPanel(parent) {}

TMviPanDevice::~TMviPanDevice()
{
    // The grids are children of the tab control; the module records go with the list.
    FDevList.clear();
}

void TMviPanDevice::SetMviDevInfoValue(const TMviPanDeviStyle& Val, int, int)
{
    FVal = Val;
    // The ident is passed by reference, so a "DEFAULT" put in for an empty one stays in FVal and
    // not in the caller's style.
    ApplyStyle(FVal.Po, FVal.CMD.CapHin.Cap + FVal.Val, FVal.CMD.Ident);
}

std::string TMviPanDevice::GeneHint() const
{
    return StyleHint("TMviPanDevice", FVal.CMD);
}

void TMviPanDevice::CreateItems()
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    FPanInp = new QWidget(this);
    FPanInp->setFixedHeight(44);
    lay->addWidget(FPanInp);
    FPanTab = new QWidget(this);
    FPanTab->setObjectName(QStringLiteral("PanTab"));
    lay->addWidget(FPanTab, 1);

    std::vector<TImgCapHint> items(7, TImgCapHint{-1, "Links", ""});
    items[3].Cap = "-";
    FPopUp = CreatePopUpProper(items, [this](int) {
        if (OnBeep) OnBeep();
        else MyBeepCond(500, 100, true);
    });

    FMskEdit = CreateEditProper(FPanInp, 100, 10, 0);
    FMskEdit->setMaxLength(8);
    // textEdited reports typing but not setText, which is why TabChange has to call ColourName
    // itself.
    connect(FMskEdit, &QLineEdit::textEdited, this, [this] { ColourName(); });
    FMskLab = CreateLabProp(FPanInp, FMskEdit, Qt::AlignLeft, 0, 10, "-");

    auto* tl = new QVBoxLayout(FPanTab);
    tl->setContentsMargins(0, 0, 0, 0);
    FTabCtrl = new TMviTabControl(FPanTab);
    FTabCtrl->setMinimumSize(50, 50);
    // The control reports the new index first, while TabChange takes the old one first.
    FTabCtrl->OnTabIdxChanged = [this](TSender, int32_t newIdx, int32_t oldIdx) { TabChange(oldIdx, newIdx); };
    tl->addWidget(FTabCtrl);
}

void TMviPanDevice::contextMenuEvent(QContextMenuEvent* e)
{
    if (FPopUp) FPopUp->popup(e->globalPos());
}

std::string TMviPanDevice::GetReadCmd()
{
    return DevCmdLine(Handle, 0, CReadCmd);
}

int32_t TMviPanDevice::SelectedModule() const
{
    // Before the children exist this gives -1, which TabChange and ColourName treat as no module.
    return FTabCtrl ? FTabCtrl->TabIndex() : -1;
}

std::string TMviPanDevice::GetWriteCmd(bool)
{
    const int32_t sel = SelectedModule();
    // With the same index twice, TabChange moves the edit's text into the selected module; without
    // this a name just typed would be missed by the comparison below.
    TabChange(sel, sel);
    std::string s;
    for (const auto& [key, m] : FDevList) {
        if (SameTextAZ(m->DevNew, m->DevOld)) continue;
        // A refused name is reported and skipped while the other renames still go out.
        if (!mv_pandevice_detail::DevNameSendable(m->DevNew)) {
            Error("Modulname nicht zulässig: %s", {m->DevNew}, clRed);
            continue;
        }
        s += DevCmdLine(Handle, 1, fmt::format("DevName {}={}", m->DevNum, m->DevNew)) + std::string(CParaCrLf);
    }
    // The read command follows in any case, so that the answer renews DevOld with the names the
    // device holds.
    return s + GetReadCmd();
}

void TMviPanDevice::AddModule(TDevModID kind, int32_t num, const std::string& name)
{
    auto m = std::make_unique<TDevClass>();
    m->DevModID = kind;
    m->DevNum = num;
    m->DevOld = m->DevNew = name;
    // The key comes from the number on the device and not from the list position: number 4 gives
    // "DEV4".
    FDevList.emplace_back("DEV" + std::to_string(num), std::move(m));
}

bool TMviPanDevice::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    // An answer for another handle may belong to a module grid; false tells the caller that no
    // grid here has that handle.
    if (H != Handle) {
        for (const auto& [key, m] : FDevList)
            if (m->Grid && m->Grid->Model().Handle == H) {
                m->Grid->Model().SetValueByHdl(V, H, S);
                m->Grid->Refresh();
                return true;
            }
        return false;
    }
    if (S != 0 || !FTabCtrl) return true;
    const bool hadModules = !FDevList.empty();
    std::string rest = V;
    // Cuts the next line off `rest`. The last line takes all that is left, and lines the answer
    // lacks come out empty.
    const auto cutLine = [&rest] {
        const size_t p = rest.find(CParaCrLf);
        std::string l = rest.substr(0, p);
        rest = p == std::string::npos ? std::string() : rest.substr(p + CParaCrLf.size());
        return l;
    };
    int32_t cnt = 0;
    // An unreadable or negative count becomes 0, so no module is read from the answer.
    if (!TryStrToInt(Trim(cutLine()), cnt) || cnt < 0) cnt = 0;
    FDevCount = cnt;
    std::string kinds = cutLine();
    std::string names = cutLine();
    int32_t k = 0;
    for (int32_t j = 0; j < FDevCount && !kinds.empty(); ++j) {
        // Kinds arrive raised by 10: 12 gives 2, the third TDevModID.
        const int32_t kind = IntFromStr(kinds, 0) - 10;
        // The name is taken before the kind is checked, so that a skipped kind does not shift the
        // names of those after it.
        const std::string name = TxtFromStr(names, "");
        // `j` counts on over skipped kinds while `k` does not: of the kinds 10, 99, 12 the last
        // gets list index 1 but DevNum 2.
        if (kind < 0 || kind > 3) continue;
        const auto id = static_cast<TDevModID>(kind);
        // Known entries are updated in place, which keeps their grid and tab page.
        if (k < ModuleCount()) {
            TDevClass& m = Module(k);
            m.DevModID = id;
            m.DevNum = j;
            m.DevOld = m.DevNew = name;
            if (k < FTabCtrl->TabCount()) FTabCtrl->TabBar()->setTabText(k, QString::fromStdString(name));
        } else {
            AddModule(id, j, name);
        }
        ++k;
    }
    if (!hadModules && !FDevList.empty()) BuildGrids();
    const int32_t sel = SelectedModule();
    // Stores the edit's text in the selected module again, so a name typed but not yet sent
    // outlives a new answer and is coloured against the fresh DevOld.
    TabChange(sel, sel);
    return true;
}

void TMviPanDevice::BuildGrids()
{
    AddModule(devBin, 3, "BIN_3");
    ++FDevCount;
    AddModule(devRel, 5, "RELAY_5");
    ++FDevCount;
    TMviTabCtrlStyle ts;
    ts.TabCount = ModuleCount();
    for (const auto& [key, m] : FDevList) ts.TabTitle += m->DevOld + ";";
    FTabCtrl->SetTabCtrlValues(ts);
    for (int32_t j = 0; j < ModuleCount(); ++j) {
        TDevClass& m = Module(j);
        if (!m.Grid) m.Grid = new TMviGridCols(FTabCtrl);
        TMviGridColsModel& g = m.Grid->Model();
        m.Grid->setProperty("Tag", j);
        g.Develop = FDevelop;
        g.Section = m.DevOld;
        g.Numbered = true;
        g.OnError = OnError;
        g.SetRowCount(9);
        // Both analogue kinds take the long column set; relay and binary modules share the short
        // one.
        const bool ana = m.DevModID == devAA || m.DevModID == devAE;
        g.SetSpaltenFormat(ana ? DevAnaParaCols() : DevRelParaCols(), m.DevNum);
        g.SetCaption("Channel");
        m.Grid->Refresh();
        FTabCtrl->AddPage(m.Grid);
    }
    // SetValueByHdl calls TabChange next, which stores the edit's text as DevNew; with the first
    // tab selected, an edit left empty would count as a rename.
    if (ModuleCount() > 0) FMskEdit->setText(QString::fromStdString(Module(0).DevOld));
    if (!OnReqData) return;
    // The requests go out last, when the listed modules have their grids, so an answer that comes
    // during the call finds its grid by handle.
    for (const auto& [key, m] : FDevList) OnReqData(this, 0, m->Grid->Model().GetReadCmd(), TabSheet);
}

int32_t TMviPanDevice::TabImage(int32_t tab) const
{
    if (tab < 0 || tab >= static_cast<int32_t>(FDevList.size())) return -1;
    return static_cast<int32_t>(FDevList[static_cast<size_t>(tab)].second->DevModID) + 14;
}

void TMviPanDevice::TabChange(int32_t oldTab, int32_t newTab)
{
    // Storing comes before loading, so equal positions keep the text. A position out of range,
    // such as -1, skips its half.
    if (oldTab >= 0 && oldTab < ModuleCount()) Module(oldTab).DevNew = FMskEdit->text().toStdString();
    if (newTab >= 0 && newTab < ModuleCount()) {
        FMskEdit->setText(QString::fromStdString(Module(newTab).DevNew));
        ColourName();
    }
}

void TMviPanDevice::ColourName()
{
    const int32_t sel = SelectedModule();
    if (sel < 0 || sel >= ModuleCount()) return;
    // The comparison is with the reported name, so typing that name again takes the change colour
    // away.
    const bool changed = !SameTextAZ(FMskEdit->text().toStdString(), Module(sel).DevOld);
    QPalette p = FMskEdit->palette();
    p.setColor(QPalette::Text, ToQColor(FGlobal.GetColorChange(changed)));
    FMskEdit->setPalette(p);
}

void TMviPanDevice::ResizePanel()
{
    for (const auto& [key, m] : FDevList)
        if (m->Grid) m->Grid->ResizeTable();
}

} // namespace mv

#include "moc_MviPanDevice.cpp"
