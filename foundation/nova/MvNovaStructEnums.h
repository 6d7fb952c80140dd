// Vocabulary of the device data model: enumerations of quantities, phases, events, triggers,
// data classes, languages and units, their sets, unit texts, default limits and settings, the
// texts shown for them, and the routines between values and their words.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MvDateTime.h"
#include "MvEnumWords.h"
#include "MvNovaStructTime.h"
#include "MvSet.h"

namespace mv {

// ---------------------------------------------------------------------------------------------
// Enumerations (ordinals 0, 1, 2 ... as listed; each has its name table <Type>Names)
// ---------------------------------------------------------------------------------------------

MV_ENUM(TAftPoint, uint8_t,
    ap0, ap1, ap2, ap3, ap4, ap5);

// Index into CBasUntFac, CBasUntPre, CKiloPreFix and CKiloPreTxt. The order runs from the smallest
// to the largest prefix, so a new unit needs its entry at the same position in all four tables.
MV_ENUM(TBaseUnit, uint8_t,
    baMilli, ba_, baKilo, baMega, baGiga);

// The first four ordinals agree with TBaseUnit, but ordinal 4 is buAuto here and baGiga there.
// Resolve buAuto to a real prefix before casting between the two.
MV_ENUM(TAutoBaseUnit, uint8_t,
    buMilli, buNone, buKilo, buMega, buAuto);

// GetImportErrCodeNam turns a value into its word; no routine is declared here for the way back,
// so the words serve as output.
MV_ENUM(TImportErrCode, uint8_t,
    seNoErr, seFileNoData, seTimeErr, seTimeFormat, seExcept, seFileDbl, seFileErr, seGeneralErr);

// Index into CLanguSupport. The order differs from TNovaLang (laFR is 4, slFra is 2), so a cast
// does not convert one into the other.
MV_ENUM(TLangu, uint8_t,
    laGE, laDE, laEN, laCH, laFR, laPL, laCS, laNL, laIT);

MV_ENUM(TMvCoefTyp, uint8_t,
    coEvt, coMeas, coHarm);

MV_ENUM(TMvFldType, uint8_t,
    sfDum, sfSys, sfFlt, sfExt, sfExtTS);

// Index into CMainNode. mgS has an empty set there and is what MGrpFromVGrp returns for groups
// that no other entry holds.
MV_ENUM(TMainGrp, uint8_t,
    mgF, mgU, mgI, mgP, mgE, mgS);

MV_ENUM(TTempStatus, uint8_t,
    RTD_STATE_NORMAL, RTD_STATE_UNDERTEMP, RTD_STATE_OVERTEMP, RTD_STATE_ERR);

MV_ENUM(TRCMStatus, uint8_t,
    RCM_EL_STATE_Normal, RCM_EL_STATE_WARN, RCM_EL_STATE_ALARM, RCM_EL_STATE_ERR);

// The order carries meaning: the subranges below need phL1 to phL3, phN and ph12 to ph31 to follow
// one another, and ph123 stands last so that phNone to ph31 fit into the eight bits of
// TGridNovaSet. The phase text tables use the same index.
MV_ENUM(TGridPhase, uint8_t,
    phNone, phL1, phL2, phL3, phN, ph12, ph23, ph31, ph123);

// The ordinal picks the unit in CVoltCurrUnt: 0 gives "V", 1 gives "A".
MV_ENUM(TVoltCurr, uint8_t,
    vcVolt, vcCurr);

// Class of threshold that applies to a report quantity, as chosen by TRepVari::GetNrmStat. Voltage
// has two members because the wiring decides which of them is meant.
MV_ENUM(TNrmStatThresh, uint8_t,
    nsFrq, nsVolt4W, nsVolt3W, nsHrmTHD, nsUUFlick);

MV_ENUM(TMvCoef10m, uint8_t,
    mvIntFRQ, mvIntUU, mvIntU, mvIntTHD, mvIntPLT);

// Eight languages in an order of their own; TLangu has nine. Translate between the two by an
// explicit mapping: ordinal 4 is slChi here and laFR there.
MV_ENUM(TNovaLang, uint8_t,
    slGer, slEng, slFra, slpol, slChi, slCze, SLNle, slIta);

// GetDataObjNam takes three characters off the front and two off the back without looking at them,
// so the shape of a new name decides whether its word comes out whole.
MV_ENUM(TDataObj, uint8_t,
    tc_10t_t, tc_150t_t, tc_10min_t, tc_2h_t, tc_t_1, tc_10s_t, tc_s_t_2, tc_s_t_3, tc_osc_dta_t,
    tc_mvInputHdl_stream_t);

// The enumerator name is also the source of the word that GetMvValTypNam returns and
// GetMvValTypTyp looks for. Renaming a value therefore changes the text, and words written earlier
// would no longer match.
MV_ENUM(TMvValTyp, uint8_t,
    vtUnknown, vtTmStamp, vtFloat32, vtFloat64, vtUInt8, vtUInt16, vtInt32, vtUInt32, vtInt64, vtBit32,
    vtBitVector, vtExtreme, vtRecC, vtEvent);

// dbDateTime to dbExtTime must stay four consecutive values, as CDBDataTypeHint is indexed by the
// distance from dbDateTime: dbDate gives 2 - 1 = 1, "nur Datum". Other values have no hint and
// must be kept away from that table; dbSkip would give -1.
MV_ENUM(TDBDataType, uint8_t,
    dbSkip, dbDateTime, dbDate, dbTime, dbExtTime, dbInt32, dbUInt32, dbFloat32, dbFloat64);

// Index into CNovaEvtTxt. Dips, swells and interruptions have a start member followed by the
// member for the end, and the end members are the ones gathered in CNovaStopSet. Mv_RVC has no
// start member.
MV_ENUM(TNovaEvtGrp, uint8_t,
    Mv_Other, Mv_U, Mv_UHN, Mv_THD, Mv_UU, Mv_PST, Mv_PLT, Mv_FC, Mv_US, Mv_DIPSTART, Mv_DIP,
    Mv_SWELLSTART, Mv_SWELL, Mv_INTSTART, Mv_INT, Mv_RVC, Mv_RCM, Mv_TMP);

// Twenty-two values, the length written as a plain number in TMvEvtGrpArr. Adding a value does not
// enlarge that array by itself.
MV_ENUM(TMvEvtGrp, uint8_t,
    evtSys, evtBin, evtPI, evtFC, evtUS, evtOV, evtVS, evtVD, evtRVC, evtDD, evtINT, evtPST, evtSVC,
    evtTHD, evtHN, evtUU, evtPLT, evtAna, evtRA, evtRB, evtRC, evtRS);

MV_ENUM(TEN50160Time, uint8_t,
    enDay, enWeek, enYear);

// GetNovaClassNam returns the full name with its "sc_", unlike the routines that hand a prefix to
// EnumWord. TMorvaneCtx uses the letters "sc" as well, but the two types are unrelated.
MV_ENUM(TNovaClass, uint8_t,
    sc_10t_t, sc_150t_t, sc_10min_t, sc_2h_t, sc_s_t1s, sc_s_tNs, sc_s_tNm, sc_10s_t, sc_osc_t);

// Index into CLeiterSysInfo and CLeiterSys, and times three into CLeiterSysPhase. ls3Ltr is
// ordinal 0 and the three-wire case; the other two have four wires.
MV_ENUM(TLeiterSys, uint8_t,
    ls3Ltr, ls4Ltr, ls4L3x1p);

// Index into both CMeasure and CGrpMeasureTxt, so a new group needs an entry at the same position
// in each. std::array accepts too few initialisers and leaves the rest empty, so a forgotten entry
// at the end compiles without a message.
MV_ENUM(TGrpMeasure, uint8_t,
    meaF, meaUU, meaU, meaUS, meaThdU, meaPst, meaPlt, meaI, meaThdI, meaPhi, meaP, meaPF, meaQ, meaD,
    meaS, meaHrmU, meaIHrmU, meaFBU, meaHrmI, meaIHrmI, meaFBI);

MV_ENUM(TPower, uint8_t,
    pwActive, pwActiveBO, pwReactive, pwReactiveBO, pwDistorion, pwApparent);

// MakeVSEPhase adds 0 to 2 to xpL1 and to xp12, so each of these triples must stay consecutive.
// The ordinals are one lower than in TGridPhase (phL1 is 1, xpL1 is 0), because there is no value
// for "no phase".
MV_ENUM(TVSEXMLPhase, uint8_t,
    xpL1, xpL2, xpL3, xpN, xp12, xp23, xp31, xp123);

// inDum marks report quantities that have no data kind of their own; the lookup also returns it
// for a quantity out of range.
MV_ENUM(TVSEXMLInterData, uint8_t,
    inDum, inURMS, inIRMS, inTHDU, inTHDI, inF_Pst, inSymU, inHMU, inHMI, inIHMU, inIHMI, inTRA);

// Eight values fill one byte as a set, which an assertion below checks; a ninth would break that
// size.
MV_ENUM(TmsModul, uint8_t,
    ms0, ms1, ms2, ms3, ms4, ms5, ms6, ms7);

// Ascending order, as returned by GetVoltLevel and used as the index into CVoltLevel.
MV_ENUM(TVoltLevel, uint8_t,
    vlLV, vlMV, vlHV);

// Index into CTornetRecSTrigger. The neutral stands at ordinal 3, between the single phases and
// the phase pairs, so the pairs start at 4.
MV_ENUM(TTornetRecSTrg, uint8_t,
    BIT_RECS_US1, BIT_RECS_US2, BIT_RECS_US3, BIT_RECS_USNE, BIT_RECS_US12, BIT_RECS_US23,
    BIT_RECS_US31);

MV_ENUM(TMvRecTyp, uint8_t,
    reNone, reRECA, reRECB, reRECC, reRECS, reRECT);

MV_ENUM(THrmCalcu, uint8_t,
    hcDef, hcPercBO, hcPercNom);

// CMainNode sorts these values into main groups by naming them one by one, so the order here is
// not used for that. A new value must be added to a set there, or MGrpFromVGrp reports it as mgS.
MV_ENUM(TMvValGrp, uint8_t,
    valunknown, valcnt, valtsum, valrecchrm, valfrq, valfext, valule, valull, valuext_le, valuext_ll,
    valthdu, valthduextr, valpwhdu, valpst, valpstext, valplt, valuu, valus, valusext, valhrmuo,
    valhrmue, valmhrmu, valihrmu, valphrmu, valfbandu, valil, valiext, vali_rcm, valthdi, valthdiextr,
    valthci, valtddi, valpwhdi, valui, valfac, valhrmio, valhrmie, valhrmircme, valhrmircmo, valmhrmi,
    valihrmi, valphrmi, valhrmui, valfbandi, valircmo, valircme, valpwrp, valhrmp, valpwrq, valhrmq,
    valpwrs, valhrms, valpext, valang, valhrmang, valcosphi, valpf, valqf, valengp, valengq, valengpin,
    valengpout, valengqin, valengqout, valengs, valengsin, valengsout, valengqdist, valengtanphi,
    valbin, valcond, valsusz, valday, valtemp, valana, valhide);

// The name behind "sc" is the key of a context value, and most keys equal a member of TMvDBCtxRec
// apart from letter case: scfnom, "fnom", fnom. scthn, screcorr and scimcorr each stand for a
// whole array, whose keys carry a number.
MV_ENUM(TMorvaneCtx, uint8_t,
    scDum, scsernum, scstation, scgroupname, scplant, scfield, scdevice, scstreet, scstreetno, sczip,
    sccity, scananame, scanaunit, scgps, scsngHour, scminute, scnetz, scnxs, scmxm, scnmax, scknu,
    sckni, scinom, scuc, scfnom, scfs, scbrvc, sctrvc, sctvd, sctvs, sctint, sctfl, sctfu, sctvl, sctvu,
    sctthd, sctuu, sctpst, sctplt, sctus, sctusr, sctu_f, sctl_f, sctsw_f, sctru_le, sctrl_le, sctrs_le,
    sctrsp_le, sctru_ne, sctrs_ne, sctru_ll, sctrl_ll, sctrs_ll, scte_le, scte_ll, scte_ne, scutps,
    scltps, sctns, sctzs, sctru_l, sctrl_l, sctrs_l, sctru_n, sctrs_n, scthn, scirScal, scknir, scirn,
    scirw, scira, scirhys, sctd, schysp_ir, sctru_r, sctrs_r, screcorr, scimcorr, scityp, scirmax,
    scdirdp, scfactoryIdent, scfactoryDesig);

// Phases of one quantity must stay consecutive, as CMeasure and the report sets are built from
// ranges and MakeVSEPhase reaches phases 2 and 3 by adding 1 and 2. Where there is a neutral
// member, it follows phase 3, so a range ending in 3 leaves it out and one ending in N takes it
// in.
MV_ENUM(TRepMeasure, uint8_t,
    repF, repUU, repU1, repU2, repU3, repUS1, repUS2, repUS3, repThdU1, repThdU2, repThdU3, repPst1,
    repPst2, repPst3, repPlt1, repPlt2, repPlt3, repI1, repI2, repI3, repThdI1, repThdI2, repThdI3,
    repPhi1, repPhi2, repPhi3, repCosPhi, repP, repP1, repPF, repQ, repQ1, repD, repS, repHrmU1,
    repHrmU2, repHrmU3, repHrmUN, repIHrmU1, repIHrmU2, repIHrmU3, repIHrmUN, repFBU1, repFBU2, repFBU3,
    repFBUN, repHrmI1, repHrmI2, repHrmI3, repIHrmI1, repIHrmI2, repIHrmI3, repFBI1, repFBI2, repFBI3);

// Sixty-four bits, one per ordinal. The number in a BIT_REC_empty_ name counts from 1, so
// BIT_REC_empty_7 is ordinal 6. These placeholders hold the positions of the values behind them
// and must not be removed.
MV_ENUM(TTornetRecABTrg, uint8_t,
    BIT_REC_LT1, BIT_REC_LT2, BIT_REC_LT3, BIT_REC_LT12, BIT_REC_LT23, BIT_REC_LT31, BIT_REC_empty_7,
    BIT_REC_TRGRX, BIT_REC_UT1, BIT_REC_UT2, BIT_REC_UT3, BIT_REC_UT12, BIT_REC_UT23, BIT_REC_UT31,
    BIT_REC_UTNE, BIT_REC_TRGSW, BIT_REC_STP1, BIT_REC_STP2, BIT_REC_STP3, BIT_REC_STP12, BIT_REC_STP23,
    BIT_REC_STP31, BIT_REC_TRANSREC, BIT_REC_TRG_INTV, BIT_REC_ST1, BIT_REC_ST2, BIT_REC_ST3,
    BIT_REC_ST12, BIT_REC_ST23, BIT_REC_ST31, BIT_REC_STNE, BIT_REC_empty_32, BIT_REC_LT1_I,
    BIT_REC_LT2_I, BIT_REC_LT3_I, BIT_REC_empty_36, BIT_REC_UT1_I, BIT_REC_UT2_I, BIT_REC_UT3_I,
    BIT_REC_UTS_I, BIT_REC_ST1_I, BIT_REC_ST2_I, BIT_REC_ST3_I, BIT_REC_STS_I, BIT_REC_empty_45,
    BIT_REC_empty_46, BIT_REC_empty_47, BIT_REC_empty_48, BIT_REC_ET1, BIT_REC_ET2, BIT_REC_ET3,
    BIT_REC_ET12, BIT_REC_ET23, BIT_REC_ET31, BIT_REC_ETNE, BIT_REC_empty_56, BIT_REC_STF, BIT_REC_LTF,
    BIT_REC_UTF, BIT_REC_empty_60, BIT_REC_BIN_F, BIT_REC_BIN_R, BIT_REC_empty_63, BIT_REC_DYNAMIC);

// One value for each of the 256 bits of a trigger mask, so a value's position is its bit number.
// The trgMsknu names carry that number themselves: trgMsknu67 is ordinal 67. Inserting or removing
// a value would shift the meaning of stored masks. Spelling varies between "trgMsk" and "trgmsk",
// which does not matter to GetNovaTrgDENam, as it cuts by position.
MV_ENUM(TNovaTrgDE, uint8_t,
    trgMsku1_uv_a, trgMsku2_uv_a, trgMsku3_uv_a, trgMsku12_uv_a, trgMsku23_uv_a, trgMsku31_uv_a,
    trgMsknu6, trgMsknu7, trgMsku1_uv_p, trgMsku2_uv_p, trgMsku3_uv_p, trgMsku12_uv_p, trgMsku23_uv_p,
    trgMsku31_uv_p, trgMsknu14, trgMsknu15, trgMsku1_ov_a, trgMsku2_ov_a, trgMsku3_ov_a, trgMsku12_ov_a,
    trgMsku23_ov_a, trgMsku31_ov_a, trgMsku0_ov_a, trgMsknu23, trgMsku1_ov_p, trgMsku2_ov_p,
    trgMsku3_ov_p, trgMsku12_ov_p, trgMsku23_ov_p, trgMsku31_ov_p, trgMsku0_ov_p, trgMsktrg_cmd,
    trgMskups_uv_a, trgMskups_ov_a, trgMskuns_ov_a, trgMskuzs_ov_a, trgMskups_uv_p, trgMskups_ov_p,
    trgMskuns_ov_p, trgMskuzs_ov_p, trgMsku1_ev, trgMsku2_ev, trgMsku3_ev, trgMsku12_ev, trgMsku23_ev,
    trgMsku31_ev, trgMsku0_ev, trgMsknu47, trgMsku1_sv, trgMsku2_sv, trgMsku3_sv, trgMsku12_sv,
    trgMsku23_sv, trgMsku31_sv, trgMsku0_sv, trgMsknu55, trgMsku1p_sv, trgMsku2p_sv, trgMsku3p_sv,
    trgMskf_sv, trgMskf_uv_a, trgMskf_ov_a, trgMskf_uv_p, trgMskf_ov_p, trgmski1_uv_a, trgmski2_uv_a,
    trgmski3_uv_a, trgMsknu67, trgmski1_uv_p, trgmski2_uv_p, trgmski3_uv_p, trgMsknu71, trgmski1_ov_a,
    trgmski2_ov_a, trgmski3_ov_a, trgmski0_ov_a, trgmski1_ov_p, trgmski2_ov_p, trgmski3_ov_p,
    trgmski0_ov_p, trgmski1_sv, trgmski2_sv, trgmski3_sv, trgmski0_sv, trgMsknu84, trgMsknu85,
    trgMsknu86, trgMsknu87, trgMskbin1_rc, trgMskbin2_rc, trgMsknu90, trgMsknu91, trgMskbin1_fc,
    trgMskbin2_fc, trgMsknu94, trgMsknu95, trgMskBin1_r, trgMskBin2_r, trgMskBin3_r, trgMskBin4_r,
    trgMskBin5_r, trgMskBin6_r, trgMskBin7_r, trgMskBin8_r, trgMskBin9_r, trgMskBin10_r, trgMskBin11_r,
    trgMskBin12_r, trgMskBin13_r, trgMskBin14_r, trgMskBin15_r, trgMskBin16_r, trgMskBin1_f,
    trgMskBin2_f, trgMskBin3_f, trgMskBin4_f, trgMskBin5_f, trgMskBin6_f, trgMskBin7_f, trgMskBin8_f,
    trgMskBin9_f, trgMskBin10_f, trgMskBin11_f, trgMskBin12_f, trgMskBin13_f, trgMskBin14_f,
    trgMskBin15_f, trgMskBin16_f, trgMskbsvState1_r, trgMskbsvState2_r, trgMskbsvState3_r,
    trgMskbsvState4_r, trgMskbsvState5_r, trgMskbsvState6_r, trgMskbsvState7_r, trgMskbsvState8_r,
    trgMskbsvState9_r, trgMskbsvState10_r, trgMskbsvState11_r, trgMskbsvState12_r, trgMskbsvState13_r,
    trgMskbsvState14_r, trgMskbsvState15_r, trgMskbsvState16_r, trgMskbsvState17_r, trgMskbsvState18_r,
    trgMskbsvState19_r, trgMskbsvState20_r, trgMskbsvState21_r, trgMskbsvState22_r, trgMskbsvState23_r,
    trgMskbsvState24_r, trgMskbsvState25_r, trgMskbsvState26_r, trgMskbsvState27_r, trgMskbsvState28_r,
    trgMskbsvState29_r, trgMskbsvState30_r, trgMskbsvState31_r, trgMskbsvState32_r, trgMskR5_1,
    trgMskR5_2, trgMskR5_3, trgMskR5_4, trgMskR5_5, trgMskR5_6, trgMskR5_7, trgMskR5_8, trgMskR5_9,
    trgMskR5_10, trgMskR5_11, trgMskR5_12, trgMskR5_13, trgMskR5_14, trgMskR5_15, trgMskR5_16,
    trgMskR5_17, trgMskR5_18, trgMskR5_19, trgMskR5_20, trgMskR5_21, trgMskR5_22, trgMskR5_23,
    trgMskR5_24, trgMskR5_25, trgMskR5_26, trgMskR5_27, trgMskR5_28, trgMskR5_29, trgMskR5_30,
    trgMskR5_31, trgMskR5_32, trgMskR6_1, trgMskR6_2, trgMskR6_3, trgMskR6_4, trgMskR6_5, trgMskR6_6,
    trgMskR6_7, trgMskR6_8, trgMskR6_9, trgMskR6_10, trgMskR6_11, trgMskR6_12, trgMskR6_13, trgMskR6_14,
    trgMskR6_15, trgMskR6_16, trgMskR6_17, trgMskR6_18, trgMskR6_19, trgMskR6_20, trgMskR6_21,
    trgMskR6_22, trgMskR6_23, trgMskR6_24, trgMskR6_25, trgMskR6_26, trgMskR6_27, trgMskR6_28,
    trgMskR6_29, trgMskR6_30, trgMskR6_31, trgMskR6_32, trgMskR7_1, trgMskR7_2, trgMskR7_3, trgMskR7_4,
    trgMskR7_5, trgMskR7_6, trgMskR7_7, trgMskR7_8, trgMskR7_9, trgMskR7_10, trgMskR7_11, trgMskR7_12,
    trgMskR7_13, trgMskR7_14, trgMskR7_15, trgMskR7_16, trgMskR7_17, trgMskR7_18, trgMskR7_19,
    trgMskR7_20, trgMskR7_21, trgMskR7_22, trgMskR7_23, trgMskR7_24, trgMskR7_25, trgMskR7_26,
    trgMskR7_27, trgMskR7_28, trgMskR7_29, trgMskR7_30, trgMskR7_31, trgMskR7_32);

// ---------------------------------------------------------------------------------------------
// Sets (bit n for ordinal n)
// ---------------------------------------------------------------------------------------------

using TImportErrCodeSet = TSet<TImportErrCode>;
using TLanguSet = TSet<TLangu>;
using TMvCoefSet = TSet<TMvCoefTyp>;
using TMainGrpSet = TSet<TMainGrp>;
using TGridPhaseSet = TSet<TGridPhase>;
using TGridNovaSet = TSet<TGridPhase, size_t(ph31) + 1>;  // phNone..ph31: one byte
using TVoltCurrSet = TSet<TVoltCurr>;
using TMvCoef10mSet = TSet<TMvCoef10m>;
using TMvValTypSet = TSet<TMvValTyp>;
using TNovaEvtGrpSet = TSet<TNovaEvtGrp>;
using TMvEvtGrpSet = TSet<TMvEvtGrp>;
using TGrpMeasureSet = TSet<TGrpMeasure>;
using TVSEXMLPhaseSet = TSet<TVSEXMLPhase>;
using TVoltLevelSet = TSet<TVoltLevel>;
using TMvRecTypSet = TSet<TMvRecTyp>;
using TMvValGrpSet = TSet<TMvValGrp>;
using TRepMeasureSet = TSet<TRepMeasure>;
using TmsModulSet = TSet<TmsModul>;
using TNovaTrgDESet = TSet<TNovaTrgDE>;
using TTornetRecABTrgSet = TSet<TTornetRecABTrg>;
using TTornetRecSTrgSet = TSet<TTornetRecSTrg>;
// Sets over enumerations declared elsewhere, kept by ordinal.
using TOrdinalSet16 = TSet<uint8_t, 16>;

// phNone to ph31 and ms0 to ms7 are eight values each. The check stops the build if either set
// outgrows its byte, which would move whatever lies behind it in a binary record.
static_assert(sizeof(TGridNovaSet) == 1 && sizeof(TmsModulSet) == 1);
// 256 and 64 bits. The first must equal the size of triggerDE_t, as both share the storage of
// TNovaTrgVar.
static_assert(sizeof(TNovaTrgDESet) == 32 && sizeof(TTornetRecABTrgSet) == 8);

// ---------------------------------------------------------------------------------------------
// Subranges (the type is the base type; <Name>Rng gives bounds and iteration) and arrays
// ---------------------------------------------------------------------------------------------

using TGrid3Phase = TGridPhase;
using TGrid4Phase = TGridPhase;
using TGridUPhase = TGridPhase;
using TGridULL = TGridPhase;
using TGridNova = TGridPhase;
// Bounds are inclusive, here the three phases without the neutral.
inline constexpr TRange<TGridPhase> TGrid3PhaseRng{phL1, phL3};
// Takes in the neutral, which works because phN follows phL3 directly.
inline constexpr TRange<TGridPhase> TGrid4PhaseRng{phL1, phN};
// Seven values: the phases, the neutral and the three phase pairs. The neutral lies in the middle,
// so a loop that wants voltages between live conductors alone must use TGridULLRng.
inline constexpr TRange<TGridPhase> TGridUPhaseRng{phL1, ph31};
// Starts at ordinal 5, so an array over these three pairs needs the Index of the range rather than
// the enumerator: ph23 is ordinal 6 but element 1.
inline constexpr TRange<TGridPhase> TGridULLRng{ph12, ph31};
// Same extent as TGridNovaSet, with phNone at bit 0 and ph123 left out.
inline constexpr TRange<TGridPhase> TGridNovaRng{phNone, ph31};

using THarmonic = uint8_t;
using THrm_2_50 = uint8_t;
using TIHrm_0_49 = uint8_t;
using TFB_1_35 = uint8_t;
using TIEC61000 = uint8_t;
using TCorrHrm_0_3 = uint8_t;
// Starts at 0, so the harmonic order is directly the index into THrm.
inline constexpr TRange<uint8_t> THarmonicRng{0, 50};
// 49 orders, matching THrmArr_2_50. Order 5 lies at index 5 - 2 = 3; using the order itself would
// read the value of order 7.
inline constexpr TRange<uint8_t> THrm_2_50Rng{2, 50};
// 50 groups, matching TIHrm without an offset. CalcIHrmFrequency gives 25 Hz for group 0 and 49 *
// 50 + 25 = 2475 Hz for group 49.
inline constexpr TRange<uint8_t> TIHrm_0_49Rng{0, 49};
// 35 bands, with band 1 at index 0 of TFrqBand. CalcFBFrequency expects the band number, not the
// index: band 1 gives 2100 Hz and band 35 gives 8900 Hz.
inline constexpr TRange<uint8_t> TFB_1_35Rng{1, 35};
// 39 orders for TTIEC6100, again two lower as an index: order 40 is element 38.
inline constexpr TRange<uint8_t> TIEC61000Rng{2, 40};
// Four positions from 0, so number and index of a TCorrArr_0_3 element agree.
inline constexpr TRange<uint8_t> TCorrHrm_0_3Rng{0, 3};

using TMvEvtTblSubGrp = TMvEvtGrp;
inline constexpr TRange<TMvEvtGrp> TMvEvtTblSubGrpRng{evtOV, evtPLT};

// Arrays over a subrange that does not start at 0 are indexed from 0 (use <Range>Rng.Index).
using THrm = std::array<float, 51>;          // harmonic orders 0..50
using TIHrm = std::array<float, 50>;         // interharmonic groups 0..49
using THrmArr_2_50 = std::array<float, 49>;  // orders 2..50
using TFrqBand = std::array<float, 35>;      // frequency bands 1..35
using TPhase = std::array<float, 49>;
using TTIEC6100 = std::array<float, 39>;     // orders 2..40
using TCorrArr_0_3 = std::array<float, 4>;
using TGridPhsSingle = std::array<float, EnumCount<TGridPhase>>;
using TGridPhsInt = std::array<int32_t, EnumCount<TGridPhase>>;
using TGridPhsStr = std::array<std::string, EnumCount<TGridPhase>>;
using TMvValGrpNum = std::array<int32_t, EnumCount<TMvValGrp>>;
using TMvEvtGrpArr = std::array<int32_t, 22>;
using TMvEvtTblSubArr = std::array<int32_t, 14>;
using trigger_t = std::array<uint32_t, 3>;
using triggerDE_t = std::array<uint32_t, 8>;
using uint24_t = std::array<uint8_t, 3>;
using TDipSwell_0_4 = std::array<int32_t, 5>;
using TEvt10ms = std::array<int32_t, 3>;
using TWandlerFac = std::array<double, 4>;
using TVoltLevelNum = std::array<int32_t, 3>;
using TmsModulTblNum = std::array<uint32_t, 8>;
using TmsModulTblNam = std::array<std::string, 8>;

// Guards the packed sizes: 51 floats of 4 bytes, eight 32-bit words, and three bytes without
// padding. Code that copies such blocks as bytes depends on them.
static_assert(sizeof(THrm) == 204 && sizeof(triggerDE_t) == 32 && sizeof(uint24_t) == 3);

// ---------------------------------------------------------------------------------------------
// Unit and prefix texts
// ---------------------------------------------------------------------------------------------

inline constexpr std::string_view CHertz = "Hz";
inline constexpr std::string_view CVolt = "V";
inline constexpr std::string_view CAmpere = "A";
inline constexpr std::string_view CWatt = "W";
inline constexpr std::string_view CWattHour = "Wh";
inline constexpr std::string_view CVoltAmpere = "VA";
inline constexpr std::string_view CVoltAmpRea = "Var";
inline constexpr std::string_view CVarHour = "Varh";
// Not an ASCII character: in UTF-8 it takes two bytes, so size() is not the number of visible
// characters.
inline constexpr std::string_view CGrad = "°";
inline constexpr std::string_view COhm = "Ohm";
inline constexpr std::string_view CPercent = "%";
inline constexpr std::string_view CSec = "sec";
inline constexpr std::string_view Cms = "ms";
inline constexpr std::string_view CNaN = "NaN";
inline constexpr std::string_view CSpace = " ";

inline constexpr std::array<std::string_view, EnumCount<TVoltCurr>> CVoltCurrUnt = {"V", "A"};
// For callers that hold a flag "is current" instead of a TVoltCurr.
inline constexpr std::array<std::string_view, 2> CVoltCurrBool = {"V", "A"};  // [false], [true]
// Factor that turns a value into the unit of the prefix.
inline constexpr std::array<double, EnumCount<TBaseUnit>> CBasUntFac = {1000, 1, 0.001, 0.000001,
                                                                        0.000000001};
// Goes with CBasUntFac at the same index: 12500 V with baKilo is 12500 * 0.001 = 12.5 and prefix
// "k", shown as 12.5 kV.
inline constexpr std::array<std::string_view, EnumCount<TBaseUnit>> CBasUntPre = {"m", "", "k", "M", "G"};
// Prefixes for values already in kilo units.
inline constexpr std::array<std::string_view, EnumCount<TBaseUnit>> CKiloPreFix = {"", "k", "M", "G", "T"};
// Long form of CKiloPreFix, shifted in the same way: the value is in kilo already, so baMilli
// cancels it to no prefix ("-") and baKilo makes it "Mega".
inline constexpr std::array<std::string_view, EnumCount<TBaseUnit>> CKiloPreTxt = {"-", "Kilo", "Mega",
                                                                                  "Giga", "Tera"};
// Follows TAutoBaseUnit, so index 4 is "Auto" and there is no giga entry.
inline constexpr std::array<std::string_view, EnumCount<TAutoBaseUnit>> CAutoBaseUnt = {"Milli", "_", "Kilo",
                                                                                       "Mega", "Auto"};

// ---------------------------------------------------------------------------------------------
// Phases and wiring
// ---------------------------------------------------------------------------------------------

inline constexpr std::array<std::string_view, EnumCount<TGridPhase>> CPhaseTxt = {
    "none", "l1", "l2", "l3", "ln", "l12", "l23", "l31", "l123"};
// Numeric spelling of the phases. The neutral is "0", which must not be read as "no phase"; that
// is "none".
inline constexpr std::array<std::string_view, EnumCount<TGridPhase>> CPhaseEnum = {
    "none", "1", "2", "3", "0", "12", "23", "31", "123"};
// Letter names of the phases: L1, L2, L3 become A, B, C, and the pair 31 becomes "CA". phNone and
// ph123 have no letter and give an empty text.
inline constexpr std::array<std::string_view, EnumCount<TGridPhase>> CPhaseComtrade = {
    "", "A", "B", "C", "N", "AB", "BC", "CA", ""};
// GetLSInfo puts this text in front of "-Leiter-Netz" through the %s of _SMainsInfo.
inline constexpr std::array<std::string_view, EnumCount<TLeiterSys>> CLeiterSysInfo = {"3L", "4L/3p", "4L/1p"};
// Three phase names per TLeiterSys: [3 * ltrSys + k].
inline constexpr std::array<std::string_view, 9> CLeiterSysPhase = {"12", "23", "31", "1", "2",
                                                                    "3",  "1",  "2",  "3"};
// Gives 1 for ls4Ltr alone. ls4L3x1p maps to 0 like ls3Ltr, so this number does not tell whether a
// system has three wires; Is3Ltr does.
inline constexpr std::array<uint8_t, EnumCount<TLeiterSys>> CLeiterSys = {0, 1, 0};
// Here the number equals the ordinal.
inline constexpr std::array<uint8_t, EnumCount<TVoltCurr>> CVoltCurr = {0, 1};
// laGE is listed as "Original" and laDE as "German", so the two must not be merged although both
// names suggest the same language.
inline constexpr std::array<std::string_view, EnumCount<TLangu>> CLanguSupport = {
    "Original", "German", "English", "Chinese", "French", "Polish", "Czech", "Dutch", "Italian"};
// Hints of the time kinds dbDateTime..dbExtTime (index: value - dbDateTime).
inline constexpr std::array<std::string_view, 4> CDBDataTypeHint = {"Datum & Zeit", "nur Datum", "nur Zeit",
                                                                    "TS Extremwert"};

// ---------------------------------------------------------------------------------------------
// Sets and masks (CDSTMask and CSubSecMask: MvNovaStructTime.h)
// ---------------------------------------------------------------------------------------------

inline constexpr uint32_t CSoWiBitUInt32 = 0xFFFFFFFEu;
// All ones except bit 0, like the 32-bit mask above, so an AND clears the lowest bit and keeps the
// others: 7 becomes 6, and 6 stays 6.
inline constexpr uint64_t CSoWiBitUInt64 = 0xFFFFFFFFFFFFFFFEull;

// Event groups judged per 10-minute interval.
inline constexpr TNovaEvtGrpSet CNova10mSet{Mv_U, Mv_UHN, Mv_THD, Mv_UU, Mv_PST, Mv_PLT, Mv_FC, Mv_US};
// Groups that report an end value.
inline constexpr TNovaEvtGrpSet CNovaStopSet{Mv_DIP, Mv_SWELL, Mv_INT, Mv_RVC};
// Overlaps CNovaStopSet in Mv_RVC, so these sets are separate questions about a group, not a
// division into classes.
inline constexpr TNovaEvtGrpSet CNovaOther{Mv_RVC, Mv_TMP};
// Contains the whole of CMvEvt10ms plus evtFC, evtUS and evtAna. A group added to the smaller set
// belongs here as well if that relation is to hold.
inline constexpr TMvEvtGrpSet CMvEvtFast{evtFC, evtUS, evtOV, evtVS, evtVD, evtRVC, evtDD, evtINT, evtAna};
inline constexpr TMvEvtGrpSet CMvEvt10ms{evtOV, evtVS, evtVD, evtRVC, evtDD, evtINT};
// Shares no group with CMvEvtFast. Some groups, such as evtSys and evtBin, are in neither, so "not
// fast" does not mean slow.
inline constexpr TMvEvtGrpSet CMvEvtSlow{evtPST, evtSVC, evtTHD, evtHN, evtUU, evtPLT};
// evtRS is left out and belongs to none of the event sets here.
inline constexpr TMvEvtGrpSet CMvEvtRecABC{evtRA, evtRB, evtRC};
// Built from the enumeration itself, so a new report quantity joins without a change here.
inline constexpr TRepMeasureSet C10mRepAllMeasSet = TRepMeasureSet::All();
// Frequency, unbalance and voltage quantities. The ranges end at phase 3, so repHrmUN and repFBUN
// stay out; ending them at the N member would add the neutral.
inline constexpr TRepMeasureSet C10mRepENMeasSet =
    TRepMeasureSet{repF, repUU} + TRepMeasureSet::Range(repU1, repU3) + TRepMeasureSet::Range(repThdU1, repThdU3) +
    TRepMeasureSet::Range(repHrmU1, repHrmU3) + TRepMeasureSet::Range(repFBU1, repFBU3);
// Has no member in common with C10mRepENMeasSet, so the union of the two counts no quantity twice.
// It does not complete that set to C10mRepAllMeasSet: powers, for one, are in neither.
inline constexpr TRepMeasureSet C10mRepHrmISet =
    TRepMeasureSet::Range(repI1, repI3) + TRepMeasureSet::Range(repThdI1, repThdI3) +
    TRepMeasureSet::Range(repIHrmU1, repIHrmU3) + TRepMeasureSet::Range(repHrmI1, repHrmI3) +
    TRepMeasureSet::Range(repIHrmI1, repIHrmI3) + TRepMeasureSet::Range(repFBI1, repFBI3);
// Long-term flicker alone. These three are also part of C10mRepAllMeasSet, but not of the two
// narrower sets above.
inline constexpr TRepMeasureSet C2hRepMeasSet{repPlt1, repPlt2, repPlt3};
// Ordinals of enumerations declared elsewhere (record types, header kinds).
inline constexpr TOrdinalSet16 CAdmisRecTypSet{1, 2, 4, 5, 11};
// Ordinals 0 to 4, both ends included.
inline constexpr TOrdinalSet16 CHeaderTyp = TOrdinalSet16::Range(0, 4);
// Index 0 selects the relative unit and index 1 the absolute one.
inline constexpr std::array<char, 2> CCurHrmUnt = {'%', 'A'};

// Default harmonic limits in percent of the fundamental, orders 0..50.
inline constexpr THrm CDefHrms = {
    1,   100, 2,     5,     1,   6,     0.5, 5,     0.5,   1.5,   0.5,  // 0..10
    3.5, 0.5, 3,     0.5,   0.5, 0.5,   2,   0.5,   1.5,   0.5,        // 11..20
    0.5, 0.5, 1.5,   0.5,   1.5, 0.2,   0.2, 0.2,   0.631, 0.2,        // 21..30
    0.603, 0.2, 0.2, 0.2,   0.557, 0.2, 0.537, 0.2, 0.2,   0.2,        // 31..40
    0.504, 0.2, 0.49, 0.2,  0.2, 0.2,   0.465, 0.2, 0.455, 0.2};       // 41..50

// Value groups of each main group.
inline constexpr std::array<TMvValGrpSet, EnumCount<TMainGrp>> CMainNode = {
    TMvValGrpSet{valfrq, valfext},
    TMvValGrpSet{valule, valull, valuext_le, valuext_ll, valthdu, valthduextr, valpwhdu, valpst, valpstext,
                 valplt, valuu, valus, valusext, valhrmuo, valhrmue, valmhrmu, valihrmu, valphrmu, valfbandu},
    TMvValGrpSet{valil, valiext, vali_rcm, valthdi, valthdiextr, valthci, valtddi, valpwhdi, valui, valfac,
                 valhrmio, valhrmie, valhrmircme, valhrmircmo, valmhrmi, valihrmi, valphrmi, valhrmui, valfbandi,
                 valircmo, valircme},
    TMvValGrpSet{valpwrp, valhrmp, valpwrq, valhrmq, valpwrs, valhrms, valpext, valang, valhrmang, valcosphi,
                 valpf, valqf},
    TMvValGrpSet{valengp, valengq, valengpin, valengpout, valengqin, valengqout, valengs, valengsin, valengsout,
                 valengqdist, valengtanphi},
    TMvValGrpSet{},
};

// Value groups of the voltage, current and power harmonics and of the frequency bands.
inline constexpr TMvValGrpSet CMainHrmUSet = {valhrmuo, valhrmue, valmhrmu, valihrmu, valphrmu};
// The harmonic part of the mgI set in CMainNode; totals such as valthdi are not in it. A new
// current harmonic group has to be entered in both places.
inline constexpr TMvValGrpSet CMainHrmISet = {valhrmio, valhrmie, valhrmircme, valhrmircmo,
                                              valmhrmi, valihrmi, valphrmi, valhrmui};
// The three are a part of the mgP set in CMainNode.
inline constexpr TMvValGrpSet CMainHrmPwr = {valhrmp, valhrmq, valhrms};
// Crosses the main groups: valfbandu belongs to mgU and valfbandi to mgI. Neither is in the
// harmonic sets above, so a test for spectra must ask here too.
inline constexpr TMvValGrpSet CMainBandSet = {valfbandu, valfbandi};
inline constexpr std::string_view CComtrade = "Comtrade";

// Report quantities of each quantity group.
inline constexpr std::array<TRepMeasureSet, EnumCount<TGrpMeasure>> CMeasure = {
    TRepMeasureSet{repF},
    TRepMeasureSet{repUU},
    TRepMeasureSet::Range(repU1, repU3),
    TRepMeasureSet::Range(repUS1, repUS3),
    TRepMeasureSet::Range(repThdU1, repThdU3),
    TRepMeasureSet::Range(repPst1, repPst3),
    TRepMeasureSet::Range(repPlt1, repPlt3),
    TRepMeasureSet::Range(repI1, repI3),
    TRepMeasureSet::Range(repThdI1, repThdI3),
    TRepMeasureSet::Range(repPhi1, repPhi3) + TRepMeasureSet{repCosPhi},
    TRepMeasureSet{repP, repP1},
    TRepMeasureSet{repPF},
    TRepMeasureSet{repQ, repQ1},
    TRepMeasureSet{repD},
    TRepMeasureSet{repS},
    TRepMeasureSet::Range(repHrmU1, repHrmUN),
    TRepMeasureSet::Range(repIHrmU1, repIHrmUN),
    TRepMeasureSet::Range(repFBU1, repFBUN),
    TRepMeasureSet::Range(repHrmI1, repHrmI3),
    TRepMeasureSet::Range(repIHrmI1, repIHrmI3),
    TRepMeasureSet::Range(repFBI1, repFBI3),
};

namespace novadetail {
using TVSEPhaseRow = std::array<TVSEXMLPhase, EnumCount<TRepMeasure>>;

// Phase of each report quantity in the VSE XML export; row 1 is for three-wire systems.
constexpr std::array<TVSEPhaseRow, 2> MakeVSEPhase()
{
    // Row 0 serves four-wire and row 1 three-wire systems, the order in which GetVSEPhase picks
    // them.
    std::array<TVSEPhaseRow, 2> t{};
    // The fill must come first. A zeroed entry would mean xpL1, so quantities that get no phase
    // below, such as repF and the powers, would be exported as phase 1. It also gives the neutral
    // members, such as repHrmUN, their right value.
    for (auto& row : t) row.fill(xpN);
    // First member of each voltage triple; the loop reaches the other two by adding k. A triple
    // whose members are not consecutive must not be listed here, as it would overwrite its
    // neighbours.
    constexpr std::array<TRepMeasure, 8> voltFirst = {repU1,   repUS1,   repThdU1,  repPst1,
                                                      repPlt1, repHrmU1, repIHrmU1, repFBU1};
    // Kept apart from the voltages because a conductor's current stays a conductor quantity in
    // either wiring.
    constexpr std::array<TRepMeasure, 6> currFirst = {repI1, repThdI1, repPhi1, repHrmI1, repIHrmI1, repFBI1};
    for (int k = 0; k < 3; ++k) {
        for (auto f : voltFirst) {
            // With k = 1, repU1 + 1 is repU2, which gets xpL2 in row 0 and xp23 in row 1: without
            // a neutral the voltages are those between conductors.
            t[0][f + k] = TVSEXMLPhase(xpL1 + k);
            t[1][f + k] = TVSEXMLPhase(xp12 + k);
        }
        for (auto f : currFirst) t[0][f + k] = t[1][f + k] = TVSEXMLPhase(xpL1 + k);
    }
    // Unbalance describes the three phases together, hence the same value in both rows.
    t[0][repUU] = t[1][repUU] = xp123;
    return t;
}

// Data kind of each report quantity in the VSE XML export.
constexpr std::array<TVSEXMLInterData, EnumCount<TRepMeasure>> MakeVSEInterData()
{
    // Quantities not named below keep inDum, among them repF, long-term flicker, angles, powers
    // and the frequency bands.
    std::array<TVSEXMLInterData, EnumCount<TRepMeasure>> t{};
    t.fill(inDum);
    // Fills lo to hi with both ends included, so set(repHrmU1, repHrmUN, ...) covers four
    // quantities, the neutral too. It relies on the order of TRepMeasure.
    auto set = [&t](TRepMeasure lo, TRepMeasure hi, TVSEXMLInterData v) {
        // The counter is an int because a plain enumeration has no ++; lo and hi convert to int by
        // themselves.
        for (int i = lo; i <= hi; ++i) t[i] = v;
    };
    set(repUU, repUU, inSymU);
    set(repU1, repU3, inURMS);
    set(repUS1, repUS3, inTRA);
    set(repThdU1, repThdU3, inTHDU);
    set(repPst1, repPst3, inF_Pst);
    set(repI1, repI3, inIRMS);
    set(repThdI1, repThdI3, inTHDI);
    set(repHrmU1, repHrmUN, inHMU);
    set(repIHrmU1, repIHrmUN, inIHMU);
    set(repHrmI1, repHrmI3, inHMI);
    set(repIHrmI1, repIHrmI3, inIHMI);
    return t;
}
}  // namespace novadetail

// Computed during compilation, so it can be used from any static initialiser. Index by
// [threeWire][quantity] and check the quantity first, as operator[] does not check the range.
inline constexpr std::array<novadetail::TVSEPhaseRow, 2> CVSEXMLPhase = novadetail::MakeVSEPhase();
// One row is enough, since the data kind does not depend on the wiring.
inline constexpr std::array<TVSEXMLInterData, EnumCount<TRepMeasure>> CVSEXMLInterData =
    novadetail::MakeVSEInterData();

// ---------------------------------------------------------------------------------------------
// Resource texts (shown to users)
// ---------------------------------------------------------------------------------------------

// Display kinds of the live views
inline constexpr std::string_view _SsdPanel = "Messwert-Panel";
inline constexpr std::string_view _SsdOsziTime = "Online-Oszilloskop";
inline constexpr std::string_view _SsdOsziFFT = "Online-Spektrum";
inline constexpr std::string_view _SsdVecDiag = "Zeiger-Diagramm";
inline constexpr std::string_view _SsdLoadFlow = "Lastfluss-Diagramm";
inline constexpr std::string_view _SsdHrmULE = "Harmonische der Leiter-Erd-Spannungen";
// Phase-to-phase counterpart of the text above; views for three-wire systems have no
// phase-to-earth voltages to show.
inline constexpr std::string_view _SsdHrmULL = "Harmonische der Leiter-Leiter-Spannungen";
inline constexpr std::string_view _SsdHrmIL = "Harmonische der Leiter-Ströme";
inline constexpr std::string_view _SsdIHrmULE = "Zwischenharmonische der Leiter-Erd-Spannungen";
inline constexpr std::string_view _SsdIHrmULL = "Zwischenharmonische der Leiter-Leiter-Spannungen";
inline constexpr std::string_view _SsdIHrmIL = "Zwischenharmonische der Leiter-Ströme";

// Quantity groups (CGrpMeasureTxt; _SValPwrPBO, _SValPwrQBO and _SpdcFact are used on their own)
inline constexpr std::string_view _SValFrq = "Frequenz";
inline constexpr std::string_view _SValUnbalance = "Unsymmetrie Spannung";
inline constexpr std::string_view _SValVoltage = "Spannung";
inline constexpr std::string_view _SValSignalVolt = "Signalspannung";
inline constexpr std::string_view _SValTHDVoltage = "THD Spannung";
inline constexpr std::string_view _SValFlickerPst = "Kurzzeit-Flicker";
inline constexpr std::string_view _SValFlickerPlt = "Langzeit-Flicker";
inline constexpr std::string_view _SValIL = "Leiter-Strom";
inline constexpr std::string_view _SValTHDCurrent = "THD Strom";
inline constexpr std::string_view _SValCosPhi = "Cos Phi";
inline constexpr std::string_view _SValPwrP = "Wirkleistung";
inline constexpr std::string_view _SValPwrPBO = "Grundschwingungs-Wirkleistung";
inline constexpr std::string_view _SValPwrFactor = "Wirkfactor";
inline constexpr std::string_view _SValPwrQ = "Blindleistung";
inline constexpr std::string_view _SValPwrQBO = "Grundschwingungs-Blindleistung";
inline constexpr std::string_view _SValPwrD = "Verzerrungs-Blindleistung";
inline constexpr std::string_view _SValPwrS = "Scheinleistung";
inline constexpr std::string_view _SpdcFact = "Faktoren";
inline constexpr std::string_view _SpdcHrmU = "Harmonische Spannnung";
inline constexpr std::string_view _SpdcHrmI = "Harmonische Strom";
inline constexpr std::string_view _SpdcInterHrmU = "Zwischenharmonische Spannnung";
inline constexpr std::string_view _SpdcInterHrmI = "Zwischenharmonische Strom";
inline constexpr std::string_view _SpdcFrqBandU = "Frequenzband Spannnung";
inline constexpr std::string_view _SpdcFrqBandI = "Frequenzband Strom";

// Voltage levels (texts of CVoltLevel)
inline constexpr std::string_view _SLowVolt = "Niederspannung";
// GetVoltLevel chooses this level above 1000 V and up to 40000 V inclusive.
inline constexpr std::string_view _SMediumVol = "Mittelspannung";
inline constexpr std::string_view _SHighVolt = "Hochspannung";

// Wiring text
inline constexpr std::string_view _SMainsInfo = "%s-Leiter-Netz";

// EN 50160 periods and frequency ranges
inline constexpr std::string_view _SMvDay = "Tag";
inline constexpr std::string_view _SMvWeek = "Woche";
inline constexpr std::string_view _SMvYear = "Jahr";
inline constexpr std::string_view _SMv_DFN = "Frequenzabweichung nah";
inline constexpr std::string_view _SMv_DFW = "Frequenzabweichung weit";

// Event groups of the Nova devices (texts of CNovaEvtTxt, index = TNovaEvtGrp)
inline constexpr std::string_view _SMv_U = "10min-Spannungseffektivwert [V]";
inline constexpr std::string_view _SMv_UHN = "Verletzung 10min-Spannungsharmonische-Effektivwert [V]";
inline constexpr std::string_view _SMv_THD = "Verletzung 10min-THD [%]";
inline constexpr std::string_view _SMv_UU = "Verletzung 10min-Spannungsunsymmetrie [%]";
inline constexpr std::string_view _SMv_PST = "Verletzung Kurzzeitflicker [-]";
inline constexpr std::string_view _SMv_PLT = "Verletzung Langzeitflicker [-]";
// Belongs to Mv_FC, although the name ends in F. The interval in the text is 10 s, unlike the 10
// minutes of the texts before it.
inline constexpr std::string_view _SMv_F = "Verletzung 10s-Netzfrequenz [Hz]";
inline constexpr std::string_view _SMv_US = "Verletzung 150/180T-Signalspannung [V]";
inline constexpr std::string_view _SMv_DIPSTART = "Spannungseinbruch, Auslösespannung [V]";
// Text of Mv_DIP, the end of the event. The start text reports the voltage that triggered, this
// one the lowest voltage reached over all phases, so the numbers of the two events differ in
// meaning.
inline constexpr std::string_view _SMv_DIPSTOP = "Spannungseinbruch, Minimalwert aller Spannungen [V]";
inline constexpr std::string_view _SMv_SWELLSTART = "Überspannung, Auslösespannung [V]";
// Text of Mv_SWELL; here the extreme is the highest voltage, the mirror image of the dip.
inline constexpr std::string_view _SMv_SWELLSTOP = "Überspannung, Maximalwert aller Spannungen [V]";
inline constexpr std::string_view _SMv_INTSTART = "Unterbrechung, Auslösespannung [V]";
inline constexpr std::string_view _SMv_INTSTOP = "Unterbrechung, Minimalwert aller Spannungen [V]";
// Text of Mv_RVC, which has an end value but no start text. The unit is percent, not volts as in
// the dip and swell texts.
inline constexpr std::string_view _SMv_RVCSTOP = "Spannungsschwankung, gr. Abweichung aller Phasen [%]";
inline constexpr std::string_view _SMv_RCM = "Differenzstrommessung";
inline constexpr std::string_view _SMv_TMP = "Temperatur";

// Trigger bits of the Tornet recorder A/B (texts of CTornetRecABTrigger) and S (texts of CTornetRecSTrigger)
inline constexpr std::string_view _SBit_NR_REC_LT1 = "Verletzung untere Schwelle U1E";
inline constexpr std::string_view _SBit_NR_REC_LT2 = "Verletzung untere Schwelle U2E";
inline constexpr std::string_view _SBit_NR_REC_LT3 = "Verletzung untere Schwelle U3E";
inline constexpr std::string_view _SBit_NR_REC_LT12 = "Verletzung untere Schwelle U12";
inline constexpr std::string_view _SBit_NR_REC_LT23 = "Verletzung untere Schwelle U23";
inline constexpr std::string_view _SBit_NR_REC_LT31 = "Verletzung untere Schwelle U31";
// Stands at ordinal 7; the unused ordinal 6 before it has no constant and appears as "" in the
// table.
inline constexpr std::string_view _SBit_NR_REC_TRGRX = "Extern Trigger empfangen";
inline constexpr std::string_view _SBit_NR_REC_UT1 = "Verletzung obere Schwelle U1E";
inline constexpr std::string_view _SBit_NR_REC_UT2 = "Verletzung obere Schwelle U2E";
inline constexpr std::string_view _SBit_NR_REC_UT3 = "Verletzung obere Schwelle U3E";
inline constexpr std::string_view _SBit_NR_REC_UT12 = "Verletzung obere Schwelle U12";
inline constexpr std::string_view _SBit_NR_REC_UT23 = "Verletzung obere Schwelle U23";
inline constexpr std::string_view _SBit_NR_REC_UT31 = "Verletzung obere Schwelle U31";
inline constexpr std::string_view _SBit_NR_REC_UTNE = "Verletzung obere Schwelle UNE";
// One bit for software and binary triggers together; the bits for a falling and a rising binary
// input are separate.
inline constexpr std::string_view _SBit_NR_REC_TRGSW = "Trigger durch Software/Binär";
inline constexpr std::string_view _SBit_NR_REC_STP1 = "Phasensprung U1E";
inline constexpr std::string_view _SBit_NR_REC_STP2 = "Phasensprung U2E";
inline constexpr std::string_view _SBit_NR_REC_STP3 = "Phasensprung U3E";
inline constexpr std::string_view _SBit_NR_REC_STP12 = "Phasensprung U12";
inline constexpr std::string_view _SBit_NR_REC_STP23 = "Phasensprung U23";
inline constexpr std::string_view _SBit_NR_REC_STP31 = "Phasensprung U31";
inline constexpr std::string_view _SBit_NR_REC_TRANSREC = "synchrone Triggerung Transientenrekorder";
inline constexpr std::string_view _SBit_NR_REC_TRG_INTV = "Intervall-Trigger (zeitgesteuert durch MCU)";
inline constexpr std::string_view _SBit_NR_REC_ST1 = "Effektivwertsprung U1E";
inline constexpr std::string_view _SBit_NR_REC_ST2 = "Effektivwertsprung U2E";
inline constexpr std::string_view _SBit_NR_REC_ST3 = "Effektivwertsprung U3E";
inline constexpr std::string_view _SBit_NR_REC_ST12 = "Effektivwertsprung U12";
inline constexpr std::string_view _SBit_NR_REC_ST23 = "Effektivwertsprung U23";
inline constexpr std::string_view _SBit_NR_REC_ST31 = "Effektivwertsprung U31";
inline constexpr std::string_view _SBit_NR_REC_STNE = "Effektivwertsprung UNE";
inline constexpr std::string_view _SBit_NR_REC_LT1_I = "Verletzung untere Schwelle I1";
inline constexpr std::string_view _SBit_NR_REC_LT2_I = "Verletzung untere Schwelle I2";
inline constexpr std::string_view _SBit_NR_REC_LT3_I = "Verletzung untere Schwelle I3";
inline constexpr std::string_view _SBit_NR_REC_UT1_I = "Verletzung obere Schwelle I1";
inline constexpr std::string_view _SBit_NR_REC_UT2_I = "Verletzung obere Schwelle I2";
inline constexpr std::string_view _SBit_NR_REC_UT3_I = "Verletzung obere Schwelle I3";
// The S in the name stands where the text says IN, and the same holds for _SBit_NR_REC_STS_I.
inline constexpr std::string_view _SBit_NR_REC_UTS_I = "Verletzung obere Schwelle IN";
inline constexpr std::string_view _SBit_NR_REC_ST1_I = "Stromsprung I1";
inline constexpr std::string_view _SBit_NR_REC_ST2_I = "Stromsprung I2";
inline constexpr std::string_view _SBit_NR_REC_ST3_I = "Stromsprung I3";
inline constexpr std::string_view _SBit_NR_REC_STS_I = "Stromsprung IN";
inline constexpr std::string_view _SBit_NR_REC_ET1 = "Hüllkurventrigger U1";
inline constexpr std::string_view _SBit_NR_REC_ET2 = "Hüllkurventrigger U2";
inline constexpr std::string_view _SBit_NR_REC_ET3 = "Hüllkurventrigger U3";
inline constexpr std::string_view _SBit_NR_REC_ET12 = "Hüllkurventrigger U12";
inline constexpr std::string_view _SBit_NR_REC_ET23 = "Hüllkurventrigger U23";
inline constexpr std::string_view _SBit_NR_REC_ET31 = "Hüllkurventrigger U31";
inline constexpr std::string_view _SBit_NR_REC_ETNE = "Hüllkurventrigger UN";
// Ordinals 56 to 58 show their short name to the user instead of a German text.
inline constexpr std::string_view _SBit_NR_REC_STF = "STF";
inline constexpr std::string_view _SBit_NR_REC_LTF = "LTF";
inline constexpr std::string_view _SBit_NR_REC_UTF = "UTF";
inline constexpr std::string_view _SBit_NR_REC_BIN_F = "Binäreingang, fallende Flanke";
inline constexpr std::string_view _SBit_NR_REC_BIN_R = "Binäreingang, steigende Flanke";
inline constexpr std::string_view _SBit_NR_REC_DYNAMIC = "Dynamic";
// These seven belong to TTornetRecSTrg, whose ordinals start again at 0, so an S trigger value
// must not be used with the A/B table.
inline constexpr std::string_view _SBIT_NR_RECS_US1 = "Rundsteuersignal auf U1";
inline constexpr std::string_view _SBIT_NR_RECS_US2 = "Rundsteuersignal auf U2";
inline constexpr std::string_view _SBIT_NR_RECS_US3 = "Rundsteuersignal auf U3";
inline constexpr std::string_view _SBIT_NR_RECS_USNE = "Rundsteuersignal auf UN";
inline constexpr std::string_view _SBIT_NR_RECS_US12 = "Rundsteuersignal auf U12";
inline constexpr std::string_view _SBIT_NR_RECS_US23 = "Rundsteuersignal auf U23";
inline constexpr std::string_view _SBIT_NR_RECS_US31 = "Rundsteuersignal auf U31";

// Texts per value; empty where a value has none (Mv_Other, the BIT_REC_empty_ bits).
inline constexpr std::array<std::string_view, EnumCount<TGrpMeasure>> CGrpMeasureTxt = {
    _SValFrq,       _SValUnbalance, _SValVoltage, _SValSignalVolt, _SValTHDVoltage, _SValFlickerPst,
    _SValFlickerPlt, _SValIL,       _SValTHDCurrent, _SValCosPhi, _SValPwrP,        _SValPwrFactor,
    _SValPwrQ,      _SValPwrD,      _SValPwrS,    _SpdcHrmU,      _SpdcInterHrmU,  _SpdcFrqBandU,
    _SpdcHrmI,      _SpdcInterHrmI, _SpdcFrqBandI};
// Ordered like TVoltLevel, so the result of GetVoltLevel can be the index directly.
inline constexpr std::array<std::string_view, EnumCount<TVoltLevel>> CVoltLevel = {_SLowVolt, _SMediumVol,
                                                                                  _SHighVolt};
// Entries match TNovaEvtGrp by position alone. The "" for Mv_Other must stay, as without it each
// text would move to the group before it.
inline constexpr std::array<std::string_view, EnumCount<TNovaEvtGrp>> CNovaEvtTxt = {
    "",           _SMv_U,         _SMv_UHN,      _SMv_THD,        _SMv_UU,      _SMv_PST,
    _SMv_PLT,     _SMv_F,         _SMv_US,       _SMv_DIPSTART,   _SMv_DIPSTOP, _SMv_SWELLSTART,
    _SMv_SWELLSTOP, _SMv_INTSTART, _SMv_INTSTOP, _SMv_RVCSTOP,    _SMv_RCM,     _SMv_TMP};
// Each entry's position is a bit number, and the compiler does not check the match. Leaving out
// one "" would give the texts after it to the wrong bits and still compile, since missing entries
// at the end become empty. Example: with the "" at 6 gone, bit 7 would show the text of UT1.
inline constexpr std::array<std::string_view, EnumCount<TTornetRecABTrg>> CTornetRecABTrigger = {
    _SBit_NR_REC_LT1,
    _SBit_NR_REC_LT2,
    _SBit_NR_REC_LT3,
    _SBit_NR_REC_LT12,
    _SBit_NR_REC_LT23,
    _SBit_NR_REC_LT31,
    "",
    _SBit_NR_REC_TRGRX,
    _SBit_NR_REC_UT1,
    _SBit_NR_REC_UT2,
    _SBit_NR_REC_UT3,
    _SBit_NR_REC_UT12,
    _SBit_NR_REC_UT23,
    _SBit_NR_REC_UT31,
    _SBit_NR_REC_UTNE,
    _SBit_NR_REC_TRGSW,
    _SBit_NR_REC_STP1,
    _SBit_NR_REC_STP2,
    _SBit_NR_REC_STP3,
    _SBit_NR_REC_STP12,
    _SBit_NR_REC_STP23,
    _SBit_NR_REC_STP31,
    _SBit_NR_REC_TRANSREC,
    _SBit_NR_REC_TRG_INTV,
    _SBit_NR_REC_ST1,
    _SBit_NR_REC_ST2,
    _SBit_NR_REC_ST3,
    _SBit_NR_REC_ST12,
    _SBit_NR_REC_ST23,
    _SBit_NR_REC_ST31,
    _SBit_NR_REC_STNE,
    "",
    _SBit_NR_REC_LT1_I,
    _SBit_NR_REC_LT2_I,
    _SBit_NR_REC_LT3_I,
    "",
    _SBit_NR_REC_UT1_I,
    _SBit_NR_REC_UT2_I,
    _SBit_NR_REC_UT3_I,
    _SBit_NR_REC_UTS_I,
    _SBit_NR_REC_ST1_I,
    _SBit_NR_REC_ST2_I,
    _SBit_NR_REC_ST3_I,
    _SBit_NR_REC_STS_I,
    "",
    "",
    "",
    "",
    _SBit_NR_REC_ET1,
    _SBit_NR_REC_ET2,
    _SBit_NR_REC_ET3,
    _SBit_NR_REC_ET12,
    _SBit_NR_REC_ET23,
    _SBit_NR_REC_ET31,
    _SBit_NR_REC_ETNE,
    "",
    _SBit_NR_REC_STF,
    _SBit_NR_REC_LTF,
    _SBit_NR_REC_UTF,
    "",
    _SBit_NR_REC_BIN_F,
    _SBit_NR_REC_BIN_R,
    "",
    _SBit_NR_REC_DYNAMIC,
};
// Has a text for each of its seven bits, so unlike the A/B table there is no empty entry to
// handle.
inline constexpr std::array<std::string_view, EnumCount<TTornetRecSTrg>> CTornetRecSTrigger = {
    _SBIT_NR_RECS_US1,
    _SBIT_NR_RECS_US2,
    _SBIT_NR_RECS_US3,
    _SBIT_NR_RECS_USNE,
    _SBIT_NR_RECS_US12,
    _SBIT_NR_RECS_US23,
    _SBIT_NR_RECS_US31,
};

// ---------------------------------------------------------------------------------------------
// Records of settings
// ---------------------------------------------------------------------------------------------

// Basic device settings as the report and visualisation code keep them.
struct TBasicSetup {
    // A fresh object is three-wire, whereas CBasicSetup is four-wire. Code that wants the defaults
    // must copy CBasicSetup rather than construct a TBasicSetup.
    TLeiterSys FLtrSys = ls3Ltr;
    std::string FMvHWID;
    std::string FSerialNo;
    std::string FFirmWare;
    std::string FStreet;
    std::string FStreetNo;
    std::string FZip;
    std::string FCity;
    std::array<std::string, 4> FAnaName;
    std::array<std::string, 4> FAnaUnit;
    int32_t TmShiftMin = 0;
    float FFNom = 0;
    // In CBasicSetup the frequency limits are absolute: 49.5 and 50.5 around an FFNom of 50.
    // Changing FFNom leaves them as they are, so set the three together.
    float FTFCL = 0;
    float FTFCU = 0;
    float FFN = 0;
    float FUCLL = 0;
    float FINom = 0;
    float FUS = 0;
    // Primary and secondary values are 100 to 100 for voltage and 1 to 1 for current in
    // CBasicSetup, a ratio of 1. In a fresh object both are 0, and dividing them would give NaN.
    std::array<double, 4> UPri{};
    std::array<double, 4> USek{};
    std::array<double, 4> IPri{};
    std::array<double, 4> ISek{};
    // CBasicSetup has 106 and 94 here, 6 to either side of 100, and the same pair for the _ll
    // members. The two pairs are stored separately, so a change to one does not reach the other.
    double tvs_le = 0;
    double tvd_le = 0;
    double tvs_ll = 0;
    double tvd_ll = 0;
    double TFVC = 0;
    double tint = 0;
    double TOV = 0;
    double TNE = 0;
    // Lower and upper value of one band, 90 and 110 in CBasicSetup; both are 0 in a fresh object,
    // which leaves the band without width.
    double TSVCL = 0;
    double TSVCU = 0;
    double FSVC = 0;
    double tuu = 0;
    double FUU = 0;
    double tthd = 0;
    double FHD = 0;
    double tplt = 0;
    double FPLT = 0;
    double tus = 0;
    int32_t DSI = 0;

