// Saving the set as a template, the changes as a change export and the rows as a CSV list, and
// counting recorded datapoints.
#include "NovaPara.h"
#include "MvOpenFile.h"

#include "MvCodec.h"
#include "MvMessageDlg.h"
#include "MvNewFile.h"
#include "MvQtText.h"
#include "MvXmlDepth.h"
#include "NovaParaSelect.h"
#include "ParaExport.h"

#include <QFileDialog>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace mv {

namespace mv_paraexport_window_detail {

// The choice affects the file name alone: SaveDocumentTo writes the same XML for either entry.
constexpr const char* SExportFilter = "Export Files (*.xml);;ICD Files (*.icd)";
constexpr const char* SOverwrite = "Die Datei %s existstiert bereits - soll diese überschrieben werden?";
constexpr const char* SNoChangesExport = "Keine Änderungen";
// CsvWalk compares this with a group's id as decimal text and leaves out a matching group with
// everything below it.
constexpr uint32_t CCountGroupExcluded = 4278190084u;  // 0xFF000004

// Formats the local time. The result must fit into 32 bytes with its terminator; the longest
// pattern used here, %y%m%d_%H%M%S, gives 13 characters.
std::string NowText(const char* pattern)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, pattern, &tm);
    return buf;
}

// Decides whether an entry goes into the CSV list. Without a visibility element it is left out,
// but with one whose text does not parse it counts as 0 and is listed. A value of 2 is still
// listed, 3 is not.
bool CsvVisible(const pugi::xml_node& e)
{
    if (!FirstDescendant(e, "visibility")) return false;
    int32_t v = 0;
    if (!ParseInt32Text(e.child("visibility").text().get(), v)) v = 0;
    return v <= 2;
}

} // namespace mv_paraexport_window_detail

using namespace mv_paraexport_window_detail;

// Writes doc as it stands, so callers pass a copy that has been through RemoveSecrets. Returns
// true only after the commit succeeded; a failure is logged and shown to the user here, so callers
// need no message of their own.
bool TFormPara::SaveDocumentTo(const pugi::xml_document& doc, const std::string& fn)
{
    // The whole document is serialized in memory first, so the file receives it in a single write.
    std::ostringstream out;
    doc.save(out, "  ", XmlSaveFormat(doc));
    TNewFile f(fn, 0644);
    const std::string bytes = out.str();
    if (!f.Write(bytes.data(), bytes.size()) || !f.Commit()) {
        LogCallBack(this, "Export Error " + f.Error());
        DisplayMessage(WriteFailureText(fn, f.ErrorCode()), mtError, nullptr, mbOK, mbOK);
        return false;
    }
    // Makes the next export start in this folder. The slash is appended because the callers join
    // folder and file name directly.
    if (FComUnit) FComUnit->OwnTemplateFolder = std::filesystem::u8path(fn).parent_path().string() + "/";
    return true;
}

void TFormPara::ActExportExecute()
{
    LogCallBack(this, "Exporting Para");
    if (FXf.Empty()) return;
    // A failed check is only logged; the export goes on with the set as it is.
    try {
        CheckAllMandatoryNodes(FXf.Doc());
    } catch (const std::exception& e) {
        LogCallBack(this, std::string("Exporting Para: ") + e.what());
    }
    // WriteWandler runs only at visibility 0, and there a failure cancels the export.
    if (Visibility() == 0 && !WriteWandler()) return;
    const std::string name = fmt::sprintf("Nova_%s_%s_%s_%s.xml", FComUnit ? FComUnit->Device() : "",
                                          FComUnit ? FComUnit->Plant() : "", FComUnit ? FComUnit->Field() : "",
                                          NowText("%y%m%d"));
    const std::string folder = FComUnit ? FComUnit->OwnTemplateFolder : std::string();
    // ChooseSaveFile, when set, replaces the file dialog. The dialog's own overwrite question is
    // turned off because the one below covers both ways. An empty name means the user cancelled.
    const std::string fn = ChooseSaveFile ? ChooseSaveFile(folder, name, SExportFilter)
                                          : FromQ(QFileDialog::getSaveFileName(
                                                this, QStringLiteral("Export"), ToQ(folder + name),
                                                ToQ(SExportFilter), nullptr, QFileDialog::DontConfirmOverwrite));
    if (fn.empty()) return;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::u8path(fn), ec)) {
        const std::string q = fmt::sprintf(SOverwrite, fn);
        const TModalResult r = AskYesNo ? AskYesNo(q) : MessageDlgSync(q, mtConfirmation, mbYes | mbNo, mbNo, this);
        if (r != mrYes) return;
    }
    // Secrets stay out of every file.
    pugi::xml_document copy;
    // RemoveSecrets alters the document it gets, so it works on a copy and the set being edited
    // keeps its secrets.
    copy.reset(FXf.Doc());
    RemoveSecrets(copy);
    if (SaveDocumentTo(copy, fn)) {
        LogCallBack(this, "Exporting Para " + fn);
        // Reached only after a successful save; a cancelled or failed export leaves the saved
        // state alone.
        MarkParaSaved();
    }
}

