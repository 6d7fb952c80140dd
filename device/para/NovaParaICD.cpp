// The device's IEC 61850 capability file beside the parameter set: import of another file with
// its identification copied into seven parameters, export of a copy, and the IED name kept equal
// in the file.
#include "NovaPara.h"

#include "MvMessageDlg.h"
#include "MvFiles.h"
#include "MvNewFile.h"
#include "MvQtText.h"
#include "MvXmlDepth.h"

#include <QFileDialog>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <filesystem>
#include <sstream>
#include <strings.h>

namespace mv {

namespace mv_paraicd_detail {

constexpr const char* SICDFilter = "Export Files (*.xml);;ICD Files (*.icd)";
constexpr const char* SInvalidICD = "Ungülige ICD Datei";
// The first %s takes the name the set keeps, the second one of the two causes below, so a cause
// must read as the middle of a sentence.
constexpr const char* SIedNameKept =
    "Der IED-Name bleibt \"%s\": %s, und Gerät und ICD-Datei müssen denselben IED-Namen führen. Laden Sie die "
    "ICD-Datei des Geräts mit \"ICD Import\"; danach lässt sich der Name hier ändern.";
constexpr const char* SIedNoICD = "zu diesem Gerät ist keine ICD-Datei geladen";
constexpr const char* SIedUnreadableICD = "die ICD-Datei \"%s\" des Geräts lässt sich nicht lesen";
constexpr const char* SICDOverwrite = "Die Datei %s existstiert bereits - soll diese überschrieben werden?";

} // namespace mv_paraicd_detail

using namespace mv_paraicd_detail;

void TFormPara::actICDLoadExecute()
{
    // Its destructor calls FMenuButtonResize on whichever return leaves the method; the branch for
    // an unreadable file clears run and so skips the call.
    struct TResize {
        TFormPara* f;
        bool run = true;
        ~TResize()
        {
            if (run && f->FMenuButtonResize) f->FMenuButtonResize(f);
        }
    } resize{this};
    // the copy goes beside the set's file: without one it would land in the program's working folder
    if (FXffn.empty()) return;
    const std::string folder = FComUnit ? FComUnit->OwnTemplateFolder : std::string();
    const std::string fn = ChooseImportFile ? ChooseImportFile(folder)
                                            : FromQ(QFileDialog::getOpenFileName(this, QStringLiteral("ICD Import"),
                                                                                 ToQ(folder), ToQ(SICDFilter)));
    if (fn.empty()) return;
    namespace fs = std::filesystem;
    const fs::path chosen = fs::u8path(fn);
    // The trailing slash is needed: actICDSaveExecute joins OwnTemplateFolder and the file name as
    // plain strings. The folder is remembered even when the file is refused below.
    if (FComUnit) FComUnit->OwnTemplateFolder = chosen.parent_path().string() + "/";
    pugi::xml_document scl;
    const pugi::xml_parse_result r = scl.load_file(chosen.c_str());
    // Parsed before anything is copied or written, so an unreadable file leaves ICDFile, the
    // parameters and the change list as they were.
    if (!r) {
        LogCallBack(this, std::string("Error ICD File: ") + r.description());
        DisplayMessage(SInvalidICD, mtError, nullptr, mbOK, mbOK);
        resize.run = false;
        return;
    }
    // A missing element gives a null handle whose attributes read as empty text, so no test is
    // needed here; the loop below passes over empty values.
    const pugi::xml_node root = scl.child("SCL"), header = root.child("Header"), ied = root.child("IED");
    // The copy goes beside the parameter file; a name that is no plain file name is refused.
    const fs::path target = fs::u8path(FXffn).parent_path() / chosen.filename();
    std::string err = "no file name";
    int errNo = 0;
    // With an empty file name the copy is not tried, and err keeps its first text for the log.
    if (chosen.filename().empty() || !CopyToNewFile(fn, target.string(), 0666, &err, &errNo)) {
        LogCallBack(this, fmt::format("Error ICD File: {}", err));
        // the user is told in German: the file and the cause
        DisplayMessage(chosen.filename().empty() ? "Die gewählte ICD-Datei hat keinen Dateinamen."
                                                 : CopyFailureText(target.string(), err, errNo),
                       mtError, nullptr, mbOK, mbOK);
        return;
    }
    // Set after the copy succeeded, and to the copy, not to the chosen file: the export and
    // ICDNameChange work on this path.
    if (FComUnit) FComUnit->ICDFile = target.string();
    const std::string fileName = target.filename().string();
    const std::pair<uint32_t, std::string> values[] = {
        {4278190467u, ied.attribute("name").value()},
        {4278190468u, fileName},
        {4278190469u, header.attribute("version").value()},
        {4278190470u, header.attribute("revision").value()},
        {4278190471u, ied.attribute("originalSclVersion").value()},
        {4278190472u, ied.attribute("originalSclRevision").value()},
        {4278190473u, header.attribute("id").value()},
    };
    for (const auto& [id, value] : values) {
        const pugi::xml_node val = FXf.Doc().select_node(fmt::format("//*[@id='{}']/value", id).c_str()).node();
        const pugi::xml_node text = val.first_child();
        // A parameter without a value element or without text in it is passed over, and an
        // attribute the file lacks leaves the stored value standing.
        if (!val || !text || (value.empty() && id != 4278190468u)) continue;
        // Texts that differ merely in ASCII case count as equal: "Feeder1" over "FEEDER1" changes
        // neither the value nor the change list.
        if (strcasecmp(text.value(), value.c_str()) == 0) continue;
        const std::string idText = std::to_string(id);
        const std::string parentID = val.parent().parent().attribute("id").value();
        // The list keeps the value from before the first change, under ID plus parent ID. Stored
        // "A", import "B": an entry with "A" is made. Import "C": it stays. Import "A": the value
        // is back where it began and the entry goes.
        const auto it = FChangeList.find(idText + parentID);
        if (it != FChangeList.end()) {
            if (it->second.OriVal == value) FChangeList.erase(it);
        } else {
            // Must run before set_value below, as text still holds the old value here.
            FChangeList[idText + parentID] = ChangeListRec(idText, parentID, text.value());
        }
        pugi::xml_node(text).set_value(value.c_str());
    }
    if (QTreeWidgetItem* cur = TreeViewOpti->currentItem()) ClickTVI(cur);
}

void TFormPara::actICDSaveExecute()
{
    // Runs at every exit of this method, a cancelled dialog and a failed copy included.
    struct TResize {
        TFormPara* f;
        ~TResize()
        {
            if (f->FMenuButtonResize) f->FMenuButtonResize(f);
        }
    } resize{this};
    namespace fs = std::filesystem;
    const std::string icd = FComUnit ? FComUnit->ICDFile : std::string();
    const std::string folder = FComUnit ? FComUnit->OwnTemplateFolder : std::string();
    const std::string name = fs::u8path(icd).filename().string();
    // DontConfirmOverwrite turns off the dialog's own question, as the method asks its own below;
    // the user would otherwise be asked twice.
    const std::string fn = ChooseSaveFile ? ChooseSaveFile(folder, name, SICDFilter)
                                          : FromQ(QFileDialog::getSaveFileName(
                                                this, QStringLiteral("ICD Export"), ToQ(folder + name),
                                                ToQ(SICDFilter), nullptr, QFileDialog::DontConfirmOverwrite));
    if (fn.empty()) return;
    if (FComUnit) FComUnit->OwnTemplateFolder = fs::u8path(fn).parent_path().string() + "/";
    std::error_code ec;
    // symlink_status looks at the name itself and does not follow a link, so a link to a missing
    // target also counts as existing and is asked about.
    if (fs::exists(fs::symlink_status(fs::u8path(fn), ec))) {
        const std::string q = fmt::sprintf(SICDOverwrite, fn);
        const TModalResult r = AskYesNo ? AskYesNo(q) : MessageDlgSync(q, mtConfirmation, mbYes | mbNo, mbNo, this);
        if (r != mrYes) return;
    }
    // A new file renamed over the name: whatever stands there (a link too) is replaced.
    std::string err;
    int errNo = 0;
    if (CopyToNewFile(icd, fn, 0666, &err, &errNo)) return;
    LogCallBack(this, fmt::sprintf("Error Exporting ICD File %s %s", icd, err));
    DisplayMessage(CopyFailureText(fn, err, errNo), mtError, nullptr, mbOK, mbOK);
}

// The name is set in the document in memory, whose text then replaces the file. Both failure paths
// return false and set notWritten, which tells the caller that the file did not take the name.
bool TFormPara::ICDNameChange(const std::string& name, bool* notWritten)
{
    if (notWritten) *notWritten = false;
    const std::string icd = FComUnit ? FComUnit->ICDFile : std::string();
    pugi::xml_document scl;
    const pugi::xml_parse_result r = scl.load_file(std::filesystem::u8path(icd).c_str());
    if (icd.empty() || !r) {
        // the set and the file would name different IEDs: the edit stays out of the set, and the
        // hint line says why and what helps, without a box at every try
        LogCallBack(this, std::string("Error ICD File: ") + (icd.empty() ? "none" : icd + ": " + r.description()));
        const std::string held = GetNodeValue(FirstDescendant(FXf.Find(CIedNameID), "value"));
        const std::string cause = icd.empty() ? std::string(SIedNoICD)
                                              : fmt::sprintf(SIedUnreadableICD, std::filesystem::u8path(icd).filename().string());
        ShowValueMessage(fmt::sprintf(SIedNameKept, held, cause));
        if (notWritten) *notWritten = true;
        return false;
    }
    const pugi::xml_node root = scl.child("SCL");
    // child() takes the first match, so the name goes to the first ConnectedAP of the first
    // SubNetwork, and below to the first IED. A missing attribute is added first, as set_value on
    // a null one would do nothing.
    if (pugi::xml_node ap = root.child("Communication").child("SubNetwork").child("ConnectedAP")) {
        if (!ap.attribute("iedName")) ap.append_attribute("iedName");
        ap.attribute("iedName").set_value(name.c_str());
    }
    if (pugi::xml_node ied = root.child("IED")) {
        if (!ied.attribute("name")) ied.append_attribute("name");
        ied.attribute("name").set_value(name.c_str());
    }
    std::ostringstream text;
    scl.save(text, "\t", XmlSaveFormat(scl));
    std::string err;
    int errNo = 0;
    if (!ReplaceFileBytes(icd, text.str(), 0666, &err, &errNo)) {
        LogCallBack(this, "Error ICD File: not saved " + icd + ": " + err);
        DisplayMessage(WriteFailureText(icd, errNo), mtError, nullptr, mbOK, mbOK);
        if (notWritten) *notWritten = true;
        return false;
    }
    return true;
}

} // namespace mv