    // False for both four-wire kinds, ls4L3x1p included. The result can serve as the threeWire
    // argument of the TRepVari getters.
    bool Is3Ltr() const { return FLtrSys == ls3Ltr; }
    std::string GetLSInfo() const;  // "3L-Leiter-Netz", "4L/3p-Leiter-Netz", "4L/1p-Leiter-Netz"
};

// Residual-current settings (the names of mv_context_t).
struct TRCMSetup {
    // The members up to dirdp, with the exception of none, recur under the same names in
    // TMvDBCtxRec, so copying between the two goes member by member.
    float irScal = 0;
    float knir = 0;
    float irn = 0;
    float irw = 0;
    float ira = 0;
    float irhys = 0;
    float td = 0;
    float hysp_ir = 0;
    float tru_r = 0;
    float trs_r = 0;
    uint32_t ityp = 0;
    float irmax = 0;
    float dirdp = 0;
    // This member and the two after it have no counterpart in TMvDBCtxRec or in the keys of
    // TMorvaneCtx, so they are lost when settings travel through either.
    uint32_t ctTyp = 0;
    uint32_t peak_q = 0;
    uint32_t avgFilt_m = 0;
};

// The measurement context as the database keeps it.
struct TMvDBCtxRec {
    // Members correspond to the keys of TMorvaneCtx by name. The link is not made by the compiler:
    // a new context value needs an enumerator there and a member here.
    std::string sernum;
    std::string station;
    std::string groupname;
    std::string plant;
    std::string field;
    // The upper-case letter differs from the key scdevice, as it does in streetNo, AnaName and
    // AnaUnit, so a match of key and member name must ignore case.
    std::string Device;
    std::string street;
    std::string streetNo;
    std::string zip;
    std::string city;
    std::string AnaName;
    // One name and one unit here, whereas TBasicSetup has four of each.
    std::string AnaUnit;
    std::string gps;
    uint32_t sngHour = 0;
    uint32_t minute = 0;
    uint32_t netz = 0;
    uint32_t nxs = 0;
    uint32_t mxm = 0;
    uint32_t nmax = 0;
    // An initialiser applies to its own variable only, so each member in these lists needs its "=
    // 0". One added without it would hold an undefined value in a locally created record.
    float knu = 0, kni = 0, inom = 0, uc = 0, fnom = 0, fs = 0, brvc = 0, trvc = 0, tvd = 0, tvs = 0;
    float tint = 0, tfl = 0, tfu = 0, tvl = 0, tvu = 0, tthd = 0, tuu = 0, tpst = 0, tplt = 0, tus = 0;
    float tusr = 0, tu_f = 0, tl_f = 0, tsw_f = 0;
    // Suffixes separate the voltage references: _le and _ne have a counterpart group _ll below,
    // and trsp_le exists for _le alone.
    float tru_le = 0, trl_le = 0, trs_le = 0, trsp_le = 0, tru_ne = 0, trs_ne = 0;
    float tru_ll = 0, trl_ll = 0, trs_ll = 0, te_le = 0, te_ll = 0, te_ne = 0;
    float utps = 0, ltps = 0, tns = 0, tzs = 0;
    float tru_l = 0, trl_l = 0, trs_l = 0, tru_n = 0, trs_n = 0;
    // Holds orders 2 to 50, so order n is thn[n - 2]. GetMorvaneCtxTyp reduces a numbered key to
    // scthn, which leaves it to the caller to parse the number and apply this offset.
    THrmArr_2_50 thn{};
    // The same ten residual-current values, in the same order, open TRCMSetup.
    float irScal = 0, knir = 0, irn = 0, irw = 0, ira = 0, irhys = 0, td = 0, hysp_ir = 0, tru_r = 0, trs_r = 0;
    // Four elements numbered from 0, without an offset. The numbered keys all resolve to screcorr,
    // and those of the next member to scimcorr.
    TCorrArr_0_3 recorr{};
    TCorrArr_0_3 imcorr{};
    uint32_t ityp = 0;
    float irmax = 0;
    float dirdp = 0;
    std::string factoryIdent;
    std::string factoryDesig;
};

// One report symbol.
struct TRepVari {
    std::string Sym;
    std::string Syno;
    // Used by the getters as an index into the VSE tables. A value from outside may exceed the
    // enumeration, so they test the range first and fall back to xpN or inDum.
    TRepMeasure rm = repF;
    uint8_t hh = 0;
    TmsModul ms = ms0;
    // False in a fresh object, whose rm nevertheless reads as repF. The getters do not look at
    // this flag, so the caller has to test it before using their results.
    bool valid = false;

