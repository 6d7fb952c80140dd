// The writers' cases of parameter sets: the parameter window's template, change export, CSV list
// and ICD file, the set saved before it is sent, the firmware window's backup of the set before an
// update, and the calibration certificate.
#include "FileWriters.h"

#include "FrmFlash.h"
#include "MvDMLib.h"
#include "MvQtEventLoop.h"
#include "FMXNovaGrids.h"
#include "NovaPara.h"

#include "MvTestSupport.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace file_writers::para {

using namespace mv;
namespace fs = std::filesystem;

// A small parameter set: one module, one group, the two parameters the ICD file feeds and one more.
constexpr const char* CParaSet =
    "<?xml version=\"1.0\"?>\n<device name=\"MVI\"><system><setup name=\"sys\"><swmodule id=\"4000000000\">"
    "<group id=\"4100000000\">"
    "<parameter id=\"4278190467\"><visibility>1</visibility><type>Text</type><value>NOVA01</value></parameter>"
    "<parameter id=\"4278190468\"><visibility>1</visibility><type>Text</type><value>nova.icd</value></parameter>"
    "<parameter id=\"7\"><visibility>1</visibility><type>Integer</type><value>5</value></parameter>"
    "</group></swmodule></setup></system></device>\n";
constexpr uint32_t CEditedID = 7;
constexpr uint32_t CIedID = 4278190467u;

std::string Scl(const char* ied)
{
    return std::string("<?xml version=\"1.0\"?>\n<SCL><Header id=\"nova-icd\" version=\"2007\" revision=\"B\"/>"
                       "<Communication><SubNetwork name=\"W1\"><ConnectedAP iedName=\"") +
           ied + "\" apName=\"S1\"/></SubNetwork></Communication><IED name=\"" + ied +
           "\" originalSclVersion=\"2007\" originalSclRevision=\"B\"/></SCL>\n";
}

// Files the writers read, outside the folders written to (the disk the writers fill is theirs).
const fs::path& Sources()
{
    static const test::TempDir dir{"writers-para-src"};
    static const bool made = [] {
        test::WriteFile(dir.dir / "para.xml", CParaSet);
        test::WriteFile(dir.dir / "nova.icd", Scl("NOVA01"));
        return true;
    }();
    (void)made;
    return dir.dir;
}

TMvQtEventLoop& Loop()
{
    App();
    static TMvQtEventLoop loop;
    return loop;
}

// The texts of the message boxes the run opened (they are closed).
std::string TakeBoxes()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    std::string texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w)) {
            texts += b->text().toStdString() + "\n";
            delete b;
        }
    return texts;
}

// The parameter window on a set read from `paraFile` (the device's set as the unit left it), at
// the service level, its unit's folders in `dir`.
struct TParaWindow {
    std::unique_ptr<TFormPara> F;
    TRun R;
    TParaWindow(const std::string& paraFile, const std::string& dir, bool withUnit = true)
    {
        F = std::make_unique<TFormPara>(nullptr, &Loop());
        F->SetNewVisibility(2);
        F->SetisFirstStart(false);
        if (withUnit) {
            F->SetComUnit(false, false, ipverV4);
            F->FComUnit->TmpDir = dir;
            F->FComUnit->OwnTemplateFolder = dir;
        }
        F->ParaToTable(paraFile);
        F->ChooseSaveFile = [dir](const std::string&, const std::string& name, const std::string&) {
            return dir + name;
        };
        F->ShowSelect = [](TFrmParaSelect&) { return int(QDialog::Accepted); };
        F->OpenWithDesktop = [](const std::string&) {};
        const std::string opened = TakeBoxes();
        EXPECT_EQ(opened, "") << "the set did not open";
    }
    void Answer(bool answer)
    {
        F->AskYesNo = [this, answer](const std::string&) {
            ++R.Asked;
            return answer ? mrYes : mrNo;
        };
    }
    // What the user was told; the run went well when nothing was.
    TRun Done()
    {
        R.Told = TakeBoxes();
        R.Ok = R.Told.empty();
        F.reset();
        return R;
    }
};

// "Vorlage Speichern": the set as a template, to the name the user gives.
TRun TemplateSave(const std::string& dir, bool answer)
{
    TParaWindow w((Sources() / "para.xml").string(), dir);
    w.F->ChooseSaveFile = [dir](const std::string&, const std::string&, const std::string&) { return dir + "Vorlage.xml"; };
    w.Answer(answer);
    w.F->ActExport->trigger();
    return w.Done();
}

// "Delta Export": one changed parameter, to the name the save dialog gave (which asked itself).
TRun ChangeExport(const std::string& dir)
{
    TParaWindow w((Sources() / "para.xml").string(), dir);
    w.F->ChooseSaveFile = [dir](const std::string&, const std::string&, const std::string&) { return dir + "changes.xml"; };
    w.F->ChangeCell(nullptr, w.F->Fxf().Find(CEditedID), "6", false, grtInteger);
    w.F->actExportChanged->trigger();
    return w.Done();
}

