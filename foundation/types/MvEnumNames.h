// Enumerations of the utility unit that have an external word (settings keys, command-line
// switches, database columns, report names, file extensions), and the routines between each
// value and its word: the word is the declared name less a fixed prefix.
#pragma once

#include "MvEnumWords.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"
#include "MvTblName.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// Events of the transient diagnosis, named by kind and phase.
MV_ENUM(TKelvanoEvt, uint8_t,
        teUV1, teUV2, teUV3, teUV12, teUV23, teUV31, teOV1, teOV2, teOV3, teOV12, teOV23, teOV31, teOVne,
        teOC1, teOC2, teOC3);
using TKelvanoEvtSet = TSet<TKelvanoEvt>;

// The words are "Basic", "Day", "Week", "Month" and "Year"; renaming a value changes the word that
// GetSubFold returns and GetSubFoldTyp accepts.
MV_ENUM(TBackupSubFold, uint8_t, subBasic, subDay, subWeek, subMonth, subYear);

// The values run from 0 to 3 in this order; they are not the ASCII codes of the control characters
// DLE, EOT and ENQ.
MV_ENUM(TConnStatus, uint8_t, csOK, csDLE, csEOT, csENQ);

// Shares the prefix sd with TSubDir, and the values of both are used without a type name, so a new
// entry must not repeat a name from the other enumeration.
MV_ENUM(TSupDevice, uint8_t,
        sdOff, sdMviK_UI, sdMviK_UU, sdMvNova, sdMviKE, sdRegulon, sdModBus, sdCSV, sdTornet, sdComtrade,
        sdVirtuOnline, sdVirtuArchive);
using TSupDeviceSet = TSet<TSupDevice>;

// Keys of the section "PROGRAM" of the suite's settings file.
MV_ENUM(TGlobInfo, uint8_t,
        giFirmName, giLogoHalvern, giLogoReport, giBaseColor, giSQLLogin, giUniLoad, giAutoJoin,
        giKeepTxtFile, giEngine, giMaxRecWarning, giMaxRecLimit, giMvCoeff, giQCLLogin, giDebug,
        giPassAdmin, giPassOper, giPassMail, giSQLBackup, giReason, giUserDir, giBackupDir, giExtendedID,
        giExtendedUP, giRegion, giStatusLine, giOfflineMana, giLogWeek, giBeepOff, giUsrSelSetup,
        giStartFile, giAlertTabs, giSQLFilter, giActFilter, giActOper, giMaxPara, giMaxManager,
        giMaxNovaMana, giFileErase, giMaxReport, giAutoSave, giMaxCurve, giEventWarning, giSysLog,
        giTrendLn, giMySQLChk, giFontEmbedding, giMessageFile, giOnlinePanel, giShowDeviceID,
        giOnlineCenter, giPdfDir, giPDFRepDir, giComtradeDir, giVSEXMLDir, giExportDir, giFileOutDir,
        giAppStyle, giDesign, giCopyRight, giURL, giLastRecA, giLastRecB, giENOverview, giBinStatus,
        giGroundFault, giRecBITIC, giReportRegion, giHeatNum, giStatus, giBeta, giHardwareRender,
        giMvExport, giCSVSepa, giDecimalSepa, giDateFormat, giTimeFormat, giFirmware, giSerialNo,
        giSoftware, giLogFile, giLanguage, giCompression, giVoltageTransformer, giCurrentTransformer,
        giHistory, giTriggerMask, giDropCSV);
// Stops the build when an entry is added or lost without adjusting the number. It does not notice
// a renamed or moved entry, though a rename changes the settings key: giDebug stands for "Debug".
static_assert(EnumCount<TGlobInfo> == 87);
using TGlobInfoSet = TSet<TGlobInfo>;

