/*
 * Checks the text of file dialog name filters, then what InitFileDialog sets on an open and a save
 * QFileDialog. Both dialogs get their accept mode before the call, and the results are read back
 * through Qt's own getters. The save case also borrows an entry of the global FSubDir table and
 * puts it back.
 */
#include "MvFileDialogs.h"

#include "MvGlobalInfo.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include "MvQtTestSupport.h"

using namespace mv;

namespace {
QApplication& FileDialogsApp() { return mv::test::TestApp(); }
} // namespace

TEST(FileDialogs, NameFiltersCoverBothCases)
{
    EXPECT_EQ(QtNameFilter({"EXCEL-CSV (*.CSV)", "*.CSV"}), "EXCEL-CSV (*.CSV *.csv)");
    EXPECT_EQ(QtNameFilter({"Browser (*.HTML)", "*.HTM"}), "Browser (*.HTM *.htm)");
    // A mixed-case pattern gives three spellings: as written, lower and upper case. An all-capital
    // one such as *.CSV gives two, its upper case being the spelling already there.
    EXPECT_EQ(QtNameFilter({"Mv-Parameter (*.Mvi)", "*.Mvi"}), "Mv-Parameter (*.Mvi *.mvi *.MVI)");
    // As a wildcard *.* would ask for a dot in the name, so it becomes a plain *.
    EXPECT_EQ(QtNameFilter({"All Files (*.*)", "*.*"}), "All Files (*)");
    EXPECT_EQ(QtNameFilter({"ALL", "*.CSV; *.TXT"}), "ALL (*.CSV *.csv *.TXT *.txt)");
}

TEST(FileDialogs, OpenAndSaveDialogsArePrepared)
{
    FileDialogsApp();
    const std::string dir = QDir::tempPath().toStdString();
    QFileDialog open;
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    InitFileDialog(open, "", dir, "/some/where/data.csv", TFileExtSet{fiCSV, fiTXT}, fiTXT);
    // Two extensions give three filters, one for each and the combined one last, at index 2.
    ASSERT_EQ(open.nameFilters().size(), 3);
    EXPECT_EQ(open.nameFilters()[2], "ALL (*.CSV *.csv *.TXT *.txt)");
    EXPECT_EQ(open.selectedNameFilter(), "Text Files (*.TXT *.txt)");
    EXPECT_EQ(open.windowTitle(), "Morvane");
    EXPECT_EQ(open.defaultSuffix(), "TXT");
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(QDir(open.directory()).canonicalPath(), QDir(QString::fromStdString(dir)).canonicalPath());
    open.resize(800, 500);
    open.show();
    mv::test::SaveScreenshot(open, "FileDialogs_open");
    open.hide();

    QFileDialog save;
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    const auto savedDir = FSubDir[sdDataUsr];
    FSubDir[sdDataUsr] = dir + "/";
    // The empty directory makes the dialog fall back on FSubDir[sdDataUsr], which therefore points
    // to the temporary folder during this call.
    InitFileDialog(save, "Export", "", "report.pdf", TFileExtSet{fiPDF, fiZIP}, fiZIP);
    FSubDir[sdDataUsr] = savedDir;
    EXPECT_EQ(save.nameFilters().size(), 2);
    EXPECT_EQ(save.selectedNameFilter(), "Zip Files (*.ZIP *.zip)");
    EXPECT_EQ(save.windowTitle(), "Export");
    EXPECT_EQ(QDir(save.directory()).canonicalPath(), QDir(QString::fromStdString(dir)).canonicalPath());
}