// "Setup CSV Export": the list in the unit's temporary folder, under the device's number.
TRun CsvList(const std::string& dir, bool answer)
{
    TParaWindow w((Sources() / "para.xml").string(), dir);
    w.Answer(answer);
    w.F->ActExportPara->trigger();
    return w.Done();
}

// "ICD Export": a copy of the set's ICD file, to the name the user gives.
TRun IcdExport(const std::string& dir, bool answer)
{
    TParaWindow w((Sources() / "para.xml").string(), dir);
    w.F->FComUnit->ICDFile = (Sources() / "nova.icd").string();
    w.Answer(answer);
    w.F->actICDSave->trigger();
    return w.Done();
}

// "ICD Import": the chosen ICD file copied beside the set (there already: replaced, as the
// set names it).
TRun IcdImport(const std::string& dir)
{
    TParaWindow w(dir + "para.xml", dir);
    w.F->ChooseImportFile = [](const std::string&) { return (Sources() / "nova.icd").string(); };
    w.F->actICDLoad->trigger();
    return w.Done();
}

// An edit of the IED name in the grid renames the IED in the set's ICD file; a name the file
// could not take stays out of the set too.
TRun IcdRename(const std::string& dir)
{
    TParaWindow w(dir + "para.xml", dir);
    w.F->FComUnit->ICDFile = dir + "nova.icd";
    int row = -1;
    for (QTreeWidgetItemIterator it(w.F->TreeViewOpti); *it && row < 0; ++it) {
        w.F->ClickTVI(*it);
        for (int i = 0; i < w.F->FGrd->RowCount() && row < 0; ++i)
            if (w.F->FGrd->Row(i).ID == CIedID) row = i;
    }
    EXPECT_GE(row, 0) << "no grid row of the IED name";
    if (row >= 0) w.F->FGrd->SetValue(TNovaGrid::FColVal, row, "NOVA09");
    const std::string stored = GetNodeValue(FirstDescendant(w.F->Fxf().Find(CIedID), "value"));
    TRun r = w.Done();
    if (r.Ok != (stored == "NOVA09")) r.Told += "the set holds " + stored + " against what the user was told\n";
    r.Ok = r.Ok && stored == "NOVA09";
    return r;
}

// "Senden": the set is saved over its file before it goes to the device (a window without a
// link stops there: what follows is the device's).
TRun SendSave(const std::string& dir)
{
    TParaWindow w(dir + "para.xml", dir, false);
    w.F->ChangeCell(nullptr, w.F->Fxf().Find(CEditedID), "6", false, grtInteger);
    w.F->actSend->trigger();
    return w.Done();
}

// The firmware window's backup of the set the device sent (`ParaToTable`), before the update; the
// update that follows finds no package here and stops at once.
struct TFlashWindow {
    std::unique_ptr<TFormFlash> F;
    TRun R;
    TFlashWindow(mv::TKind kind, const std::string& dir)
    {
        F = std::make_unique<TFormFlash>(nullptr, &Loop());
        F->SetKind(kind);
        F->SetFN(dir + "kein-paket.zip");
        F->SetMassBackupDir(dir);
        F->SetVuZazezID("Trafo 1");
        F->SetComUnit(false, false, ipverV4);
        F->FComUnit->TmpDir = dir;
        F->FComUnit->OwnTemplateFolder = dir;
        F->MassFlashSucc = [this](bool, const std::string& text) { R.Told += text + "\n"; };
        // the dialog comes again after a "Nein": cancelled then
        F->ChooseBackupFile = [this, dir](const std::string&, const std::string&) {
            return R.Asked ? std::string() : dir + "Sicherung.xml";
        };
    }
    TRun Run(bool answer)
    {
        F->AskReplace = [this, answer](const std::string&) {
            ++R.Asked;
            return answer;
        };
        F->ParaToTable((Sources() / "para.xml").string());
        R.Told += TakeBoxes();
        // the backup's failure stops the update before it starts; the missing package is told after a backup
        R.Ok = R.Told.find(SFlashBackupFailed) == std::string::npos;
        F.reset();
        return R;
    }
};

std::string MassBackup(const std::string& dir) { return TFormFlash::MassBackupName(dir, 0, "", "Trafo 1", ""); }

