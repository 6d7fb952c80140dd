/*
 * Describes fixed binary records at compile time, lets callers find a description by record name
 * or by class and version number, and reads single numbers out of raw bytes with it. Each table of
 * fields is checked against the compiler's own sizes and offsets, then published through a TSubOf
 * specialization, from which later tables, NovaRecInfo and CAllInfos take it. At run time a caller
 * obtains a TNovaRecInfo, picks a field from it and hands that field with the bytes to
 * GetNovaFieldValue. The descriptions are constants, so no set-up call is needed and the lookups
 * change no shared state.
 */
#include "MvNovaStructInfo.h"

#include <cstring>
#include <type_traits>

namespace mv {

namespace novainfo {

// Matches the exact element type, so whatever is not listed, such as an enum, bool or int16_t,
// falls through to nfkRec; the assertion in Fld then tells real records from unsupported types. A
// new scalar kind has to be added here, in CKindNames and in the switch of GetNovaFieldValue, and
// its enum value must lie below nfkRec.
template <class E>
constexpr TNovaFldKind KindOf()
{
    if constexpr (std::is_same_v<E, uint8_t>) return nfkUInt8;
    else if constexpr (std::is_same_v<E, uint16_t>) return nfkUInt16;
    else if constexpr (std::is_same_v<E, int32_t>) return nfkInt32;
    else if constexpr (std::is_same_v<E, uint32_t>) return nfkUInt32;
    else if constexpr (std::is_same_v<E, float>) return nfkFloat32;
    else if constexpr (std::is_same_v<E, double>) return nfkFloat64;
    else return nfkRec;
}

// The info of each record, declared in order so that a record's fields find their sub-records.
template <class E>
struct TSubOf {
    // Stays null for scalars and for records whose table has not been closed yet; MV_REC_END
    // supplies the specialization that points to the finished info.
    static constexpr const TNovaRecInfo* Ptr = nullptr;
};

// One field; `expected` is the offset of the device's layout, and a mismatch stops compilation.
template <class M>
constexpr TNovaFieldInfo Fld(const char* name, size_t offset, size_t expected)
{
    using E = std::remove_all_extents_t<M>;
    // Also fires when a record is used as a field before its own table, and for a scalar type that
    // KindOf does not know, because both arrive here as nfkRec with a null Ptr.
    static_assert(KindOf<E>() != nfkRec || TSubOf<E>::Ptr != nullptr, "sub-record without type information");
    // The offsets are function parameters and so cannot go into a static_assert. Since the tables
    // are constexpr, reaching this throw makes the initializer no constant expression, which the
    // compiler must reject; nothing is thrown at run time.
    if (offset != expected) throw "field offset differs from the device layout";
    // Arrays of several dimensions are flattened: for a float[2][3] Size is 24 and Count is 24 / 4
    // = 6, while a plain float has Size 4 and Count 1. Size is thus the whole field, and Size /
    // Count gives one element.
    return {name, static_cast<uint32_t>(offset), static_cast<uint32_t>(sizeof(M)),
            static_cast<uint32_t>(sizeof(M) / sizeof(E)), KindOf<E>(), TSubOf<E>::Ptr};
}

// Fields cover the record without gap or overlap (a union: every view from offset 0, the largest
// filling it), so no field of the layout can be left out of its table.
constexpr bool CheckRec(const TNovaRecInfo& r)
{
    // Number of bytes accounted for so far; for a struct it is also the offset at which the next
    // field has to start.
    uint32_t end = 0;
    for (const auto& f : r.Fields) {
        if (r.IsUnion) {
            if (f.Offset != 0) return false;
            // Views of a union overlap, so their sizes are not added up; the largest one decides
            // how many bytes are covered.
            end = f.Size > end ? f.Size : end;
        } else {
            // Requires the fields in memory order, as a correct offset listed out of turn fails
            // too. In objId_base_t the running end has to be 4, 12, 13 and 14 when timeStamp, Ver,
            // pad and size are reached; without the pad entry it would still be 13 at size, whose
            // offset is 14, and the check would fail.
            if (f.Offset != end) return false;
            end += f.Size;
        }
    }
    // Catches what the loop cannot see: a missing last field, or padding the compiler appended,
    // leaves end below sizeof.
    return end == r.Size;
}

// Opens a namespace of its own for each record, so that R, CFields and CInfo can have the same
// names in every table. T is pasted into the namespace name and must therefore be a plain
// identifier without qualification.
#define MV_REC_BEGIN(T)           \
    namespace info_##T {          \
    using R = T;                  \
    constexpr TNovaFieldInfo CFields[] = {
// Relies on the alias R of the surrounding table, so entries need not repeat the record's name.
// decltype keeps the array extents, from which Fld derives Count. The member's spelling becomes
// the name that FindNovaField compares, so renaming a member changes the lookup key as well.
#define F(n, off) Fld<decltype(R::n)>(#n, offsetof(R, n), off)
// Closes the array, builds the info and checks it before publishing it. The specialization stands
// after the closing brace of info_T because it must be declared in a namespace that encloses
// TSubOf. From this point on, later tables can use T as a field type. The text of T becomes the
// name that FindNovaRecInfo compares.
#define MV_REC_END(T)                                                                   \
    };                                                                                  \
    constexpr TNovaRecInfo CInfo{#T, sizeof(T), std::is_union_v<T>, CFields};           \
    static_assert(CheckRec(CInfo), #T ": fields do not cover the record");             \
    }                                                                                   \
    template <>                                                                         \
    struct TSubOf<T> {                                                                  \
        static constexpr const TNovaRecInfo* Ptr = &info_##T::CInfo;                    \
    };

// The numbers are the device's offsets, written out by hand so that a change to a struct cannot
// shift them unnoticed. Record variants have separate tables because their offsets diverge: field
// i of c_10min_t_V1_0 runs from 9156 to 11520 (2364 bytes), that of c_10min_t_V2_2 from 9156 to
// 11732 (2576 bytes), so ifb and all fields after it lie 212 bytes later. A new table goes below
// the tables of the records it contains and above those that contain it.
MV_REC_BEGIN(tmStamp_t)
    F(soc, 0), F(fracsec, 4),
MV_REC_END(tmStamp_t)

MV_REC_BEGIN(msg_id_s)
    F(res, 0), F(typ, 1), F(index, 2),
MV_REC_END(msg_id_s)

MV_REC_BEGIN(msg_id_t)
    F(Val, 0), F(msg_id_s, 0),
MV_REC_END(msg_id_t)

MV_REC_BEGIN(objId_base_t)
    F(id, 0), F(timeStamp, 4), F(Ver, 12), F(pad, 13), F(size, 14),
MV_REC_END(objId_base_t)

MV_REC_BEGIN(iir1_t)
    F(a0, 0), F(a1, 4), F(b1, 8),
MV_REC_END(iir1_t)

MV_REC_BEGIN(cal_t)
    F(calg, 0), F(caloff, 4), F(noise, 8), F(filter, 12),
MV_REC_END(cal_t)

MV_REC_BEGIN(mv_context_t)
    F(base, 0), F(ufs, 16), F(ucal, 20), F(tusig, 24), F(tuhsig, 28), F(ifs, 32), F(ical, 36), F(tisig, 40),
    F(tihsig, 44), F(q, 48), F(m, 52), F(fcal, 56), F(uscal, 60), F(iscal, 64), F(toff, 68), F(tgd, 72),
    F(cal, 76), F(vt, 268), F(sync, 272), F(power, 276), F(ct, 280), F(netz, 284), F(nxs, 288), F(binpti, 292),
    F(mxm, 296), F(nmax, 300), F(knu, 304), F(kni, 308), F(corrg, 312), F(u_nm, 344), F(inom, 348),
    F(fnom, 352), F(fs, 356), F(lmp, 360), F(ucn, 364), F(hyspv, 368), F(brvc, 372), F(trvc, 376), F(tvd, 380),
    F(tvs, 384), F(tint, 388), F(tfl, 392), F(tfu, 396), F(tvl, 400), F(tvu, 404), F(tthd, 408), F(tuu, 412),
    F(tpst, 416), F(tplt, 420), F(tus, 424), F(tusr, 428), F(thn, 432), F(thold, 628), F(hys_f, 632),
    F(tu_f, 636), F(tl_f, 640), F(ts_f, 644), F(hysp_v, 648), F(tru_le, 652), F(trl_le, 656), F(trs_le, 660),
    F(trsp_le, 664), F(tru_ne, 668), F(trs_ne, 672), F(tru_ll, 676), F(trl_ll, 680), F(trs_ll, 684),
    F(te_le, 688), F(te_ll, 692), F(te_ne, 696), F(utps, 700), F(ltps, 704), F(tns, 708), F(tzs, 712),
    F(hysp_i, 716), F(tru_l, 720), F(trl_l, 724), F(trs_l, 728), F(tru_n, 732), F(trs_n, 736), F(temp, 740),
    F(starttime, 744), F(trgtime, 752), F(trigger, 760), F(irFs, 792), F(irCal, 796), F(irFcal, 800),
    F(irScal, 804), F(irToff, 808), F(irTgd, 812), F(irCals, 816), F(knir, 840), F(corr, 844), F(irn, 876),
    F(irw, 880), F(ira, 884), F(irhys, 888), F(td, 892), F(procEnable, 896), F(ack, 900), F(hysp_ir, 904),
    F(tru_r, 908), F(trs_r, 912), F(fc, 916), F(tistr, 920), F(il, 924), F(ityp, 928), F(irmax, 932),
    F(dirdp, 936), F(ctTyp, 940), F(peak_q, 944), F(avgFilt_m, 948), F(bw, 952),
MV_REC_END(mv_context_t)

MV_REC_BEGIN(ext_t)
    F(time, 0), F(value, 8),
MV_REC_END(ext_t)

MV_REC_BEGIN(pol_t)
    F(mag, 0), F(phase, 4),
MV_REC_END(pol_t)

MV_REC_BEGIN(cmpx_t)
    F(real, 0), F(imag, 4),
MV_REC_END(cmpx_t)

MV_REC_BEGIN(u_std_t)
    F(f, 0), F(u1, 4), F(u2, 8), F(u3, 12), F(u0, 16), F(u12, 20), F(u23, 24), F(u31, 28), F(u1m, 32),
    F(u1p, 36), F(u2m, 40), F(u2p, 44), F(u3m, 48), F(u3p, 52), F(u0m, 56), F(u0p, 60), F(u12m, 64),
    F(u12p, 68), F(u23m, 72), F(u23p, 76), F(u31m, 80), F(u31p, 84), F(upsm, 88), F(upsp, 92), F(unsm, 96),
    F(unsp, 100), F(uzsm, 104), F(uzsp, 108), F(u_u2, 112), F(u_u0, 116), F(u1_thd, 120), F(u2_thd, 124),
    F(u3_thd, 128), F(u0_thd, 132), F(u12_thd, 136), F(u23_thd, 140), F(u31_thd, 144), F(u1_pwhd, 148),
    F(u2_pwhd, 152), F(u3_pwhd, 156), F(u0_pwhd, 160), F(u12_pwhd, 164), F(u23_pwhd, 168), F(u31_pwhd, 172),
    F(ULT1E, 176), F(ULT2E, 180), F(ULT3E, 184), F(ULT12, 188), F(ULT23, 192), F(ULT31, 196), F(UGT1E, 200),
    F(UGT2E, 204), F(UGT3E, 208), F(UGT12, 212), F(UGT23, 216), F(UGT31, 220), F(u1h, 224), F(u1ih, 428),
    F(u2h, 628), F(u2ih, 832), F(u3h, 1032), F(u3ih, 1236), F(unh, 1436), F(unih, 1640), F(u12h, 1840),
    F(u12ih, 2044), F(u23h, 2244), F(u23ih, 2448), F(u31h, 2648), F(u31ih, 2852), F(u1hp, 3052), F(u2hp, 3248),
    F(u3hp, 3444),
MV_REC_END(u_std_t)

MV_REC_BEGIN(u_s_t)
    F(f, 0), F(u1, 4), F(u2, 8), F(u3, 12), F(u0, 16), F(u12, 20), F(u23, 24), F(u31, 28), F(u1m, 32),
    F(u1p, 36), F(u2m, 40), F(u2p, 44), F(u3m, 48), F(u3p, 52), F(u0m, 56), F(u0p, 60), F(u12m, 64),
    F(u12p, 68), F(u23m, 72), F(u23p, 76), F(u31m, 80), F(u31p, 84), F(upsm, 88), F(upsp, 92), F(unsm, 96),
    F(unsp, 100), F(uzsm, 104), F(uzsp, 108), F(u_u2, 112), F(u_u0, 116), F(u1_thd, 120), F(u2_thd, 124),
    F(u3_thd, 128), F(u0_thd, 132), F(u12_thd, 136), F(u23_thd, 140), F(u31_thd, 144), F(u1_pwhd, 148),
    F(u2_pwhd, 152), F(u3_pwhd, 156), F(u0_pwhd, 160), F(u12_pwhd, 164), F(u23_pwhd, 168), F(u31_pwhd, 172),
MV_REC_END(u_s_t)

MV_REC_BEGIN(u_ext_t)
    F(f10smin, 0), F(f10smax, 12), F(u1min, 24), F(u1max, 36), F(u2min, 48), F(u2max, 60), F(u3min, 72),
    F(u3max, 84), F(unmin, 96), F(unmax, 108), F(u12min, 120), F(u12max, 132), F(u23min, 144), F(u23max, 156),
    F(u31min, 168), F(u31max, 180), F(pinst1max, 192), F(pinst2max, 204), F(pinst3max, 216), F(pinst12max, 228),
    F(pinst23max, 240), F(pinst31max, 252), F(us1max, 264), F(us2max, 276), F(us3max, 288), F(usnmax, 300),
    F(us12max, 312), F(us23max, 324), F(us31max, 336), F(u1hmax, 348), F(u2hmax, 936), F(u3hmax, 1524),
    F(unhmax, 2112), F(u12hmax, 2700), F(u23hmax, 3288), F(u31hmax, 3876),
MV_REC_END(u_ext_t)

MV_REC_BEGIN(u_stat_t)
    F(pst1, 0), F(pst2, 4), F(pst3, 8), F(pst12, 12), F(pst23, 16), F(pst31, 20), F(f10ssd, 24), F(u1Sd, 28),
    F(u2Sd, 32), F(u3Sd, 36), F(unsd, 40), F(u12sd, 44), F(u23sd, 48), F(u31sd, 52),
MV_REC_END(u_stat_t)

MV_REC_BEGIN(u_10t_t)
    F(pinst1, 0), F(pinst2, 4), F(pinst3, 8), F(pinst12, 12), F(pinst23, 16), F(pinst31, 20), F(us1, 24),
    F(us2, 28), F(us3, 32), F(usn, 36), F(us12, 40), F(us23, 44), F(us31, 48), F(trg, 52),
MV_REC_END(u_10t_t)

MV_REC_BEGIN(u_150t_t)
    F(us1, 0), F(us2, 4), F(us3, 8), F(usn, 12), F(us12, 16), F(us23, 20), F(us31, 24),
MV_REC_END(u_150t_t)

MV_REC_BEGIN(u_2h_t)
    F(plt1, 0), F(plt2, 4), F(plt3, 8), F(plt12, 12), F(plt23, 16), F(plt31, 20),
MV_REC_END(u_2h_t)

MV_REC_BEGIN(u_fb_t)
    F(u1fb, 0), F(u2fb, 140), F(u3fb, 280), F(unfb, 420), F(u12fb, 560), F(u23fb, 700), F(u31fb, 840),
MV_REC_END(u_fb_t)

MV_REC_BEGIN(i_std_t_V1_0)
    F(i1, 0), F(i2, 4), F(i3, 8), F(i0, 12), F(i1m, 16), F(i1p, 20), F(i2m, 24), F(i2p, 28), F(i3m, 32),
    F(i3p, 36), F(i0m, 40), F(i0p, 44), F(ipsm, 48), F(ipsp, 52), F(insm, 56), F(insp, 60), F(izsm, 64),
    F(izsp, 68), F(i_u2, 72), F(i_u0, 76), F(i1_thd, 80), F(i2_thd, 84), F(i3_thd, 88), F(i0_thd, 92),
    F(i1_thc, 96), F(i2_thc, 100), F(i3_thc, 104), F(i0_thc, 108), F(i1_pwhd, 112), F(i2_pwhd, 116),
    F(i3_pwhd, 120), F(i0_pwhd, 124), F(i1_phc, 128), F(i2_phc, 132), F(i3_phc, 136), F(i0_phc, 140),
    F(i1_k, 144), F(i2_k, 148), F(i3_k, 152), F(i0_k, 156), F(i1h, 160), F(i1ih, 364), F(i2h, 564),
    F(i2ih, 768), F(i3h, 968), F(i3ih, 1172), F(i0h, 1372), F(i0ih, 1576), F(i1hp, 1776), F(i2hp, 1972),
    F(i3hp, 2168),
MV_REC_END(i_std_t_V1_0)

MV_REC_BEGIN(i_std_t_V2_2)
    F(i1, 0), F(i2, 4), F(i3, 8), F(i0, 12), F(i1m, 16), F(i1p, 20), F(i2m, 24), F(i2p, 28), F(i3m, 32),
    F(i3p, 36), F(i0m, 40), F(i0p, 44), F(ipsm, 48), F(ipsp, 52), F(insm, 56), F(insp, 60), F(izsm, 64),
    F(izsp, 68), F(i_u2, 72), F(i_u0, 76), F(i1_thd, 80), F(i2_thd, 84), F(i3_thd, 88), F(i0_thd, 92),
    F(i1_thc, 96), F(i2_thc, 100), F(i3_thc, 104), F(i0_thc, 108), F(i1_pwhd, 112), F(i2_pwhd, 116),
    F(i3_pwhd, 120), F(i0_pwhd, 124), F(i1_phc, 128), F(i2_phc, 132), F(i3_phc, 136), F(i0_phc, 140),
    F(i1_k, 144), F(i2_k, 148), F(i3_k, 152), F(i0_k, 156), F(i1h, 160), F(i1ih, 364), F(i2h, 564),
    F(i2ih, 768), F(i3h, 968), F(i3ih, 1172), F(i0h, 1372), F(i0ih, 1576), F(i1hp, 1776), F(i2hp, 1972),
    F(i3hp, 2168), F(irh, 2364), F(iR, 2568), F(iRR, 2572),
MV_REC_END(i_std_t_V2_2)

MV_REC_BEGIN(i_s_t_V1_0)
    F(i1, 0), F(i2, 4), F(i3, 8), F(i0, 12), F(i1m, 16), F(i1p, 20), F(i2m, 24), F(i2p, 28), F(i3m, 32),
    F(i3p, 36), F(i0m, 40), F(i0p, 44), F(ipsm, 48), F(ipsp, 52), F(insm, 56), F(insp, 60), F(izsm, 64),
    F(izsp, 68), F(i_u2, 72), F(i_u0, 76), F(i1_thd, 80), F(i2_thd, 84), F(i3_thd, 88), F(i0_thd, 92),
    F(i1_thc, 96), F(i2_thc, 100), F(i3_thc, 104), F(i0_thc, 108), F(i1_pwhd, 112), F(i2_pwhd, 116),
    F(i3_pwhd, 120), F(i0_pwhd, 124), F(i1_phc, 128), F(i2_phc, 132), F(i3_phc, 136), F(i0_phc, 140),
    F(i1_k, 144), F(i2_k, 148), F(i3_k, 152), F(i0_k, 156),
MV_REC_END(i_s_t_V1_0)

MV_REC_BEGIN(i_s_t_V2_2)
    F(i1, 0), F(i2, 4), F(i3, 8), F(i0, 12), F(i1m, 16), F(i1p, 20), F(i2m, 24), F(i2p, 28), F(i3m, 32),
    F(i3p, 36), F(i0m, 40), F(i0p, 44), F(ipsm, 48), F(ipsp, 52), F(insm, 56), F(insp, 60), F(izsm, 64),
    F(izsp, 68), F(i_u2, 72), F(i_u0, 76), F(i1_thd, 80), F(i2_thd, 84), F(i3_thd, 88), F(i0_thd, 92),
    F(i1_thc, 96), F(i2_thc, 100), F(i3_thc, 104), F(i0_thc, 108), F(i1_pwhd, 112), F(i2_pwhd, 116),
    F(i3_pwhd, 120), F(i0_pwhd, 124), F(i1_phc, 128), F(i2_phc, 132), F(i3_phc, 136), F(i0_phc, 140),
    F(i1_k, 144), F(i2_k, 148), F(i3_k, 152), F(i0_k, 156), F(iR, 160),
MV_REC_END(i_s_t_V2_2)

MV_REC_BEGIN(i_ext_t)
    F(i1min, 0), F(i1max, 12), F(i2min, 24), F(i2max, 36), F(i3min, 48), F(i3max, 60), F(inmin, 72),
    F(inmax, 84), F(i1hmax, 96), F(i2hmax, 684), F(i3hmax, 1272), F(inhmax, 1860),
MV_REC_END(i_ext_t)

MV_REC_BEGIN(i_fb_t)
    F(i1fb, 0), F(i2fb, 140), F(i3fb, 280), F(infb, 420),
MV_REC_END(i_fb_t)

MV_REC_BEGIN(p_std_t)
    F(l1_p, 0), F(l1_q, 4), F(l1_s, 8), F(l2_p, 12), F(l2_q, 16), F(l2_s, 20), F(l3_p, 24), F(l3_q, 28),
    F(l3_s, 32), F(p, 36), F(q, 40), F(s, 44), F(l1_p1, 48), F(l1_q1, 52), F(l1_s1, 56), F(l1_phi, 60),
    F(l2_p1, 64), F(l2_q1, 68), F(l2_s1, 72), F(l2_phi, 76), F(l3_p1, 80), F(l3_q1, 84), F(l3_s1, 88),
    F(l3_phi, 92), F(p1, 96), F(q1, 100), F(s1, 104), F(phi, 108), F(l1_d, 112), F(l2_d, 116), F(l3_d, 120),
    F(d, 124), F(l1_pf, 128), F(l1_qf, 132), F(l2_pf, 136), F(l2_qf, 140), F(l3_pf, 144), F(l3_qf, 148),
    F(pf, 152), F(qf, 156), F(l1_cosphi, 160), F(l2_cosphi, 164), F(l3_cosphi, 168), F(cosphi, 172),
    F(l1_sinphi, 176), F(l2_sinphi, 180), F(l3_sinphi, 184), F(sinphi, 188), F(l1_cosphi_d, 192),
    F(l2_cosphi_d, 196), F(l3_cosphi_d, 200), F(cosphid, 204), F(l1_cosphi_y, 208), F(l2_cosphi_y, 212),
    F(l3_cosphi_y, 216), F(cosphi_y, 220),
MV_REC_END(p_std_t)

MV_REC_BEGIN(p_ext_t)
    F(p1min, 0), F(p1max, 12), F(q1min, 24), F(q1max, 36), F(p2min, 48), F(p2max, 60), F(q2min, 72),
    F(q2max, 84), F(p3min, 96), F(p3max, 108), F(q3min, 120), F(q3max, 132), F(pmin, 144), F(pmax, 156),
    F(qmin, 168), F(qmax, 180),
MV_REC_END(p_ext_t)

MV_REC_BEGIN(w_t)
    F(time, 0), F(wt1, 8), F(wt2, 16), F(wt3, 24), F(wt, 32), F(wo1, 40), F(wo2, 48), F(wo3, 56), F(wo, 64),
    F(wi1, 72), F(wi2, 80), F(wi3, 88), F(wi, 96), F(wrt1, 104), F(wrt2, 112), F(wrt3, 120), F(wrt, 128),
    F(wro1, 136), F(wro2, 144), F(wro3, 152), F(wro, 160), F(wri1, 168), F(wri2, 176), F(wri3, 184),
    F(wri, 192),
MV_REC_END(w_t)

MV_REC_BEGIN(tmp_t_V2_2)
    F(tc, 0),
MV_REC_END(tmp_t_V2_2)

MV_REC_BEGIN(c_10t_t_V1_0)
    F(id, 0), F(time, 4), F(status, 12), F(index, 16), F(u, 20), F(u10t, 3660), F(i, 3716),
MV_REC_END(c_10t_t_V1_0)

MV_REC_BEGIN(c_10t_t_V2_2)
    F(id, 0), F(time, 4), F(status, 12), F(index, 16), F(u, 20), F(u10t, 3660), F(i, 3716),
MV_REC_END(c_10t_t_V2_2)

MV_REC_BEGIN(c_150t_t_V1_0)
    F(id, 0), F(time, 4), F(status, 12), F(index, 16), F(u, 20), F(u150t, 3660), F(i, 3688),
MV_REC_END(c_150t_t_V1_0)

MV_REC_BEGIN(c_150t_t_V2_2)
    F(id, 0), F(time, 4), F(status, 12), F(index, 16), F(u, 20), F(u150t, 3660), F(i, 3688),
MV_REC_END(c_150t_t_V2_2)

MV_REC_BEGIN(c_150t_t)
    F(V1_0, 0), F(V2_2, 0),
MV_REC_END(c_150t_t)

MV_REC_BEGIN(c_10min_t_V1_0)
    F(id, 0), F(time, 4), F(status, 12), F(u, 16), F(ufb, 3656), F(uex, 4636), F(ust, 9100), F(i, 9156),
    F(ifb, 11520), F(iex, 12080), F(p, 14528), F(pex, 14752), F(dum, 14944), F(w, 14948),
MV_REC_END(c_10min_t_V1_0)

MV_REC_BEGIN(c_10min_t_V2_2)
    F(id, 0), F(time, 4), F(status, 12), F(u, 16), F(ufb, 3656), F(uex, 4636), F(ust, 9100), F(i, 9156),
    F(ifb, 11732), F(iex, 12292), F(p, 14740), F(pex, 14964), F(dum, 15156), F(w, 15160),
MV_REC_END(c_10min_t_V2_2)

MV_REC_BEGIN(c_2h_t_V1_0)
    F(id, 0), F(time, 4), F(status, 12), F(u, 16), F(u2h, 3656), F(ufb, 3680), F(i, 4660), F(ifb, 7024),
    F(p, 7584), F(w, 7808),
MV_REC_END(c_2h_t_V1_0)

MV_REC_BEGIN(c_2h_t_V2_2)
    F(id, 0), F(time, 4), F(status, 12), F(u, 16), F(u2h, 3656), F(ufb, 3680), F(i, 4660), F(ifb, 7236),
    F(p, 7796), F(w, 8020),
MV_REC_END(c_2h_t_V2_2)

MV_REC_BEGIN(c_s_t_V1_0)
    F(id, 0), F(time, 4), F(status, 12), F(u, 16), F(ufb, 192), F(i, 1172), F(ifb, 1332), F(p, 1892),
    F(dum, 2116), F(w, 2120),
MV_REC_END(c_s_t_V1_0)

MV_REC_BEGIN(c_s_t_V2_2)
    F(id, 0), F(time, 4), F(status, 12), F(u, 16), F(ufb, 192), F(i, 1172), F(ifb, 1336), F(p, 1896),
    F(w, 2120), F(t, 2320), F(dummy, 2324),
MV_REC_END(c_s_t_V2_2)

MV_REC_BEGIN(c_s_t)
    F(V1_0, 0), F(V2_2, 0),
MV_REC_END(c_s_t)

MV_REC_BEGIN(c_10s_f)
    F(f, 0),
MV_REC_END(c_10s_f)

MV_REC_BEGIN(c_10s_t)
    F(id, 0), F(time, 4), F(status, 12), F(frequenz, 16),
MV_REC_END(c_10s_t)

MV_REC_BEGIN(osc_dta_t_V1_0)
    F(u1, 0), F(u2, 4), F(u3, 8), F(un, 12), F(u12, 16), F(u23, 20), F(u31, 24), F(i1, 28), F(i2, 32),
    F(i3, 36), F(ine, 40),
MV_REC_END(osc_dta_t_V1_0)

MV_REC_BEGIN(c_osc_dta_t_V1_0)
    F(id, 0), F(trgtime, 4), F(trigger, 12), F(pretrg, 24), F(firstsmpl, 28), F(smplcnt, 32), F(smplrate, 36),
    F(data, 40),
MV_REC_END(c_osc_dta_t_V1_0)

MV_REC_BEGIN(c_osc_dta_t_V2_0)
    F(id, 0), F(trgtime, 4), F(trigger, 12), F(pretrg, 44), F(firstsmpl, 48), F(smplcnt, 52), F(smplrate, 56),
    F(data, 60),
MV_REC_END(c_osc_dta_t_V2_0)

MV_REC_BEGIN(osc_dta_t_V2_2)
    F(u1, 0), F(u2, 4), F(u3, 8), F(un, 12), F(u12, 16), F(u23, 20), F(u31, 24), F(i1, 28), F(i2, 32),
    F(i3, 36), F(ine, 40), F(iR, 44),
MV_REC_END(osc_dta_t_V2_2)

MV_REC_BEGIN(c_osc_dta_t_V2_2)
    F(id, 0), F(trgtime, 4), F(trigger, 12), F(pretrg, 44), F(firstsmpl, 48), F(smplcnt, 52), F(smplrate, 56),
    F(data, 60),
MV_REC_END(c_osc_dta_t_V2_2)

MV_REC_BEGIN(hp_dta_t)
    F(t, 0), F(f, 4), F(u1, 8), F(u2, 12), F(u3, 16), F(un, 20), F(u12, 24), F(u23, 28), F(u31, 32), F(i1, 36),
    F(i2, 40), F(i3, 44), F(ine, 48), F(p1, 52), F(q1, 56), F(p2, 60), F(q2, 64), F(p3, 68), F(q3, 72),
    F(p, 76), F(qv, 80), F(phi, 84), F(up1, 88), F(up2, 96), F(up3, 104), F(up12, 112), F(up23, 120),
    F(up31, 128), F(ip1, 136), F(ip2, 144), F(ip3, 152), F(ups, 160), F(uns, 168), F(uzs, 176), F(ips, 184),
    F(ins, 192), F(izs, 200),
MV_REC_END(hp_dta_t)

MV_REC_BEGIN(hp_t)
    F(id, 0), F(trgtime, 4), F(trigger, 12), F(pretrg, 44), F(firstsmpl, 48), F(smplcnt, 52), F(data, 56),
MV_REC_END(hp_t)

MV_REC_BEGIN(mvInputHdl_stream_t)
    F(id, 0), F(tmStamp, 4), F(Version, 12), F(inputCnt, 13),
MV_REC_END(mvInputHdl_stream_t)

#undef F
#undef MV_REC_BEGIN
#undef MV_REC_END

} // namespace novainfo

// Gives code outside this namespace access to the info by type. The pointer is dereferenced
// without a test, so a type added to MV_NOVA_INFO_RECORDS needs a table above.
#define MV_NOVA_INFO_DEF(T) \
    template <>             \
    const TNovaRecInfo& NovaRecInfo<T>() { return *novainfo::TSubOf<T>::Ptr; }
// The same list also fills CAllInfos below, which keeps access by type and lookup by name on the
// same set of records.
MV_NOVA_INFO_RECORDS(MV_NOVA_INFO_DEF)
#undef MV_NOVA_INFO_DEF

namespace {
#define MV_NOVA_INFO_PTR(T) novainfo::TSubOf<T>::Ptr,
// Being constexpr, the array is ready before any dynamic initialization runs, so lookups also work
// from constructors of static objects. Its order is that of MV_NOVA_INFO_RECORDS, not that of the
// tables.
constexpr const TNovaRecInfo* CAllInfos[] = {MV_NOVA_INFO_RECORDS(MV_NOVA_INFO_PTR)};
#undef MV_NOVA_INFO_PTR

// Indexed by TNovaFldKind, so the order must follow the enum.
constexpr const char* CKindNames[] = {"UInt8", "UInt16", "Int32", "UInt32", "Float32", "Float64", "Record"};
// Seven names require nfkRec to be 6. This notices a kind added without a name, but not two names
// that were swapped.
static_assert(std::size(CKindNames) == nfkRec + 1);

// Reads one V at the byte offset and widens it. Every type used with it fits a double exactly, as
// even a 32-bit integer needs fewer than the 53 bits of precision.
template <class V>
bool ReadAs(TByteSpan rec, size_t offset, double& value)
{
    V v;
    // Returning here leaves value as the caller set it, and v is not used before it has been
    // filled.
    if (!ReadRec(rec, v, offset)) return false;
    value = static_cast<double>(v);
    return true;
}
} // namespace

// The span views a constant array, so it and the pointers in it stay valid for the whole run and
// must not be freed.
std::span<const TNovaRecInfo* const> NovaRecInfos()
{
    return CAllInfos;
}

// Linear search for the exact, case-sensitive record name, variant suffix included: "c_s_t_V2_2"
// and "c_s_t" are different records.
const TNovaRecInfo* FindNovaRecInfo(std::string_view name)
{
    for (const TNovaRecInfo* r : CAllInfos)
        if (name == r->Name) return r;
    // An unknown or empty name ends here, so callers have to test for null.
    return nullptr;
}

// Searches only the record's direct fields and does not descend into sub-records. To reach a
// nested value, look up the outer field first and then search the record its Sub points to. The
// result points into rec's table and is null if no name matches.
const TNovaFieldInfo* FindNovaField(const TNovaRecInfo& rec, std::string_view name)
{
    for (const auto& f : rec.Fields)
        if (name == f.Name) return &f;
    return nullptr;
}

// Names the element type only: an array of floats gives "Float32" just like a single float, so
// Count has to be looked at as well.
const char* NovaFldTypeName(const TNovaFieldInfo& f)
{
    // A record without Sub falls through to the generic "Record" instead of dereferencing null.
    if (f.Kind == nfkRec && f.Sub) return f.Sub->Name;
    // The comparison keeps a kind above the enum's range from indexing past the array; such a kind
    // gives an empty string, not null.
    return f.Kind <= nfkRec ? CKindNames[f.Kind] : "";
}

// Turns the class and version numbers, known only at run time, into a record type through
// VisitNovaClassRec and returns the info of that type.
const TNovaRecInfo* NovaClassRecInfo(uint32_t classNo, uint8_t verNum)
{
    const TNovaRecInfo* info = nullptr;
    // Only the type of t matters: it is a tag whose nested type is the record. If the visitor does
    // not call the lambda, info stays null, and that is how a combination without a record is
    // reported.
    VisitNovaClassRec(classNo, verNum, [&](auto t) { info = &NovaRecInfo<typename decltype(t)::type>(); });
    return info;
}

// Reads element index of field f as a double. base is where the record that owns f begins within
// rec. For a field of a sub-record, that is the start of the outer record plus the outer field's
// Offset, plus the element number times Sub->Size if the outer field is an array. On false, value
// is left unchanged.
bool GetNovaFieldValue(TByteSpan rec, const TNovaFieldInfo& f, uint32_t index, double& value, size_t base)
{
    // Records have no single number, so they are refused. The test of Count protects the division
    // below, and limiting base to the buffer's size keeps a huge base from wrapping round to a
    // small offset. The end of the element is not tested here; a false from ReadRec is passed on
    // to the caller.
    if (f.Kind == nfkRec || f.Count == 0 || index >= f.Count || base > rec.size()) return false;
    // Size / Count is the element size. For a float[49] at Offset 432, Size is 196, so with base 0
    // index 3 gives 432 + 3 * (196 / 49) = 444. For arrays of several dimensions index counts
    // through the flattened elements, with the last dimension running fastest.
    const size_t offset = base + f.Offset + static_cast<size_t>(index) * (f.Size / f.Count);
    switch (f.Kind) {
    case nfkUInt8: return ReadAs<uint8_t>(rec, offset, value);
    case nfkUInt16: return ReadAs<uint16_t>(rec, offset, value);
    case nfkInt32: return ReadAs<int32_t>(rec, offset, value);
    case nfkUInt32: return ReadAs<uint32_t>(rec, offset, value);
    case nfkFloat32: return ReadAs<float>(rec, offset, value);
    case nfkFloat64: return ReadAs<double>(rec, offset, value);
    // Reached only by a kind outside the enum's known values, as nfkRec was turned away above.
    default: return false;
    }
}

} // namespace mv