    // Depends on rm alone, plus the wiring for repU1 to repU3; hh and ms do not enter.
    TNrmStatThresh GetNrmStat(bool threeWire) const;
    // For repU2 the result is xpL2 with four wires and xp23 with three.
    TVSEXMLPhase GetVSEPhase(bool threeWire) const;
    TVSEXMLInterData GetVSEInterData() const;
};

// One value of a statistics series.
struct TStatRec {
    TDateTime DT = 0;
    double VV = 0;
};

// Alternative views of one 8-byte word.
union TmsModulVar {
    // Clears the widest member, so the whole word is 0 whichever view is used next.
    TmsModulVar() : vaRaw(0) {}
    uint64_t vaRaw;
    // The union has no destructor that frees anything, so whoever stores a pointer keeps the duty
    // to release its target.
    void* vaPtr;
    // Storing through a narrower member sets just its own bytes. Clear vaRaw first if the full
    // word is compared or saved afterwards.
    int32_t vaInt;
    uint32_t vaUInt;
    TmsModul vaMS;
    // Nothing records which view was stored last; the code that uses the word must know it, and by
    // the language rules should read that same member.
    TmsModulSet vaMSSet;
};
// A member wider than 8 bytes, or one with a stricter layout, would stop the build here.
static_assert(sizeof(TmsModulVar) == 8);

// The 256-bit trigger mask of a recording: eight words, or the set (bit b of word k = trigger 32 k + b).
union TNovaTrgVar {
    // Starts with an empty mask: eight zero words, thus no trigger.
    TNovaTrgVar() : Trg1{} {}
    // Trigger 33 is word 33 / 32 = 1, bit 33 % 32 = 1. GetNovaTrgSet fills this view from text and
    // then copies bit by bit into a separate set instead of reading Trg2.
    triggerDE_t Trg1;
    TNovaTrgDESet Trg2;
};
// Both views must cover exactly the same 32 bytes; otherwise some triggers would be visible in one
// of them alone.
static_assert(sizeof(TNovaTrgVar) == 32);

// A bit list with a size that grows when a bit past its end is set.
class TExtBits {
public:
    // Explicit, so that a plain number is not taken for a bit list by accident. The bits start
    // clear.
    explicit TExtBits(size_t size = 0) : FBits(size, false) {}
    size_t Size() const { return FBits.size(); }
    // Growing adds clear bits; shrinking discards the bits past the new end, and growing again
    // does not bring them back.
    void SetSize(size_t size) { FBits.resize(size, false); }
    // An index past the end reads as clear instead of failing, which agrees with SetBits ignoring
    // a clear there.
    bool Bits(size_t idx) const { return idx < FBits.size() && FBits[idx]; }
    void SetBits(size_t idx, bool on);