// The switch is the declared name less cl, spelled exactly as here: clCoseTime gives "CoseTime".
// Correcting a spelling would therefore change the command line.
MV_ENUM(TCmdLineSwitch, uint8_t,
        clIni, clLogfile, clLoc, clComp, clPic, clDesk, clUser, clMenu, clFilter, clSetup, clAuto, clMassFW,
        clSW, clDB, clUpdate, clForceUpdate, clAutoUpdate, clCoseTime, clBack, clDirect, clKind, clSSHInit,
        clIP, clPort, clMode, clSN, clFP, clSettings, clSCStop);

// The eight Syslog severities, 0 to 7.
MV_ENUM(TLogSeverity, uint8_t,
        lsEmergency, lsAlert, lsCritical, lsError, lsWarning, lsNotice, lsInformational, lsDebug);
using TLogSeveritySet = TSet<TLogSeverity>;

// The order is tied to CDefReportTxt, which is indexed by these values: drHeatMap is 16 and takes
// the title at index 16. Insert a report and its title at the same place.
MV_ENUM(TDefReport, uint8_t,
        drDum, drENComplete, drIEC61000, drIEEE519, drFrqSpectra, drNRS048, drMovares, drDepthDura,
        drENOverview, drENOverviewHist, drEnThreshold, drENMeasure, drDisqual, drInterrupt, drTrgOverview,
        drSpider, drHeatMap, drLoadFlow, drCosPhi, drPwrDiagram, drRCMRep);
using TDefReportSet = TSet<TDefReport>;

// Variables of mail texts.
MV_ENUM(TMailVari, uint8_t,
        mvServerName, diDovoraID, diDovoraText, mvRecorderID, mvRecorderText, mvTriggerTime,
        mvTriggerSymbol, mvTriggerText, mvStationID, mvGroup, mvPlant, mvField, mvDevice, mvBinTime,
        mvBinNumber, mvTmOutTime, mvFileName);
using TMailVariSet = TSet<TMailVari>;

// Value 0, deDum, names no format; the others give words such as "PQDIF" and "CSV".
MV_ENUM(TDefExport, uint8_t, deDum, dePQDIF, deCSV, dePDF, deComtrade, deVSEXML, deNEQUAL);

// Result codes 0 to 11 of the PQDIF conversion.
MV_ENUM(TPQDIFErrCode, uint8_t,
        pqdOk, pqdMapping, pqdFilNotFound, pqdCalling, pqdTimeFormat, pqdCSVFormat, pqdWriteProblem,
        pqdWritePermission, pqdReadINI, pqdInvalidINI, pqdDeletingCSV, pqdMissingVariable);

// Report intervals, with words such as "Day" and "Quarter" after the prefix ri is removed.
MV_ENUM(TDefRepInter, uint8_t, riDay, riWeek, riMonth, riQuarter, riHalf, riYear, riRotate, riCale, riSpecial);
using TDefRepInterSet = TSet<TDefRepInter>;

// Program actions that a user may start.
MV_ENUM(TProgAction, uint8_t,
        viDum, viStartArchive, viStartEditDesk, viStartService, viStartAdmin, viVisuRec, viVisuEvent,
        viVisuDefault, viVisuReports, viVisuService, viRegulon, viMviKMana, viNovaMana, viMviParaVisu,
        viMviParaConf, viMviParaClass, viAllParaSys, viMviParaAllInOne, viMviParaLoad, viNovaVisu,
        viNovaData, viNovaPara, viNovaStatus, viNovaFW, viNovaUser);
using TProgActionSet = TSet<TProgAction>;

// Rights are named separately from the program actions in TProgAction: prStartAdmin and
// viStartAdmin both give the word "StartAdmin", so the word alone does not tell which enumeration
// it belongs to.
MV_ENUM(TPrivilege, uint8_t,
        prStartAdmin, prStartService, prStartDataBase, prVisuDefault, prVisuService, prParaVisu,
        prParaDefault, prManager);
using TPrivilegeSet = TSet<TPrivilege>;

// Entries of the folder table FSubDir.
MV_ENUM(TSubDir, uint8_t, sdIniPrg, sdIniUsr, sdDataPrg, sdDataAll, sdDataUsr, sdLog, sdTMP, sdMask, sdDoc, sdPict);