// The calibration certificate, as the report library's export makes it for the calibration window:
// "Kalibrierung_<number>_<day>.pdf", a second run of the same day makes the same name.
TRun Certificate(const std::string& dir, bool answer)
{
    App();
    TRun r;
    TDMRepNova f;
    f.FDetailsDict = {{"DeviceType", "MVI-KA NOVA"}, {"DeviceNumber", "4711"}, {"UserName", "Erika Muster"},
                      {"CheckDate", "2026-12-14"}, {"CheckTime", "07:15"}};
    f.FPDFFN = QString::fromStdString(dir + "Kalibrierung_4711_2026-12-14.pdf");
    f.FPDFShow = false;
    f.AskReplace = [&](const QString&) {
        ++r.Asked;
        return answer;
    };
    f.GeneKalibReport(QStringLiteral("Kalibrierung_4711_2026-12-14.pdf"));
    r.Ok = f.PdfWritten();
    if (!r.Ok) r.Told = f.Reason().toStdString();
    return r;
}

std::vector<std::string> One(const std::string& f) { return {f}; }

bool XmlWhole(const std::string& b) { return b.starts_with("<?xml") && b.ends_with(">\n"); }

const TWriterGroup CGroup{[] {
    return std::vector<TWriter>{
        {"parameter template", {"device/para/NovaParaExport.cpp"}, TKind::Named,
         [](const std::string& d) { return One(d + "Vorlage.xml"); }, TemplateSave,
         [](const std::vector<std::string>& b) { return XmlWhole(b[0]) && b[0].find("NOVA01") != std::string::npos; }},
        {"parameter change export", {"device/para/NovaParaExport.cpp"}, TKind::Chosen,
         [](const std::string& d) { return One(d + "changes.xml"); },
         [](const std::string& d, bool) { return ChangeExport(d); },
         [](const std::vector<std::string>& b) { return XmlWhole(b[0]) && b[0].find("anyDevice") != std::string::npos; }},
        {"parameter CSV list", {"device/para/NovaParaExport.cpp"}, TKind::Named,
         [](const std::string& d) { return One(d + "para_0.csv"); }, CsvList,
         [](const std::vector<std::string>& b) { return b[0].find("NOVA01") != std::string::npos && EndsWith(b[0], "\r\n"); }},
        {"ICD export", {"device/para/NovaParaICD.cpp"}, TKind::Named,
         [](const std::string& d) { return One(d + "nova.icd"); }, IcdExport,
         [](const std::vector<std::string>& b) { return b[0] == Scl("NOVA01"); }},
        {"ICD import beside the set", {"device/para/NovaParaICD.cpp"}, TKind::Own,
         [](const std::string& d) { return One(d + "nova.icd"); }, [](const std::string& d, bool) { return IcdImport(d); },
         [](const std::vector<std::string>& b) { return b[0] == Scl("NOVA01"); },
         [](const std::string& d) {
             test::WriteFile(d + "para.xml", CParaSet);
             test::WriteFile(d + "nova.icd", "old nova.icd\r\n");
         }},
        {"ICD file renamed with the IED name", {"device/para/NovaParaICD.cpp"}, TKind::Own,
         [](const std::string& d) { return One(d + "nova.icd"); }, [](const std::string& d, bool) { return IcdRename(d); },
         [](const std::vector<std::string>& b) { return XmlWhole(b[0]) && b[0].find("NOVA09") != std::string::npos; },
         [](const std::string& d) {
             test::WriteFile(d + "para.xml", CParaSet);
             test::WriteFile(d + "nova.icd", Scl("NOVA01"));
         }},
        {"parameter set saved before sending", {"device/para/ParaHelper.cpp"}, TKind::Own,
         [](const std::string& d) { return One(d + "para.xml"); }, [](const std::string& d, bool) { return SendSave(d); },
         [](const std::vector<std::string>& b) { return XmlWhole(b[0]) && b[0].find("<value>6</value>") != std::string::npos; },
         [](const std::string& d) { test::WriteFile(d + "para.xml", CParaSet); }},
        {"parameter backup before an update", {"device/service/FrmFlash.cpp"}, TKind::Named,
         [](const std::string& d) { return One(d + "Sicherung.xml"); },
         [](const std::string& d, bool a) { return TFlashWindow(KndFirmware, d).Run(a); },
         [](const std::vector<std::string>& b) { return b[0] == CParaSet; }},
        {"parameter backup before a mass update", {"device/service/FrmFlash.cpp"}, TKind::Own,
         [](const std::string& d) { return One(MassBackup(d)); },
         [](const std::string& d, bool) { return TFlashWindow(KndMassFW, d).Run(true); },
         [](const std::vector<std::string>& b) { return b[0] == CParaSet; }},
        {"calibration certificate", {"report/MvDMLib.cpp"}, TKind::Named,
         [](const std::string& d) { return One(d + "Kalibrierung_4711_2026-12-14.pdf"); }, Certificate,
         [](const std::vector<std::string>& b) { return PdfWhole(b[0]); }},
    };
}};

} // namespace file_writers::para
