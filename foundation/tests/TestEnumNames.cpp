/*
 * Checks the conversion between enumeration values and their words, in both directions. A word is
 * the name of the value without its prefix, and reading a word puts the prefix back, ignores case
 * and falls back to a fixed value when nothing matches. Further tests cover file extensions,
 * command line switches and report titles, which are built on the same values. The title test
 * changes the global report region and restores it, the others leave global state alone.
 */
#include <gtest/gtest.h>

#include "MvEnumNames.h"
#include "MvGlobalInfo.h"

#include <string>

using namespace mv;

// These words are what the reading functions expect back, so a renamed enumerator changes the text
// as well.
TEST(EnumNames, WordsCutTheirPrefix)
{
    EXPECT_EQ(GetStdFldNam(flTSUTC), "TSUTC");
    EXPECT_EQ(GetStdFldNam(flCH_ID), "CH_ID");
    EXPECT_EQ(GetGlobInfoNam(giBeepOff), "BeepOff");
    EXPECT_EQ(GetGlobInfoNam(giFirmName), "FirmName");
    EXPECT_EQ(GetGlobInfoNam(giMaxCurve), "MaxCurve");
    EXPECT_EQ(GetGlobInfoNam(giDropCSV), "DropCSV");
    EXPECT_EQ(GetCmdLineSwitchNam(clSSHInit), "SSHInit");
    EXPECT_EQ(GetCmdLineSwitchNam(clMassFW), "MassFW");
    EXPECT_EQ(GetCmdLineSwitchNam(clSCStop), "SCStop");
    EXPECT_EQ(GetVirtuVerNam(mviU2), "U2");
    EXPECT_EQ(GetTransEvtNam(teOVne), "OVne");
    EXPECT_EQ(GetSubFold(subMonth), "Month");
    EXPECT_EQ(GetConnStatusNam(csENQ), "ENQ");
    EXPECT_EQ(GetSeverityNam(lsInformational), "Informational");
    EXPECT_EQ(GetLogSeverityNam(lsDebug), "Debug");
    EXPECT_EQ(GetPQDIFErrCodeNam(pqdMissingVariable), "MissingVariable");
    EXPECT_EQ(GetMailVariNam(diDovoraID), "DovoraID");  // cut by length, whatever the letters
    EXPECT_EQ(GetPriviledgeNam(prVisuDefault), "VisuDefault");
    EXPECT_EQ(GetProgActionNam(viNovaUser), "NovaUser");
    EXPECT_EQ(GetSQLVariNam(sqlVarChar), "VarChar");
    // Just the prefix goes. Underscores that belong to the name stay, even when nothing else is
    // left.
    EXPECT_EQ(GetMvEvtReasonNam(rea__), "__");
    EXPECT_EQ(GetMvEvtReasonNam(reaRD), "RD");
    EXPECT_EQ(GetIniInfoNam(iniSQLLoaderDeciSepa), "SQLLoaderDeciSepa");
    EXPECT_EQ(GetIniInfoNam(iniMODEMBeep), "MODEMBeep");
    EXPECT_EQ(GetEN50160GrpNam(evPLT), "PLT");
    EXPECT_EQ(GetRepRegionNam(reSA), "SA");
    EXPECT_EQ(GetDefReportNam(drRCMRep), "RCMRep");
    EXPECT_EQ(GetDefExportNam(deNEQUAL), "NEQUAL");
    EXPECT_EQ(GetDefRepInterNam(riCale), "Cale");
    EXPECT_EQ(GetSupDeviceNam(sdMviK_UU), "MviK_UU");
    // Words of the device data model's enumerations.
    EXPECT_EQ(GetMvValGrpNam(valthdu), "thdu");
    EXPECT_EQ(GetMvEvtGrpNam(evtRVC), "RVC");
    EXPECT_EQ(GetBaseUnitNam(baKilo), "Kilo");
    EXPECT_EQ(GetBaseUnitNam(ba_), "_");
}

// These enumerations have no common prefix to cut, so the word is the full name, and reading it
// back needs the full name too.
TEST(EnumNames, NoPrefixKeepsTheWholeName)
{
    EXPECT_EQ(GetPassCheckNam(MvOperator), "MvOperator");
    EXPECT_EQ(GetPassCheckTyp("ruzezir"), RuZezir);
    // The value is named MvOperator. The short word finds nothing and gives the fallback MvUser.
    EXPECT_EQ(GetPassCheckTyp("Operator"), MvUser);
    EXPECT_EQ(GetSubDirNam(sdLog), "sdLog");
    EXPECT_EQ(GetSQLVerNam(sql5729), "sql5729");
    EXPECT_EQ(GetIPCommuNam(ipv6ssh), "ipv6ssh");
    EXPECT_EQ(GetIPCommuTyp("IPV4SSH"), ipv4ssh);
    EXPECT_EQ(GetIPCommuTyp("ssh"), ipv4);
    EXPECT_EQ(GetFRT_CurveNam(SEMI_F47_0706), "SEMI_F47_0706");
}