// Standard columns of the measurement database.
MV_ENUM(TStdFld, uint8_t,
        flDum, flID, flTime, flTSUTC, flStartDT, flStopDT, flStopTSUTC, flDate, flMvHWID, flVers, flStatus,
        flStat, flMGID, flEvID, flStopEvID, flEvSym, flEvVal, flEvVal1, flEvVal2, flPhases, flEvPat, flEvPar,
        flPwrVal, flDuration, flTabName, flRecID, flRecTyp, flRecAB, flSample, flSampleRate, flHdl, flHdlID,
        flFrqCls, flMonNum, flStation, flPlant, flField, flDevice, flBusBar, flGrouping, flGroupName,
        flStreet, flStreetNo, flZip, flCity, flFactoryIdent, flFactoryDesig, flAnaName, flAnaUnit,
        flSeverity, flMsgID, flUC, flINom, flFNom, flFUS, flLtrSys, flFlagging, flFrequency, flCause, flCmt,
        flTagged, flKelvano, flRowNums, flInteSec, flAdmin, flPlace, flBinOld, flBinNew, flBinNum,
        flMsgVisi, flMsgOnLn, flMsgCol, flMsgSym, flMsgTxt, flMsgPas, flMsgAct, flMsgXY, flSymbol, flIntNum,
        flEvDura, flEvNominal, flDepth, flProgName, flHostName, flProgUser, flFileName, flFileType,
        flContext, flItemVal, flEntry, flKW, flEvTyp, flInt10m, flInt2h, flTimeZone, flLongi, flLati,
        flAddress, flStatType, flMainID, flCH_ID, flPH, flCCBM, flCSVID, flFldTyp, flFldForm, flBaseFact,
        flDBID);
// Guards the number of columns. flDum must remain in the list, since IsStdFldTyp uses it as the
// mark for a word that names no column.
static_assert(EnumCount<TStdFld> == 108);

// Column types.
MV_ENUM(TSQLVari, uint8_t,
        sqlDummy, sqlTimeStamp, sqlNumber, sqlTinyInt, sqlSmallInt, sqlInt, sqlBigInt, sqlSingle, sqlDouble,
        sqlVarChar, sqlChar, sqlBlob);

// Regional report variants; reSA selects the NRS 048 wording of report titles.
MV_ENUM(TRepRegion, uint8_t, reAll, reSA, reNL, rePL);

// User levels.
MV_ENUM(TPassCheck, uint8_t, MvUser, MvOperator, RuZezir);

// Reasons of an event.
MV_ENUM(TMvEvtReason, uint8_t, rea__, reaPL, reaOM, reaSM, reaTP, reaFM, reaDT, reaU1, reaU2, reaU3, reaRD);

// INI keys of the suite's server programs (defaults and ranges with the setting records).
MV_ENUM(TIniInfo, uint8_t,
        iniLogFile, iniTimeOut, iniServicePort, iniAutoClose, iniAutoDiff, iniCliMemory, iniDelay,
        iniTrayIcon, iniUDPSocket, iniMaxCmdLen, iniCharFilter, iniDialCMD, iniInitCMD, iniHangupCMD,
        iniAnswerCMD, iniPreDialCMD, iniAnswerRing, iniDialType, iniWaitConnect, iniWaitRedial, iniMaxIdle,
        iniMaxConnect, iniMODEMBeep, iniProxy, iniSQLDefault, iniSQLMaxError, iniSQLThreadNum,
        iniSQLSleepTime, iniSQLLoaderDeciSepa, iniRestartDelay, iniOffline, iniRS232Start, iniBulkLoader,
        iniClassDefault, iniClassPreferred, iniMvi200msLimit, iniMvi3secLimit, iniInterval, iniLoopLimit,
        iniDeviceDelay, iniPlannedSwitch, iniSetupCheck, iniDipValidity, iniOnlineTimeStep, iniHeartBeat,
        iniReReadDir, iniReConnect, iniMaxTransferError, iniShortTerm, iniRMSRecOnly, iniFileCompare,
        iniBackupDelay, iniExtension);