// Exports a reduced copy of the set. Unlike ActExportExecute it does not call MarkParaSaved, since
// the file holds only part of the set.
void TFormPara::actExportChangedExecute()
{
    if (Visibility() == 0 && !WriteWandler()) return;
    if (FXf.Empty()) return;
    pugi::xml_document copy;
    copy.reset(FXf.Doc());
    // Replaces the device name in the copy only; FXf keeps the real one.
    if (pugi::xml_node dev = copy.select_node("//device[@name]").node()) dev.attribute("name").set_value("anyDevice");
    if (pugi::xml_node sys = copy.select_node("//system").node()) {
        bool deep = false;
        // Pruning runs only if at least one child of the system node has content of its own.
        for (pugi::xml_node c = sys.first_child(); c && !deep; c = c.next_sibling()) deep = bool(c.first_child());
        if (deep) PruneToChanges(sys, FChangeList);
    }
    if (FChangeList.empty()) {
        DisplayMessage(SNoChangesExport, mtInformation, nullptr, mbOK, mbOK);
        return;
    }
    RemoveSecrets(copy);
    const std::string name = fmt::sprintf("ChangeExport_%s.xml", NowText("%y%m%d_%H%M%S"));
    const std::string folder = FComUnit ? FComUnit->OwnTemplateFolder : std::string();
    const char* filter = "Export Files (*.xml)";
    // Here the Qt dialog keeps its standard overwrite question, so none follows.
    const std::string fn = ChooseSaveFile ? ChooseSaveFile(folder, name, filter)
                                          : FromQ(QFileDialog::getSaveFileName(this, QStringLiteral("Export"),
                                                                               ToQ(folder + name), ToQ(filter)));
    if (fn.empty()) return;
    SaveDocumentTo(copy, fn);
}

// TmpDir is put in front unchanged and must therefore end with a separator. Without FComUnit the
// result is the relative name para_0.csv.
std::string TFormPara::CsvFileName() const
{
    return fmt::sprintf("%spara_%u.csv", FComUnit ? FComUnit->TmpDir : std::string(), FComUnit ? FComUnit->SN() : 0u);
}

// Runs twice over the same tree. With collect set, each swmodule found adds an "id=caption" entry
// to modules and is not entered; without it, modules is the selection, and only the modules listed
// there are written and descended into. Groups are followed in both passes, while children of
// other elements are not visited.
void TFormPara::CsvWalk(const pugi::xml_node& element, bool collect, std::vector<std::string>& lines,
                        std::vector<std::string>& modules)
{
    const auto caption = [this](const pugi::xml_node& e) -> std::string {
        uint32_t id = 0;
        // An id that does not parse gives an empty caption; the row is written all the same.
        return ParseUInt32Text(e.attribute("id").value(), id) ? ParaCaption(MessClass(), id) : std::string();
    };
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        const std::string_view kind = c.name();
        if (kind == "parameter" && CsvVisible(c)) {
            std::string v = c.child("value").text().get();
            const TGridRowTyp typ = GetXTRecTyp(c.child("type").text().get());
            // Text that is not a number becomes 0, and the result uses the decimal separator of
            // the grid.
            if (typ == grtFloat)
                v = ShortFloatText(static_cast<float>(MyStrToFloatDef(v, 0)), FGrd->DecimalSep);
            else if (typ == grtsecret)
                v = v.empty() ? std::string() : std::string("****");
            lines.push_back(CsvCell(caption(c)) + ";" + CsvCell(v));
        } else if (kind == "datapoint" && CsvVisible(c)) {
            lines.push_back(CsvCell(caption(c)) + ";" + CsvCell(c.child("rec").text().get()));
        } else if (kind == "group" && c.attribute("id").value() != std::to_string(CCountGroupExcluded)) {
            // Three separate lines: the caption between two blank ones.
            lines.insert(lines.end(), {"", CsvCell(caption(c)), ""});
            CsvWalk(c, collect, lines, modules);
        } else if (kind == "swmodule") {
            const std::string id = c.attribute("id").value();
            if (collect) {
                modules.push_back(id + "=" + caption(c));
                continue;
            }
            bool chosen = false;
            // Compares the whole text before the equals sign, so the entry "12=Name" selects
            // module 12 but neither 1 nor 123.
            for (const std::string& m : modules) chosen = chosen || m.substr(0, m.find('=')) == id;
            if (!chosen) continue;
            lines.insert(lines.end(), {"", CsvCell(caption(c)), ""});
            CsvWalk(c, collect, lines, modules);
        }
    }
}