// Reading does not throw on an unknown word. Each enumeration has its own fallback, such as flDum,
// mviErr or sdOff, so a caller cannot tell a wrong word from the word of the fallback itself.
TEST(EnumNames, WordsBackToValues)
{
    EXPECT_EQ(GetStdFldTyp("tsutc"), flTSUTC);
    EXPECT_EQ(GetStdFldTyp("flTSUTC"), flDum);  // the prefix is added, not expected
    // Dum is the word of the fallback value flDum, so it counts as not found, just like a word
    // that does not exist.
    EXPECT_FALSE(IsStdFldTyp("Dum"));
    EXPECT_FALSE(IsStdFldTyp("nothing"));
    EXPECT_TRUE(IsStdFldTyp("EVSYM"));
    EXPECT_EQ(GetVirtuVerTyp("u2"), mviU2);
    EXPECT_EQ(GetVirtuVerTyp("x"), mviErr);
    // The device is found under its name with the number as well as under the plain enumerator
    // name, in either case.
    EXPECT_EQ(GetSupDeviceTyp("TORNET100"), sdTornet);
    EXPECT_EQ(GetSupDeviceTyp("tornet100"), sdTornet);
    EXPECT_EQ(GetSupDeviceTyp("Tornet"), sdTornet);
    EXPECT_EQ(GetSupDeviceTyp(""), sdOff);
    EXPECT_EQ(GetSubFoldTyp("YEAR"), subYear);
    EXPECT_EQ(GetSubFoldTyp("hour"), subBasic);
    EXPECT_EQ(GetDefReportTyp("heatmap"), drHeatMap);
    // An unknown word gives a regular value here, mvServerName, not a special error value. The
    // same holds for iniLogFile, prStartAdmin and baMilli below.
    EXPECT_EQ(GetMailVariTyp("fieldx"), mvServerName);
    EXPECT_EQ(GetMailVariTyp("FileName"), mvFileName);
    EXPECT_EQ(GetDefExportTyp("csv"), deCSV);
    EXPECT_EQ(GetDefRepInterTyp("Quarter"), riQuarter);
    EXPECT_EQ(GetProgActionTyp("novafw"), viNovaFW);
    EXPECT_EQ(GetPriviledgeTyp("Manager"), prManager);
    EXPECT_EQ(GetPriviledgeTyp("boss"), prStartAdmin);
    EXPECT_EQ(GetSQLVariTyp("BLOB"), sqlBlob);
    EXPECT_EQ(GetRepRegionTyp("pl"), rePL);
    EXPECT_EQ(GetMvEvtReasonTyp("__"), rea__);
    EXPECT_EQ(GetMvEvtReasonTyp("fm"), reaFM);
    EXPECT_EQ(GetIniInfoTyp("heartbeat"), iniHeartBeat);
    EXPECT_EQ(GetIniInfoTyp("unknown"), iniLogFile);
    EXPECT_EQ(GetRTTITypes("TDipSwell_0_4"), rtTDipSwell_0_4);
    EXPECT_EQ(GetRTTITypes("pol_t"), rtpol_t);
    EXPECT_EQ(GetRTTITypes("Boolean"), rtDum);
    EXPECT_EQ(GetCompleteFldsTyp("u3fbmax"), cfU3FBMax);
    EXPECT_EQ(GetCompleteFldsTyp(""), cfGrouping);
    EXPECT_EQ(GetEN50160GrpTyp("svc"), evSVC);
    EXPECT_EQ(GetMvValGrpTyp("PSTEXT"), valpstext);
    EXPECT_EQ(GetMvValGrpTyp("none"), valunknown);
    EXPECT_EQ(GetMainGrpTyp("e"), mgE);
    EXPECT_EQ(GetMainGrpTyp("x"), mgF);
    EXPECT_EQ(GetMvEvtGrpTyp("dd"), evtDD);
    EXPECT_EQ(GetBaseUnitTyp("giga"), baGiga);
    EXPECT_EQ(GetBaseUnitTyp("Tera"), baMilli);
}