// Guards the number of keys, 0 to 52; as the words are INI keys, a renamed entry reads and writes
// a different key even though this check still passes.
static_assert(EnumCount<TIniInfo> == 53);
using TIniInfoSet = TSet<TIniInfo>;

// Field types known to the record-to-table conversion.
MV_ENUM(TRTTITypes, uint8_t,
        rtDum, rtSingle, rtCardinal, rtInteger, rtInt64, rtByte, rtWord, rtString, rtpol_t, rtTDipSwell_0_4,
        rtTShortStatVVArr, rtTShortStatTTArr, rtTHrmArr_2_50, rtTCorrArr_0_3, rtTTornet100Time);

// Database server versions.
MV_ENUM(TSQLVer, uint8_t,
        sqlNoSQL, sqlMaria, sqlCustomer, sql5156, sql5522, sql5528, sql5612, sql5710, sql5718, sql5729,
        sql5734, sqlPostgreSQL);

// IP connection modes.
MV_ENUM(TIPCommu, uint8_t, ipv4, ipv4ssh, ipv6ssh);

// Fields of the complete-table record of a station.
MV_ENUM(TCompleteFlds, uint8_t,
        cfGrouping, cfPlant, cfField, cfBusBar, cfLtrSys, cfFlagging, cfUC, cfFNom, cfFUS, cfU1_50, cfU2_50,
        cfU3_50, cfNum10s, cfValid10s, cfNum10m, cfValid10m, cfNum2h, cfValid2h, cfEvt10ms, cfEvtNum,
        cfOV_110p, cfDip_90p, cfDip_80p, cfDip_70p, cfDip_40p, cfDip_05p, cfFrqStatTT, cfFrqStatVV,
        cfUUStatTT, cfUUStatVV, cfUStatTT, cfU1StatVV, cfU2StatVV, cfU3StatVV, cfTHDStatTT, cfTHD1StatVV,
        cfTHD2StatVV, cfTHD3StatVV, cfPLTStatTT, cfPLT1StatVV, cfPLT2StatVV, cfPLT3StatVV, cfUHTUpp,
        cfU1H95p, cfU1HMax, cfU2H95p, cfU2HMax, cfU3H95p, cfU3HMax, cfUFBTUpp, cfU1FB95p, cfU1FBMax,
        cfU2FB95p, cfU2FBMax, cfU3FB95p, cfU3FBMax);
// Guards the number of fields, 0 to 55. Unlike TStdFld, this list has no dummy entry; value 0 is
// the real field cfGrouping.
static_assert(EnumCount<TCompleteFlds> == 56);

// EN 50160 event and value groups.
MV_ENUM(TEN50160Grp, uint8_t,
        evOther, evFC, evVS, evVD, evRVC, evINT, evLI, evOV, evUS, evSVC, evUU, evTHD, evHN, evPLT);
using TEN50160GrpSet = TSet<TEN50160Grp>;

// Voltage-tolerance and fault-ride-through curves.
MV_ENUM(TFRT_Curve, uint8_t,
        ITIC, CEA_FRT, FRT_Typ1_2polig, FRT_Typ1_3polig, FRT_Typ2_2polig, FRT_Typ2_3polig, SEMI_F47_0706);

// File kinds; the extension is characters 3 to 5 of the name.
MV_ENUM(TFileExt, uint8_t,
        fiAll, fiMvi, fiCSV, fiCFG, fiLAN, fiMEM, fiQCL, fiDDF, fiDEV, fiLog, fiErr, fiIP, fiBat, fiFrm, fiINI,
        fiRTF, fiTXT, fiDAT, fiPDF, fiHTML, fiTMP, fiBMP, fiJPG, fiPNG, fiWmf, fiHTM, fiWAV, fiHLP, fiPQD,
        fiSQL, fiXML, fiXSD, fiMvF, fiMvZ, fiZIP, fiGZ, fiTGZ, fiUNI, fiTBL, fiDB, fiABL, fiMRV, ficss, fichm,
        fiBin, fipub, fipk, fikdx);