    // Asks whether any bit is set, not whether the size is 0: a list of 8 clear bits counts as
    // empty.
    bool IsEmpty() const;
    // Clears the bits but keeps the size, so indexes remain usable without growing again.
    void ResetItems();
    int NextFreeIdx() const;  // lowest clear bit, -1 if all are set
    int CountItms() const;
    int FirstIdx();           // lowest set bit, which is cleared; -1 if none

private:
    // vector<bool> packs its bits and hands out proxy objects, so no bool* to an element can be
    // taken. Neighbouring bits share storage, so even writes to different indexes from several
    // threads need a lock outside this class.
    std::vector<bool> FBits;
};

// Default basic settings.
extern const TBasicSetup CBasicSetup;

// The device's default SSH account, used where no other login is known for a device. The
// password is a setting (SetNovaDefPassword at start); it is never written to a log or shown.
inline constexpr std::string_view CNovaDefUser = "Morvane";
// Gives a copy: a caller that fetched it before a change goes on using the old text.
std::string GetNovaDefPassword();
// Counts as configured whatever the text is, an empty one included, and takes effect for later
// GetNovaDefPassword calls.
void SetNovaDefPassword(std::string_view password);
void ResetNovaDefPassword();  // back to the built-in default
// Text that may go into a log about the default login: the user and whether the password was
// configured; never the password.
std::string NovaDefLoginLogText();

// ---------------------------------------------------------------------------------------------
// Values and their words
// ---------------------------------------------------------------------------------------------

std::string GetMvValTypNam(TMvValTyp v);
// Counterpart of GetMvValTypNam. Both must use the same prefix "vt", or a written word would not
// be found again.
TMvValTyp GetMvValTypTyp(std::string_view word);
std::string GetMorvaneCtxNam(TMorvaneCtx v);
// A key such as "fnom"; keys "thn<n>", "recorr<n>", "imcorr<n>" give scthn, screcorr, scimcorr.
TMorvaneCtx GetMorvaneCtxTyp(std::string_view key);
std::string GetDBDataTypeNam(TDBDataType v);
// Works with the prefix "db", which the caller leaves off.
TDBDataType GetDBDataTypeTyp(std::string_view word);
std::string GetLanguNam(TLangu v);
// Expects the short word of GetLanguNam, not the display text of CLanguSupport such as "German".
TLangu GetLanguTyp(std::string_view word);
std::string GetImportErrCodeNam(TImportErrCode v);
std::string GetGrpMeasureNam(TGrpMeasure v);
// These name routines yield identifiers taken from the enumerators; for quantity groups, the text
// meant for users is in CGrpMeasureTxt.
std::string GetRepMeasureNam(TRepMeasure v);
std::string GetNovaClassNam(TNovaClass v);
std::string GetTornetRecABTriggerNam(TTornetRecABTrg v);
// Takes the full enumerator name with its BIT_REC_ part, which is also what the Nam routine
// returns.
TTornetRecABTrg GetTornetRecABTriggerTyp(std::string_view word);
std::string GetTornetRecSTriggerNam(TTornetRecSTrg v);
TTornetRecSTrg GetTornetRecSTriggerTyp(std::string_view word);
// "trgMsku1_uv_a" -> "trgu1_uv_a"; the look-up takes the full name or that short word.
std::string GetNovaTrgDENam(TNovaTrgDE v);
// Tries the full name first and compares short words only after that, walking through the names
// until one fits.
TNovaTrgDE GetNovaTrgDETyp(std::string_view word);
// "tc_10min_t" -> "10min"; the look-up takes "10min" as well as "_10min".
std::string GetDataObjNam(TDataObj v);
// Tries the text as it stands between "tc" and "_t" first, then with an underscore added, so the
// stored form needs a single look-up.
TDataObj GetDataObjTyp(std::string_view word);

// ---------------------------------------------------------------------------------------------
// Small routines
// ---------------------------------------------------------------------------------------------

TVoltLevel GetVoltLevel(float uc);               // uc in volts
// Takes the first main group whose CMainNode set contains grp; no value is in two of the sets, so
// the order does not affect the result.
TMainGrp MGrpFromVGrp(TMvValGrp grp);
// Rounds down rather than to the nearest: 4095 gives 2048.
uint16_t NumPowerOfTwo(uint16_t x);              // 1024 .. 32768
// Bands are 200 Hz apart, counted from 1. The range is not checked; 0 would give 1900.
int32_t CalcFBFrequency(int32_t fb);             // centre frequency of frequency band fb (1..35), Hz
// Groups are 50 Hz apart and lie midway between harmonics of a 50 Hz system: group 1 gives 75 Hz,
// between 50 and 100.
int32_t CalcIHrmFrequency(int32_t ih);           // centre frequency of interharmonic group ih, Hz
// An ordinal outside TGrpMeasure gives an empty set, so a loop over the result simply does
// nothing.
TRepMeasureSet GetRepMeasureSet(TGrpMeasure grp);

// Trigger masks stored as 64 hexadecimal digits (eight groups of eight, word 0 first).
TNovaTrgDESet GetNovaTrgSet(std::string_view sym);
// Use GetNovaTrgSet instead where an empty mask must be told from trigger 0.
int GetNovaFstTrg(std::string_view sym);         // lowest trigger set, 0 if none
// Replaces the contents of lst. With nova set it lists the short words, one per set bit, and an
// empty mask leaves the list empty.
void GetNovaTrgLst(std::vector<std::string>& lst, std::string_view sym, bool nova);

}  // namespace mv
