/*
 * Pins how a set of file types becomes a file dialog's filter list, the 1-based index of its
 * preselected entry and the fallbacks for title and folder.
 */
#include "MvFileFilter.h"

#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

using namespace mv;

TEST(FileFilter, FilterIndexAndNames)
{
    // A type outside the set gets the position after the last one: 3 for two types, 1 for an empty
    // set.
    EXPECT_EQ(GetFilterIndex(TFileExtSet{fiCSV, fiTXT}, fiTXT), 2);
    EXPECT_EQ(GetFilterIndex(TFileExtSet{fiCSV, fiTXT}, fiPDF), 3);
    EXPECT_EQ(GetFilterIndex(TFileExtSet{}, fiPDF), 1);
    EXPECT_EQ(CFileFilter[fiAll], "All Files (*.*)");
    EXPECT_EQ(CFileFilter[fiCFG], "COMTRADE (*.CFG)");
    EXPECT_EQ(CFileFilter[fikdx], "dravell Ident (*.KDX)");
}

TEST(FileFilter, DialogSetup)
{
    const auto saved = FSubDir[sdDataUsr];
    FSubDir[sdDataUsr] = "/data/usr/";
    TFileDialogSetup open = MakeFileDialogSetup(true, " ", "", "/x/y/name.csv", TFileExtSet{fiTXT, fiCSV}, fiAll);
    // Entries follow the set's own order, not the order written here, and a third entry joining
    // both masks closes the list.
    ASSERT_EQ(open.Types.size(), 3u);
    EXPECT_EQ(open.Types[0].DisplayName, "EXCEL-CSV (*.CSV)");
    EXPECT_EQ(open.Types[0].Mask, "*.CSV");
    EXPECT_EQ(open.Types[2].DisplayName, "ALL");
    EXPECT_EQ(open.Types[2].Mask, "*.CSV; *.TXT");
    EXPECT_EQ(open.FilterIndex, 3) << "fiAll selects the ALL entry";
    EXPECT_EQ(open.Title, "Morvane");
    EXPECT_EQ(open.DefaultExt, ".*");
    // The empty folder argument falls back to FSubDir[sdDataUsr]; the /x/y/ in the given name is
    // not used.
    EXPECT_EQ(open.Folder, "/data/usr/");
    EXPECT_EQ(open.FileName, "name.csv");

    TFileDialogSetup save = MakeFileDialogSetup(false, "Save", "/out/", "r.pdf", TFileExtSet{fiPDF}, fiCSV);
    ASSERT_EQ(save.Types.size(), 1u);
    EXPECT_EQ(save.FilterIndex, 2) << "a default outside the set";
    EXPECT_EQ(save.Title, "Save");
    EXPECT_EQ(save.DefaultExt, ".CSV");
    EXPECT_EQ(save.Folder, "/out/");
    FSubDir[sdDataUsr] = saved;
}