using TFileExtSet = TSet<TFileExt>;

// Report titles (translatable), by report.
extern const std::array<std::string_view, EnumCount<TDefReport>> CDefReportTxt;

// --- words of the enumerations above

std::string GetTransEvtNam(TKelvanoEvt v);
// Gives the bare word: subMonth becomes "Month".
std::string GetSubFold(TBackupSubFold v);
// Expects the word without its prefix, so "Week" and not "subWeek" stands for subWeek.
TBackupSubFold GetSubFoldTyp(std::string_view word);
// Gives "OK", "DLE", "EOT" or "ENQ" as text, not the control character itself.
std::string GetConnStatusNam(TConnStatus v);
std::string GetSupDeviceNam(TSupDevice v);
// Accepts "tornet100" as well as "Tornet" for sdTornet. GetSupDeviceNam returns "Tornet" for both,
// so the first spelling does not survive a round trip.
TSupDevice GetSupDeviceTyp(std::string_view word);
// Gives the key as it stands in the settings file: giSQLLogin becomes "SQLLogin".
std::string GetGlobInfoNam(TGlobInfo v);
// The result has no leading hyphen; BuildCmdLineSwitch and BuildCmdLineSwitchFN add it.
std::string GetCmdLineSwitchNam(TCmdLineSwitch v);
// Gives the same word as GetLogSeverityNam, for example "Warning" for lsWarning; keep the two in
// step.
std::string GetSeverityNam(TLogSeverity v);
std::string GetLogSeverityNam(TLogSeverity v);
// Gives the short word, such as "LoadFlow", which GetDefReportTyp reads back. The title for
// display comes from GetDefReportTxt and cannot be read back that way.
std::string GetDefReportNam(TDefReport v);
TDefReport GetDefReportTyp(std::string_view word);
// Gives the variable's bare name, so mvStationID becomes "StationID"; any marks around a variable
// in the mail text are not part of it.
std::string GetMailVariNam(TMailVari v);
TMailVari GetMailVariTyp(std::string_view word);
// Gives the format word, not a file extension: deComtrade becomes "Comtrade".
std::string GetDefExportNam(TDefExport v);
TDefExport GetDefExportTyp(std::string_view word);
// Gives the word and not the number, so pqdReadINI, code 8, becomes "ReadINI".
std::string GetPQDIFErrCodeNam(TPQDIFErrCode v);
// Removes only ri: riHalf becomes "Half".
std::string GetDefRepInterNam(TDefRepInter v);
TDefRepInter GetDefRepInterTyp(std::string_view word);
// Gives the action without vi, so viVisuRec becomes "VisuRec".
std::string GetProgActionNam(TProgAction v);
TProgAction GetProgActionTyp(std::string_view word);
// The word for prManager is "Manager"; GetPriviledgeTyp reads the same form.
std::string GetPriviledgeNam(TPrivilege v);
TPrivilege GetPriviledgeTyp(std::string_view word);
// Differs from most routines here by keeping the prefix: sdTMP stays "sdTMP".
std::string GetSubDirNam(TSubDir v);
// Only the prefix goes, and underscores stay: flCH_ID becomes "CH_ID".
std::string GetStdFldNam(TStdFld v);
TStdFld GetStdFldTyp(std::string_view word);
// Use this before relying on GetStdFldTyp, whose flDum result stands for a miss.
bool IsStdFldTyp(std::string_view word);
// Removes the prefix, unlike GetSQLVerNam, although both enumerations start their values with sql:
// sqlBigInt becomes "BigInt".
std::string GetSQLVariNam(TSQLVari v);
TSQLVari GetSQLVariTyp(std::string_view word);
// Gives the two or three letters after re, so reSA becomes "SA" and reAll becomes "All".
std::string GetRepRegionNam(TRepRegion v);
TRepRegion GetRepRegionTyp(std::string_view word);
// Gives the full declared name, for example "MvOperator".
std::string GetPassCheckNam(TPassCheck v);
// Needs the full name as GetPassCheckNam gives it, so "MvUser" and not "User".
TPassCheck GetPassCheckTyp(std::string_view word);
// Gives what follows rea: reaU1 becomes "U1", and rea__ becomes two underscores.
std::string GetMvEvtReasonNam(TMvEvtReason v);
TMvEvtReason GetMvEvtReasonTyp(std::string_view word);
// Gives the INI key without ini, so iniTimeOut becomes "TimeOut".
std::string GetIniInfoNam(TIniInfo v);
TIniInfo GetIniInfoTyp(std::string_view word);
// The words are type names, so their own leading T belongs to the word: "TDipSwell_0_4" finds
// rtTDipSwell_0_4, and "pol_t" finds rtpol_t.
TRTTITypes GetRTTITypes(std::string_view typeName);
// Keeps the whole name, so sql5718 stays "sql5718" and is not reduced to a bare number.
std::string GetSQLVerNam(TSQLVer v);
// Keeps the whole name, as ipv4 and ipv6ssh are already the words; GetIPCommuTyp expects the same
// form.
std::string GetIPCommuNam(TIPCommu v);
TIPCommu GetIPCommuTyp(std::string_view word);
// The prefix removed is mvi, three letters long.
std::string GetVirtuVerNam(TVirtuVer v);
TVirtuVer GetVirtuVerTyp(std::string_view word);
// Looks up the field name without cf, such as "U1_50" for cfU1_50.
TCompleteFlds GetCompleteFldsTyp(std::string_view word);
// Gives the group's short form: evTHD becomes "THD".
std::string GetEN50160GrpNam(TEN50160Grp v);
TEN50160Grp GetEN50160GrpTyp(std::string_view word);
// The curves have no common prefix, so the name is returned unchanged, as in "SEMI_F47_0706".
std::string GetFRT_CurveNam(TFRT_Curve v);