// Goes through whole enumerations, so new values are covered without a change here. It fails when
// a prefix is cut at the wrong length, when a word is not found and so gives the fallback, or when
// two names differ in case alone.
TEST(EnumNames, EveryWordFindsItsValue)
{
    for (size_t i = 0; i < EnumCount<TStdFld>; ++i) EXPECT_EQ(GetStdFldTyp(GetStdFldNam(TStdFld(i))), TStdFld(i));
    for (size_t i = 0; i < EnumCount<TIniInfo>; ++i) EXPECT_EQ(GetIniInfoTyp(GetIniInfoNam(TIniInfo(i))), TIniInfo(i));
    for (size_t i = 0; i < EnumCount<TProgAction>; ++i)
        EXPECT_EQ(GetProgActionTyp(GetProgActionNam(TProgAction(i))), TProgAction(i));
    for (size_t i = 0; i < EnumCount<TMvValGrp>; ++i)
        EXPECT_EQ(GetMvValGrpTyp(GetMvValGrpNam(TMvValGrp(i))), TMvValGrp(i));
}

TEST(EnumNames, AutoBaseUnit)
{
    EXPECT_EQ(GetAutoBaseUnit("auto"), buAuto);
    // Blanks around the word are dropped before the search, and the underscore is the word for no
    // unit.
    EXPECT_EQ(GetAutoBaseUnit(" Kilo "), buKilo);
    EXPECT_EQ(GetAutoBaseUnit("_"), buNone);
    // Giga is a known word for GetBaseUnitTyp but not here. The result 255 is no named unit, so a
    // caller has to test for it before using the value as an index.
    EXPECT_EQ(int(GetAutoBaseUnit("Giga")), 255);
}

TEST(EnumNames, FileKinds)
{
    // Two kinds share the extension .HTM, so the way back cannot tell them apart and settles on
    // fiHTM, also for .html.
    EXPECT_EQ(GetFileExt(fiHTML), ".HTM");
    EXPECT_EQ(GetFileExt(fiHTM), ".HTM");
    EXPECT_EQ(GetFileExt(fiAll), ".*");
    EXPECT_EQ(GetFileExt(fiLog), ".Log");
    EXPECT_EQ(GetFileExt(fiGZ), ".GZ");
    EXPECT_EQ(GetFileExt(ficss), ".css");
    EXPECT_EQ(GetFileExt(fipk), ".pk");
    EXPECT_EQ(GetFileExtTyp(".LOG"), fiLog);
    EXPECT_EQ(GetFileExtTyp(".csv"), fiCSV);
    EXPECT_EQ(GetFileExtTyp(".html"), fiHTM);
    // Extensions are compared as a whole: .jpeg does not match the JPG kind, and a lone point or
    // an empty text gives fiAll as well.
    EXPECT_EQ(GetFileExtTyp(".jpeg"), fiAll);
    EXPECT_EQ(GetFileExtTyp("."), fiAll);
    EXPECT_EQ(GetFileExtTyp(""), fiAll);
    EXPECT_EQ(FileToBlobType(fiPNG), blPNG);
    EXPECT_EQ(FileToBlobType(fiJPG), blJPG);
    EXPECT_EQ(BlobToFileType(blBMP), fiBMP);
    EXPECT_EQ(FileToBlobType(fiCSV), blXML);  // no blob kind below the pictures
}

TEST(EnumNames, CommandLines)
{
    EXPECT_EQ(BuildCmdLineSwitch(clAuto, ""), "-Auto");
    // The plain form trims the value, and an empty value leaves no blank behind the switch.
    EXPECT_EQ(BuildCmdLineSwitch(clIP, "10.0.0.1 "), "-IP 10.0.0.1");
    EXPECT_EQ(BuildCmdLineSwitchFN(clIni, "/my files/a.ini"), "-Ini \"/my files/a.ini\"");
    // The file name form quotes the value and keeps its blanks, since they can be part of a path.
    EXPECT_EQ(BuildCmdLineSwitchFN(clIni, " x "), "-Ini \" x \"");
}

TEST(EnumNames, ReportTitles)
{
    // The region is global and decides the wording of the titles, so it is put back at the end for
    // the tests that follow.
    const TRepRegion saved = FGlobal.RepRegion;
    FGlobal.RepRegion = reAll;
    EXPECT_EQ(GetDefReportTxt(drEnThreshold, ""), "EN50160 Netz: Grenzwerte und Ereignisse");
    EXPECT_EQ(GetDefReportTxt(drDum, ""), "");
    EXPECT_EQ(GetDefReportTxt(drSpider, "Eigener Titel"), "Eigener Titel");
    FGlobal.RepRegion = reSA;
    // For reSA the name of the standard is replaced, in built-in titles and in a title of the
    // caller, whatever its case.
    EXPECT_EQ(GetDefReportTxt(drEnThreshold, ""), "NRS048 Netz: Grenzwerte und Ereignisse");
    EXPECT_EQ(GetDefReportTxt(drSpider, "mein en50160-Bericht"), "mein NRS048-Bericht");
    EXPECT_EQ(GetDefReportTxt(drENComplete, ""), "Vollständiger Überblick - EN 50160");  // with a blank: kept
    FGlobal.RepRegion = saved;
}