void TFormPara::ActExportParaExecute()
{
    if (FMenuButtonResize) FMenuButtonResize(this);
    if (Visibility() == 0 && !WriteWandler()) return;
    const pugi::xml_node sys = FXf.SysNode();
    if (!sys) return;
    std::vector<std::string> lines, modules;
    CsvWalk(sys, true, lines, modules);
    TFrmParaSelect sel(this);
    sel.SetImages(QImage(), QImage());
    // The dialog works on this same vector through the pointer, so modules must outlive sel; the
    // second CsvWalk then reads it as the selection.
    sel.SetSL(&modules);
    sel.CreateCopySelect();
    const int r = ShowSelect ? ShowSelect(sel) : sel.exec();
    if (r != QDialog::Accepted) return;
    // Reads the live document without a copy, as CsvWalk changes nothing in it and masks secrets
    // itself.
    CsvWalk(sys, false, lines, modules);
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    // Converted once all lines are joined, so the captions and values are still UTF-8 up to this
    // point.
    text = Utf8ToAnsi(text);
    // The list holds the device's settings: a folder and a file of the user's own.
    const std::string fn = CsvFileName();
    // An earlier list may be open and edited in a spreadsheet.
    if (std::error_code ex; std::filesystem::exists(std::filesystem::u8path(fn), ex)) {
        const std::string q = fmt::sprintf(SOverwrite, fn);
        const TModalResult r = AskYesNo ? AskYesNo(q) : MessageDlgSync(q, mtConfirmation, mbYes | mbNo, mbNo, this);
        if (r != mrYes) return;
    }
    const std::filesystem::path folder = std::filesystem::u8path(fn).parent_path();
    std::error_code ec;
    // The folder is empty for the relative name used without FComUnit. Mode 0700 is set only on a
    // folder missing until now; an existing one keeps its mode. Errors in ec are not evaluated
    // here.
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        SetModeNoFollow(folder.string(), 0700);
    }
    TNewFile f(fn, 0600);
    if (!f.Write(text.data(), text.size()) || !f.Commit()) {
        LogCallBack(this, "CSV Export Error " + f.Error());
        DisplayMessage(WriteFailureText(fn, f.ErrorCode()), mtError, nullptr, mbOK, mbOK);
        return;
    }
    // OpenWithDesktop, when set, takes the place of OpenSavedFile.
    if (OpenWithDesktop)
        OpenWithDesktop(fn);
    else
        OpenSavedFile(fn, "Die CSV-Datei", this);
}

void TFormPara::actCountAufzeichnungspunkteExecute()
{
    // Without a chosen node the action does nothing. If counting throws, the error goes to the log
    // and no result is shown.
    if (!FCountNode) return;
    try {
        const int n = CountRecordedDatapoints(FCountNode);
        MessageDlgAsync(fmt::sprintf("Items: %d", n), mtCustom, mbOK, mbOK, nullptr, this);
    } catch (const std::exception& e) {
        LogCallBack(this, std::string("Count Error ") + e.what());
    }
}

} // namespace mv