// --- words of the device data model's enumerations

std::string GetMvValGrpNam(TMvValGrp v);
// Expects the word without val, the form GetMvValGrpNam produces.
TMvValGrp GetMvValGrpTyp(std::string_view word);
// Expects the word without its prefix mg.
TMainGrp GetMainGrpTyp(std::string_view word);
// Removes evt, whereas GetEN50160GrpNam removes ev; the two belong to different enumerations.
std::string GetMvEvtGrpNam(TMvEvtGrp v);
TMvEvtGrp GetMvEvtGrpTyp(std::string_view word);
std::string GetBaseUnitNam(TBaseUnit v);
// Matches the word exactly as passed, without the trimming that GetAutoBaseUnit does first.
TBaseUnit GetBaseUnitTyp(std::string_view word);
// Position of the trimmed word among CAutoBaseUnt ("auto" gives buAuto); 255 when not there.
TAutoBaseUnit GetAutoBaseUnit(std::string_view word);

// --- file kinds, command lines, report titles

std::string GetFileExt(TFileExt fe);
// Characters 2 to 4 of the extension text (which starts with the point); fiAll when unknown.
TFileExt GetFileExtTyp(std::string_view ext);
// Only the run of kinds that starts at fiTMP has a blob type of its own; every other kind gives
// blXML. Moving entries of TFileExt shifts this mapping.
TBlobType FileToBlobType(TFileExt fe);
// Undoes FileToBlobType only for kinds inside that run; one that fell back to blXML, such as
// fiPDF, does not come back as itself.
TFileExt BlobToFileType(TBlobType bt);
// "-Word param", trimmed.
std::string BuildCmdLineSwitch(TCmdLineSwitch sw, std::string_view param);
// -Word "file name", nothing trimmed.
std::string BuildCmdLineSwitchFN(TCmdLineSwitch sw, std::string_view fileName);
// The substitute when not empty, else the report's title; NRS048 wording for the region reSA.
std::string GetDefReportTxt(TDefReport rep, std::string_view subst);

} // namespace mv
