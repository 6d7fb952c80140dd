// Import of a parameter file: compared with the window's set on a worker thread, the differing
// values offered in the change dialog, the chosen ones written into the set and the change list.
#include "NovaPara.h"

#include "MvQtText.h"
#include "MvXmlDepth.h"
#include "NovaParaChanged.h"
#include "MvMessageDlg.h"
#include "ParaCompare.h"
#include "ParaReset.h"

#include <QApplication>
#include <QFileDialog>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <filesystem>

namespace mv {

namespace mv_paraimport_detail {

constexpr const char* SImportieren = "Importieren";
constexpr const char* SNoChanges = "Keine geänderten Daten gefunden";
constexpr const char* SInvalidSetToDefault =
    "Die folgenden Einstellungen hatten ungültige Werte und wurden auf ihren Defaultwert zurückgesetzt: ";
constexpr const char* SImportFailed = "Der Import ist fehlgeschlagen: %s";
constexpr const char* SResetQuestion =
    "Alle Parameter außer den Netzwerkeinstellungen werden in diesem Fenster auf ihre Standardwerte "
    "zurückgesetzt.\r\n\r\n"
    "An das Gerät geht davon nichts, bis Sie den Parametersatz senden.\r\n\r\n"
    "Sind die Standardwerte gesendet, muss das Gerät neu parametriert werden und zeichnet bis dahin keine neuen "
    "Daten auf. Fortfahren?";
constexpr const char* SResetDone =
    "Die Standardwerte sind eingetragen (die Netzwerkeinstellungen blieben, wie sie waren).\r\n\r\n"
    "Das Gerät erhält sie erst, wenn Sie den Parametersatz senden.";

} // namespace mv_paraimport_detail

using namespace mv_paraimport_detail;

void TFormPara::actImportDefaultExecute()
{
    if (FMenuButtonResize) FMenuButtonResize(this);
    // The two import actions differ in the start folder alone: TemplateFolder here,
    // OwnTemplateFolder in actImportExecute, and ImportData moves the latter to the folder of the
    // file chosen last.
    ImportData(FComUnit ? FComUnit->TemplateFolder : std::string());
}

void TFormPara::actImportExecute()
{
    if (FMenuButtonResize) FMenuButtonResize(this);
    ImportData(FComUnit ? FComUnit->OwnTemplateFolder : std::string());
}

void TFormPara::BeginJob()
{
    // Tested by ImportData, the reset button and CreateResetThread, which return at once while it
    // is set, so that one job runs at a time.
    FJobRunning = true;
    // Nobody edits the document while the job reads it.
    PanelBack->setEnabled(false);
}

void TFormPara::EndJob()
{
    FJobRunning = false;
    PanelBack->setEnabled(true);
}

void TFormPara::JoinJob()
{
    // joinable() lets this be called with no thread there. A finished thread must still be joined
    // before FJobThread is assigned again, since assigning over a joinable std::thread ends the
    // program.
    if (FJobThread.joinable()) FJobThread.join();
}

void TFormPara::ImportData(const std::string& folder)
{
    if (FJobRunning) return;
    const std::string fn = ChooseImportFile
                               ? ChooseImportFile(folder)
                               : FromQ(QFileDialog::getOpenFileName(this, QStringLiteral("Import"), ToQ(folder),
                                                                    QStringLiteral("Export Files (*.xml);;ICD Files (*.icd)")));
    // Shared by the worker, the posted call and EndCompareThread, so it lives until the last of
    // them is done with it.
    auto cmp = std::make_shared<TParaCompare>();
    const TMessClassNova* dict = MessClass();
    // Gives the comparison a caption for an ID text; a text that is no 32-bit number stands for
    // itself.
    cmp->Designation = [dict](const std::string& idText) {
        uint32_t id = 0;
        return ParseUInt32Text(idText, id) ? ParaCaption(dict, id) : idText;
    };
    StartWork(SImportieren);
    // Cancelled dialog or no set loaded: EndWork pairs with the StartWork above, and no job was
    // begun that would need its end.
    if (fn.empty() || FXf.Empty()) {
        EndWork();
        return;
    }
    if (FComUnit) FComUnit->OwnTemplateFolder = std::filesystem::u8path(fn).parent_path().string() + "/";
    // The panel is locked before the thread exists, because the worker reads the window's document
    // through a bare pointer.
    BeginJob();
    JoinJob();
    const pugi::xml_document* doc = FXf.DocPtr();
    TMvEventLoop* loop = &FLoop;
    // A QPointer turns null when the window is destroyed; the worker merely passes it on, and it
    // is tested in the posted call.
    QPointer<TFormPara> self(this);
    FJobThread = std::thread([cmp, fn, doc, loop, self]() mutable {
        std::string error;
        try {
            pugi::xml_document imp;
            const pugi::xml_parse_result r = imp.load_file(std::filesystem::u8path(fn).c_str());
            // Thrown to the catch below: an exception leaving a thread's function would end the
            // program, so errors travel as text to EndCompareThread.
            if (!r) throw EParaCompareError(fmt::format("{}: {}", fn, r.description()));
            // Checked here so that too deep a file is refused before ReadXMLParaFile walks it.
            if (XmlElementDepth(imp) > CXmlMaxDepth)
                throw EParaCompareError(fmt::format("{}: nested deeper than {} levels", fn, CXmlMaxDepth));
            cmp->ReadXMLParaFile(imp, false);
            cmp->ReadXMLParaFile(*doc, true);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // EndCompareThread opens dialogs and changes widgets, so it is posted to the loop and not
        // called from the worker.
        loop->Post([self = std::move(self), cmp, error] {
            if (self) self->EndCompareThread(cmp, error);
        });
    });
}

void TFormPara::EndCompareThread(const std::shared_ptr<TParaCompare>& cmp, const std::string& error)
{
    JoinJob();
    LogCallBack(this, fmt::format("Log After {} - {}", cmp->FCompareDictOri.size(), 0));
    // Whatever throws in here is logged, and the steps after the block still run; without them the
    // panel would stay disabled and FJobRunning set.
    try {
        if (!error.empty()) {
            LogCallBack(this, "Import Error " + error);
            DisplayMessage(fmt::sprintf(SImportFailed, error), mtError, nullptr, mbOK, mbOK);
        } else {
            if (!cmp->FInvalidImportList.empty()) {
                std::string text = std::string(SInvalidSetToDefault) + "\r\n\r\n";
                for (const std::string& l : cmp->FInvalidImportList) text += l + "\r\n";
                DisplayMessage(text, mtInformation, nullptr, mbOK, mbOK);
            }
            if (cmp->FCompareDictOri.empty()) {
                DisplayMessage(SNoChanges, mtInformation, nullptr, mbOK, mbOK);
            } else {
                // The items of the walk become the dialog's tree.
                std::vector<QTreeWidgetItem*> items(cmp->Items.size());
                std::vector<QTreeWidgetItem*> modules;
                for (size_t i = 0; i < cmp->Items.size(); ++i) {
                    const TCompareItem& c = cmp->Items[i];
                    // c.Parent is an index into the same list, below 0 for a top item. A parent
                    // has to stand before its children: at i, only the entries before i are
                    // filled.
                    auto* it = c.Parent >= 0 ? new QTreeWidgetItem(items[static_cast<size_t>(c.Parent)])
                                             : new QTreeWidgetItem;
                    it->setText(0, ToQ(c.Text));
                    it->setData(0, CParaItemTagRole, c.Tag);
                    if (!c.Module.empty()) it->setData(0, CParaItemModuleRole, ToQ(c.Module));
                    if (!c.Enabled) it->setFlags(it->flags() & ~Qt::ItemIsEnabled);
                    items[i] = it;
                }
                for (int m : cmp->FSWModulTVList) modules.push_back(items[static_cast<size_t>(m)]);
                TFrmParaChanged dlg;
                dlg.SetImages(QImage(), QImage());
                dlg.SetCHangeRecords(std::move(modules));
                dlg.SetIP(FComUnit ? FComUnit->Host() : std::string());
                const int result = ShowChanged ? ShowChanged(dlg) : dlg.exec();
                if (result == QDialog::Accepted) {
                    for (const auto& [key, rec] : cmp->FCompareDictOri) {
                        // The check marks are read while dlg still exists, as the item trees were
                        // handed to it above.
                        const QTreeWidgetItem* it = items[static_cast<size_t>(rec.TVI)];
                        if (it->checkState(0) != Qt::Checked) {
                            LogCallBack(this, "No Import: Key " + key + " not checked!");
                            continue;
                        }
                        pugi::xml_node val = rec.ValNode;
                        if (!val) {
                            LogCallBack(this, "Import Error Key " + key + " Not found!");
                            continue;
                        }
                        const std::string text = CheckEmpty(rec.ImportVal);
                        // An empty value element has no text node to change, so one is added in
                        // the other branch.
                        if (pugi::xml_node first = val.first_child()) {
                            first.set_value(text.c_str());
                            LogCallBack(this, "Import Update Key " + key + " - " + FromQ(it->text(0)));
                        } else {
                            val.append_child(pugi::node_pcdata).set_value(text.c_str());
                            LogCallBack(this, "Import New Entry for Key " + key);
                        }
                        const std::string parentID = val.parent().parent().attribute("id").value();
                        // rec.OriVal is the value from before the import; the node already holds
                        // the new text at this point.
                        if (!CheckChangeList(FChangeList, rec.ID, parentID))
                            FChangeList[rec.ID + parentID] = ChangeListRec(rec.ID, parentID, rec.OriVal);
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        LogCallBack(this, std::string("Import Error ") + e.what());
    }
    // Reached after an error too. The cached rows are dropped and read again by ReadEasyPara, as
    // the document may have changed under them, and the panel is enabled before that.
    FXf.Changed();
    EndWork();
    EndJob();
    ClearSettingsDict();
    ReadEasyPara();
    if (Visibility() > 0)
        if (QTreeWidgetItem* cur = TreeViewOpti->currentItem()) ClickTVI(cur);
}

void TFormPara::spdbtnResetToDefaultClick()
{
    if (FJobRunning || FXf.Empty()) return;
    const TModalResult r =
        AskYesNo ? AskYesNo(SResetQuestion) : MessageDlgSync(SResetQuestion, mtConfirmation, mbYes | mbNo, mbNo, this);
    if (r == mrYes) CreateResetThread();
}

void TFormPara::CreateResetThread()
{
    if (FJobRunning) return;
    StartWork("");
    // Dropped before the worker starts, since cached rows hold nodes of the document it changes.
    ClearSettingsDict();
    BeginJob();
    JoinJob();
    // The worker changes the document (nobody else touches it meanwhile) and a copy of the
    // change list, which the end takes over.
    pugi::xml_document* doc = &FXf.Doc();
    TMvEventLoop* loop = &FLoop;
    QPointer<TFormPara> self(this);
    // The init capture copies FChangeList, so the worker does not share the window's list; the
    // copy comes back by move.
    FJobThread = std::thread([doc, changes = FChangeList, loop, self]() mutable {
        try {
            ResetToDefaults(*doc, changes);
        } catch (...) {
        }
        loop->Post([self = std::move(self), changes = std::move(changes)]() mutable {
            if (self) self->ResetThreadEnd(std::move(changes));
        });
    });
}

void TFormPara::ResetThreadEnd(TChangeList changes)
{
    JoinJob();
    FXf.Changed();
    // Taken over before the pages are read again, so that the new values and the list that goes
    // with them are in place together.
    FChangeList = std::move(changes);
    EndJob();
    ReadEasyPara();
    if (Visibility() > 0)
        if (QTreeWidgetItem* cur = TreeViewOpti->currentItem()) ClickTVI(cur);
    EndWork();
    LogCallBack(this, fmt::format("Reset done: {} changes", FChangeList.size()));
    DisplayMessage(SResetDone, mtInformation, nullptr, mbOK, mbOK);
}

} // namespace mv
