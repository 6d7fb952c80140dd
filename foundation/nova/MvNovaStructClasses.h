// Data class records of the Nova family in the layout variants of the firmware generations, and
// the firmware revision record that selects the variant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "MvNovaStructRecords.h"

namespace mv {

#pragma pack(push, 1)

// One extreme value together with its own time. The 8-byte stamp and the float make 12 bytes, the
// unit from which u_ext_t, i_ext_t and p_ext_t are built.
struct ext_t {
    tmStamp_t time;
    float value;
};
static_assert(sizeof(ext_t) == 12);

// Extremes of the harmonic orders 2..50 (the record fields themselves are plain arrays).
using TExtHarm = std::array<ext_t, 49>;
static_assert(sizeof(TExtHarm) == 588);

struct pol_t {
    float mag;
    float phase;
};
static_assert(sizeof(pol_t) == 8);

struct cmpx_t {
    float real;
    float imag;
};
static_assert(sizeof(cmpx_t) == 8);

// Consists of floats only: 56 single values, then 854 array entries, so 910 * 4 = 3640 bytes. The
// first 44 fields repeat u_s_t in the same order, so a change to one of them has to be made in
// both.
struct u_std_t {
    float f;
    float u1;
    float u2;
    float u3;
    float u0;
    float u12;
    float u23;
    float u31;
    float u1m;
    float u1p;
    float u2m;
    float u2p;
    float u3m;
    float u3p;
    float u0m;
    float u0p;
    float u12m;
    float u12p;
    float u23m;
    float u23p;
    float u31m;
    float u31p;
    float upsm;
    float upsp;
    float unsm;
    float unsp;
    float uzsm;
    float uzsp;
    float u_u2;
    float u_u0;
    float u1_thd;
    float u2_thd;
    float u3_thd;
    float u0_thd;
    float u12_thd;
    float u23_thd;
    float u31_thd;
    float u1_pwhd;
    float u2_pwhd;
    float u3_pwhd;
    float u0_pwhd;
    float u12_pwhd;
    float u23_pwhd;
    float u31_pwhd;
    float ULT1E;
    float ULT2E;
    float ULT3E;
    float ULT12;
    float ULT23;
    float ULT31;
    float UGT1E;
    float UGT2E;
    float UGT3E;
    float UGT12;
    float UGT23;
    float UGT31;
    // The arrays from here on have 51, 50 or 49 entries depending on the name ending (h, ih, hp),
    // so one loop bound cannot serve them all.
    float u1h[51];
    float u1ih[50];
    float u2h[51];
    float u2ih[50];
    float u3h[51];
    float u3ih[50];
    float unh[51];
    float unih[50];
    float u12h[51];
    float u12ih[50];
    float u23h[51];
    float u23ih[50];
    float u31h[51];
    float u31ih[50];
    float u1hp[49];
    float u2hp[49];
    float u3hp[49];
};
static_assert(sizeof(u_std_t) == 3640);

// The leading 44 floats of u_std_t, without the ULT and UGT values and without the arrays; 44 * 4
// = 176 bytes. It keeps the records of class 4, 6 and 7 small.
struct u_s_t {
    float f;
    float u1;
    float u2;
    float u3;
    float u0;
    float u12;
    float u23;
    float u31;
    float u1m;
    float u1p;
    float u2m;
    float u2p;
    float u3m;
    float u3p;
    float u0m;
    float u0p;
    float u12m;
    float u12p;
    float u23m;
    float u23p;
    float u31m;
    float u31p;
    float upsm;
    float upsp;
    float unsm;
    float unsp;
    float uzsm;
    float uzsp;
    float u_u2;
    float u_u0;
    float u1_thd;
    float u2_thd;
    float u3_thd;
    float u0_thd;
    float u12_thd;
    float u23_thd;
    float u31_thd;
    float u1_pwhd;
    float u2_pwhd;
    float u3_pwhd;
    float u0_pwhd;
    float u12_pwhd;
    float u23_pwhd;
    float u31_pwhd;
};
static_assert(sizeof(u_s_t) == 176);

// Each entry carries its own time, so the extremes of one record need not coincide. 29 single
// entries and 7 * 49 array entries give 372 * 12 = 4464 bytes.
struct u_ext_t {
    ext_t f10smin;
    ext_t f10smax;
    ext_t u1min;
    ext_t u1max;
    ext_t u2min;
    ext_t u2max;
    ext_t u3min;
    ext_t u3max;
    ext_t unmin;
    ext_t unmax;
    ext_t u12min;
    ext_t u12max;
    ext_t u23min;
    ext_t u23max;
    ext_t u31min;
    ext_t u31max;
    ext_t pinst1max;
    ext_t pinst2max;
    ext_t pinst3max;
    ext_t pinst12max;
    ext_t pinst23max;
    ext_t pinst31max;
    ext_t us1max;
    ext_t us2max;
    ext_t us3max;
    ext_t usnmax;
    ext_t us12max;
    ext_t us23max;
    ext_t us31max;
    // Index 0 is harmonic order 2, so order n sits at n - 2: order 5 is at index 3 and order 50 at
    // index 48. Each of these arrays has the size of one TExtHarm.
    ext_t u1hmax[49];
    ext_t u2hmax[49];
    ext_t u3hmax[49];
    ext_t unhmax[49];
    ext_t u12hmax[49];
    ext_t u23hmax[49];
    ext_t u31hmax[49];
};
static_assert(sizeof(u_ext_t) == 4464);

// Has the same 56 bytes as u_10t_t but other contents, so a size check cannot tell the two apart.
struct u_stat_t {
    float pst1;
    float pst2;
    float pst3;
    float pst12;
    float pst23;
    float pst31;
    float f10ssd;
    float u1Sd;
    float u2Sd;
    float u3Sd;
    float unsd;
    float u12sd;
    float u23sd;
    float u31sd;
};
static_assert(sizeof(u_stat_t) == 56);

struct u_10t_t {
    float pinst1;
    float pinst2;
    float pinst3;
    float pinst12;
    float pinst23;
    float pinst31;
    float us1;
    float us2;
    float us3;
    float usn;
    float us12;
    float us23;
    float us31;
    // The one integer behind thirteen floats; code that walks this struct as a float array has to
    // stop before it.
    int32_t trg;
};
static_assert(sizeof(u_10t_t) == 56);

// The seven us values of u_10t_t without the pinst values and trg. At 28 bytes it is half as long,
// which is why the current block starts at 3688 in the 150t records and at 3716 in the 10t
// records.
struct u_150t_t {
    float us1;
    float us2;
    float us3;
    float usn;
    float us12;
    float us23;
    float us31;
};
static_assert(sizeof(u_150t_t) == 28);

struct u_2h_t {
    float plt1;
    float plt2;
    float plt3;
    float plt12;
    float plt23;
    float plt31;
};
static_assert(sizeof(u_2h_t) == 24);

// Seven channels of 35 floats each, in the same channel order as the harmonic arrays of u_std_t; 7
// * 35 * 4 = 980 bytes.
struct u_fb_t {
    float u1fb[35];
    float u2fb[35];
    float u3fb[35];
    float unfb[35];
    float u12fb[35];
    float u23fb[35];
    float u31fb[35];
};
static_assert(sizeof(u_fb_t) == 980);

// Current block for version class 0 and 1: 40 single floats, then 551 array entries, so 591 * 4 =
// 2364 bytes. The single floats are the same, in the same order, as those of i_s_t_V1_0.
struct i_std_t_V1_0 {
    float i1;
    float i2;
    float i3;
    float i0;
    float i1m;
    float i1p;
    float i2m;
    float i2p;
    float i3m;
    float i3p;
    float i0m;
    float i0p;
    float ipsm;
    float ipsp;
    float insm;
    float insp;
    float izsm;
    float izsp;
    float i_u2;
    float i_u0;
    float i1_thd;
    float i2_thd;
    float i3_thd;
    float i0_thd;
    float i1_thc;
    float i2_thc;
    float i3_thc;
    float i0_thc;
    float i1_pwhd;
    float i2_pwhd;
    float i3_pwhd;
    float i0_pwhd;
    float i1_phc;
    float i2_phc;
    float i3_phc;
    float i0_phc;
    float i1_k;
    float i2_k;
    float i3_k;
    float i0_k;
    float i1h[51];
    float i1ih[50];
    float i2h[51];
    float i2ih[50];
    float i3h[51];
    float i3ih[50];
    float i0h[51];
    float i0ih[50];
    float i1hp[49];
    float i2hp[49];
    float i3hp[49];
};
static_assert(sizeof(i_std_t_V1_0) == 2364);

// Repeats i_std_t_V1_0 field by field and appends 53 floats, which adds 212 bytes. Because the
// additions stand at the end, the older fields keep their offsets within the block, but whatever
// follows the block in a record moves by 212.
struct i_std_t_V2_2 {
    float i1;
    float i2;
    float i3;
    float i0;
    float i1m;
    float i1p;
    float i2m;
    float i2p;
    float i3m;
    float i3p;
    float i0m;
    float i0p;
    float ipsm;
    float ipsp;
    float insm;
    float insp;
    float izsm;
    float izsp;
    float i_u2;
    float i_u0;
    float i1_thd;
    float i2_thd;
    float i3_thd;
    float i0_thd;
    float i1_thc;
    float i2_thc;
    float i3_thc;
    float i0_thc;
    float i1_pwhd;
    float i2_pwhd;
    float i3_pwhd;
    float i0_pwhd;
    float i1_phc;
    float i2_phc;
    float i3_phc;
    float i0_phc;
    float i1_k;
    float i2_k;
    float i3_k;
    float i0_k;
    float i1h[51];
    float i1ih[50];
    float i2h[51];
    float i2ih[50];
    float i3h[51];
    float i3ih[50];
    float i0h[51];
    float i0ih[50];
    float i1hp[49];
    float i2hp[49];
    float i3hp[49];
    // The fields from here on exist only in this layout; read from a V1_0 record, these offsets
    // would hit the next block or lie beyond the end of the record.
    float irh[51];
    float iR;
    float iRR;
};
static_assert(sizeof(i_std_t_V2_2) == 2576);

struct i_s_t_V1_0 {
    float i1;
    float i2;
    float i3;
    float i0;
    float i1m;
    float i1p;
    float i2m;
    float i2p;
    float i3m;
    float i3p;
    float i0m;
    float i0p;
    float ipsm;
    float ipsp;
    float insm;
    float insp;
    float izsm;
    float izsp;
    float i_u2;
    float i_u0;
    float i1_thd;
    float i2_thd;
    float i3_thd;
    float i0_thd;
    float i1_thc;
    float i2_thc;
    float i3_thc;
    float i0_thc;
    float i1_pwhd;
    float i2_pwhd;
    float i3_pwhd;
    float i0_pwhd;
    float i1_phc;
    float i2_phc;
    float i3_phc;
    float i0_phc;
    float i1_k;
    float i2_k;
    float i3_k;
    float i0_k;
};
static_assert(sizeof(i_s_t_V1_0) == 160);

// Adds just iR to i_s_t_V1_0, not irh and iRR as the long block does. The 4 extra bytes shift ifb
// and p in c_s_t_V2_2.
struct i_s_t_V2_2 {
    float i1;
    float i2;
    float i3;
    float i0;
    float i1m;
    float i1p;
    float i2m;
    float i2p;
    float i3m;
    float i3p;
    float i0m;
    float i0p;
    float ipsm;
    float ipsp;
    float insm;
    float insp;
    float izsm;
    float izsp;
    float i_u2;
    float i_u0;
    float i1_thd;
    float i2_thd;
    float i3_thd;
    float i0_thd;
    float i1_thc;
    float i2_thc;
    float i3_thc;
    float i0_thc;
    float i1_pwhd;
    float i2_pwhd;
    float i3_pwhd;
    float i0_pwhd;
    float i1_phc;
    float i2_phc;
    float i3_phc;
    float i0_phc;
    float i1_k;
    float i2_k;
    float i3_k;
    float i0_k;
    float iR;
};
static_assert(sizeof(i_s_t_V2_2) == 164);

// Built like u_ext_t, with 8 single entries and 4 * 49 array entries: 204 * 12 = 2448 bytes. The
// arrays again start at harmonic order 2.
struct i_ext_t {
    ext_t i1min;
    ext_t i1max;
    ext_t i2min;
    ext_t i2max;
    ext_t i3min;
    ext_t i3max;
    ext_t inmin;
    ext_t inmax;
    ext_t i1hmax[49];
    ext_t i2hmax[49];
    ext_t i3hmax[49];
    ext_t inhmax[49];
};
static_assert(sizeof(i_ext_t) == 2448);

struct i_fb_t {
    float i1fb[35];
    float i2fb[35];
    float i3fb[35];
    float infb[35];
};
static_assert(sizeof(i_fb_t) == 560);

// 56 floats, mostly in groups of three l1 to l3 values followed by the value without prefix. The
// grouping changes on the way: l1_p, l1_q and l1_s stand together, while the cosphi values run
// across l1 to l3 first, so offsets cannot be computed with one stride.
struct p_std_t {
    float l1_p;
    float l1_q;
    float l1_s;
    float l2_p;
    float l2_q;
    float l2_s;
    float l3_p;
    float l3_q;
    float l3_s;
    float p;
    float q;
    float s;
    float l1_p1;
    float l1_q1;
    float l1_s1;
    float l1_phi;
    float l2_p1;
    float l2_q1;
    float l2_s1;
    float l2_phi;
    float l3_p1;
    float l3_q1;
    float l3_s1;
    float l3_phi;
    float p1;
    float q1;
    float s1;
    float phi;
    float l1_d;
    float l2_d;
    float l3_d;
    float d;
    float l1_pf;
    float l1_qf;
    float l2_pf;
    float l2_qf;
    float l3_pf;
    float l3_qf;
    float pf;
    float qf;
    float l1_cosphi;
    float l2_cosphi;
    float l3_cosphi;
    float cosphi;
    float l1_sinphi;
    float l2_sinphi;
    float l3_sinphi;
    float sinphi;
    float l1_cosphi_d;
    float l2_cosphi_d;
    float l3_cosphi_d;
    float cosphid;
    float l1_cosphi_y;
    float l2_cosphi_y;
    float l3_cosphi_y;
    float cosphi_y;
};
static_assert(sizeof(p_std_t) == 224);

// Minimum and maximum alternate, p before q for each index, and the entries without index come
// last; 16 * 12 = 192 bytes.
struct p_ext_t {
    ext_t p1min;
    ext_t p1max;
    ext_t q1min;
    ext_t q1max;
    ext_t p2min;
    ext_t p2max;
    ext_t q2min;
    ext_t q2max;
    ext_t p3min;
    ext_t p3max;
    ext_t q3min;
    ext_t q3max;
    ext_t pmin;
    ext_t pmax;
    ext_t qmin;
    ext_t qmax;
};
static_assert(sizeof(p_ext_t) == 192);

// Has a time of its own in addition to the one at the head of the record. The doubles are packed
// and can start at an address that is not a multiple of 8: with w at 14948 in c_10min_t_V1_0, wt1
// is at 14956. Access them through the struct or copy them out, not through a plain double
// pointer.
struct w_t {
    tmStamp_t time;
    double wt1;
    double wt2;
    double wt3;
    double wt;
    double wo1;
    double wo2;
    double wo3;
    double wo;
    double wi1;
    double wi2;
    double wi3;
    double wi;
    double wrt1;
    double wrt2;
    double wrt3;
    double wrt;
    double wro1;
    double wro2;
    double wro3;
    double wro;
    double wri1;
    double wri2;
    double wri3;
    double wri;
};
static_assert(sizeof(w_t) == 200);

struct tmp_t_V2_2 {
    float tc;
};
static_assert(sizeof(tmp_t_V2_2) == 4);

// The head is 4 bytes of id, 8 of time and 4 each of status and index, so u starts at 20. Then
// 3640 bytes lead to u10t at 3660, 56 more to i at 3716, and 2364 to the end at 6080.
struct c_10t_t_V1_0 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    int32_t index;
    u_std_t u;
    u_10t_t u10t;
    i_std_t_V1_0 i;
};
static_assert(sizeof(c_10t_t_V1_0) == 6080);
static_assert(offsetof(c_10t_t_V1_0, time) == 4);
static_assert(offsetof(c_10t_t_V1_0, u) == 20);
static_assert(offsetof(c_10t_t_V1_0, u10t) == 3660);
static_assert(offsetof(c_10t_t_V1_0, i) == 3716);

// Differs from the V1_0 layout only in the last block, so all fields in front of i have the same
// offsets in both.
struct c_10t_t_V2_2 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    int32_t index;
    u_std_t u;
    u_10t_t u10t;
    i_std_t_V2_2 i;
};
static_assert(sizeof(c_10t_t_V2_2) == 6292);
static_assert(offsetof(c_10t_t_V2_2, time) == 4);
static_assert(offsetof(c_10t_t_V2_2, u) == 20);
static_assert(offsetof(c_10t_t_V2_2, u10t) == 3660);
static_assert(offsetof(c_10t_t_V2_2, i) == 3716);

struct c_150t_t_V1_0 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    int32_t index;
    u_std_t u;
    u_150t_t u150t;
    i_std_t_V1_0 i;
};
static_assert(sizeof(c_150t_t_V1_0) == 6052);
static_assert(offsetof(c_150t_t_V1_0, time) == 4);
static_assert(offsetof(c_150t_t_V1_0, u) == 20);
static_assert(offsetof(c_150t_t_V1_0, u150t) == 3660);
static_assert(offsetof(c_150t_t_V1_0, i) == 3688);

struct c_150t_t_V2_2 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    int32_t index;
    u_std_t u;
    u_150t_t u150t;
    i_std_t_V2_2 i;
};
static_assert(sizeof(c_150t_t_V2_2) == 6264);
static_assert(offsetof(c_150t_t_V2_2, time) == 4);
static_assert(offsetof(c_150t_t_V2_2, u) == 20);
static_assert(offsetof(c_150t_t_V2_2, u150t) == 3660);
static_assert(offsetof(c_150t_t_V2_2, i) == 3688);

// Holds either layout but no mark of which one is in use; the version class has to be known from
// elsewhere. A V1_0 record fills only the first 6052 of the 6264 bytes, and the fields in front of
// i can be read through either view.
union c_150t_t {
    c_150t_t_V1_0 V1_0;
    c_150t_t_V2_2 V2_2;
};
static_assert(sizeof(c_150t_t) == 6264);

// Unlike the 10t and 150t records this head has no index, so u starts at 16 instead of 20.
struct c_10min_t_V1_0 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    u_std_t u;
    u_fb_t ufb;
    u_ext_t uex;
    u_stat_t ust;
    i_std_t_V1_0 i;
    i_fb_t ifb;
    i_ext_t iex;
    p_std_t p;
    p_ext_t pex;
    // Occupies the 4 bytes between the end of pex at 14944 and w at 14948; without it w would be
    // read 4 bytes too early.
    float dum;
    w_t w;
};
static_assert(sizeof(c_10min_t_V1_0) == 15148);
static_assert(offsetof(c_10min_t_V1_0, time) == 4);
static_assert(offsetof(c_10min_t_V1_0, u) == 16);
static_assert(offsetof(c_10min_t_V1_0, ufb) == 3656);
static_assert(offsetof(c_10min_t_V1_0, uex) == 4636);
static_assert(offsetof(c_10min_t_V1_0, ust) == 9100);
static_assert(offsetof(c_10min_t_V1_0, i) == 9156);
static_assert(offsetof(c_10min_t_V1_0, ifb) == 11520);
static_assert(offsetof(c_10min_t_V1_0, iex) == 12080);
static_assert(offsetof(c_10min_t_V1_0, p) == 14528);
static_assert(offsetof(c_10min_t_V1_0, pex) == 14752);
static_assert(offsetof(c_10min_t_V1_0, w) == 14948);

// The longer current block lies in the middle here, so everything behind it moves by 212 bytes:
// ifb from 11520 to 11732, w from 14948 to 15160. Reading a record in the wrong layout goes wrong
// from ifb on, while the fields up to ust still look right.
struct c_10min_t_V2_2 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    u_std_t u;
    u_fb_t ufb;
    u_ext_t uex;
    u_stat_t ust;
    i_std_t_V2_2 i;
    i_fb_t ifb;
    i_ext_t iex;
    p_std_t p;
    p_ext_t pex;
    float dum;
    w_t w;
};
static_assert(sizeof(c_10min_t_V2_2) == 15360);
static_assert(offsetof(c_10min_t_V2_2, time) == 4);
static_assert(offsetof(c_10min_t_V2_2, u) == 16);
static_assert(offsetof(c_10min_t_V2_2, ufb) == 3656);
static_assert(offsetof(c_10min_t_V2_2, uex) == 4636);
static_assert(offsetof(c_10min_t_V2_2, ust) == 9100);
static_assert(offsetof(c_10min_t_V2_2, i) == 9156);
static_assert(offsetof(c_10min_t_V2_2, ifb) == 11732);
static_assert(offsetof(c_10min_t_V2_2, iex) == 12292);
static_assert(offsetof(c_10min_t_V2_2, p) == 14740);
static_assert(offsetof(c_10min_t_V2_2, pex) == 14964);
static_assert(offsetof(c_10min_t_V2_2, w) == 15160);

// Here u2h stands between u and ufb, whereas the 10min records have ufb directly behind u. There
// is no filler in front of w either: p ends at 7808, where w begins.
struct c_2h_t_V1_0 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    u_std_t u;
    u_2h_t u2h;
    u_fb_t ufb;
    i_std_t_V1_0 i;
    i_fb_t ifb;
    p_std_t p;
    w_t w;
};
static_assert(sizeof(c_2h_t_V1_0) == 8008);
static_assert(offsetof(c_2h_t_V1_0, time) == 4);
static_assert(offsetof(c_2h_t_V1_0, u) == 16);
static_assert(offsetof(c_2h_t_V1_0, u2h) == 3656);
static_assert(offsetof(c_2h_t_V1_0, ufb) == 3680);
static_assert(offsetof(c_2h_t_V1_0, i) == 4660);
static_assert(offsetof(c_2h_t_V1_0, ifb) == 7024);
static_assert(offsetof(c_2h_t_V1_0, p) == 7584);
static_assert(offsetof(c_2h_t_V1_0, w) == 7808);

// As in the 10min records, the fields behind i move by 212 bytes against V1_0, so w goes from 7808
// to 8020.
struct c_2h_t_V2_2 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    u_std_t u;
    u_2h_t u2h;
    u_fb_t ufb;
    i_std_t_V2_2 i;
    i_fb_t ifb;
    p_std_t p;
    w_t w;
};
static_assert(sizeof(c_2h_t_V2_2) == 8220);
static_assert(offsetof(c_2h_t_V2_2, time) == 4);
static_assert(offsetof(c_2h_t_V2_2, u) == 16);
static_assert(offsetof(c_2h_t_V2_2, u2h) == 3656);
static_assert(offsetof(c_2h_t_V2_2, ufb) == 3680);
static_assert(offsetof(c_2h_t_V2_2, i) == 4660);
static_assert(offsetof(c_2h_t_V2_2, ifb) == 7236);
static_assert(offsetof(c_2h_t_V2_2, p) == 7796);
static_assert(offsetof(c_2h_t_V2_2, w) == 8020);

// Uses the short blocks u_s_t and i_s_t_V1_0, so it has no harmonic arrays. The filler dum takes
// the 4 bytes from 2116 on and puts w at 2120.
struct c_s_t_V1_0 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    u_s_t u;
    u_fb_t ufb;
    i_s_t_V1_0 i;
    i_fb_t ifb;
    p_std_t p;
    float dum;
    w_t w;
};
static_assert(sizeof(c_s_t_V1_0) == 2320);
static_assert(offsetof(c_s_t_V1_0, time) == 4);
static_assert(offsetof(c_s_t_V1_0, u) == 16);
static_assert(offsetof(c_s_t_V1_0, ufb) == 192);
static_assert(offsetof(c_s_t_V1_0, i) == 1172);
static_assert(offsetof(c_s_t_V1_0, ifb) == 1332);
static_assert(offsetof(c_s_t_V1_0, p) == 1892);
static_assert(offsetof(c_s_t_V1_0, w) == 2120);

// The current block is 4 bytes longer, but dum in front of w is gone, so w stays at 2120 while ifb
// and p move by 4. The new fields t and dummy follow w and bring the size from 2320 to 2328.
struct c_s_t_V2_2 {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    u_s_t u;
    u_fb_t ufb;
    i_s_t_V2_2 i;
    i_fb_t ifb;
    p_std_t p;
    w_t w;
    tmp_t_V2_2 t;
    float dummy;
};
static_assert(sizeof(c_s_t_V2_2) == 2328);
static_assert(offsetof(c_s_t_V2_2, time) == 4);
static_assert(offsetof(c_s_t_V2_2, u) == 16);
static_assert(offsetof(c_s_t_V2_2, ufb) == 192);
static_assert(offsetof(c_s_t_V2_2, i) == 1172);
static_assert(offsetof(c_s_t_V2_2, ifb) == 1336);
static_assert(offsetof(c_s_t_V2_2, p) == 1896);
static_assert(offsetof(c_s_t_V2_2, w) == 2120);
static_assert(offsetof(c_s_t_V2_2, t) == 2320);

// Carries no mark of the layout in use. Both views agree on the fields up to the 40 shared floats
// of i and again on w; ifb and p lie 4 bytes apart, so they need the right view.
union c_s_t {
    c_s_t_V1_0 V1_0;
    c_s_t_V2_2 V2_2;
};
static_assert(sizeof(c_s_t) == 2328);

struct c_10s_f {
    float f;
};
static_assert(sizeof(c_10s_f) == 4);

// The only class record with a single layout for all version classes; 16 bytes of head and one
// float.
struct c_10s_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t status;
    c_10s_f frequenz;
};
static_assert(sizeof(c_10s_t) == 20);
static_assert(offsetof(c_10s_t, time) == 4);
static_assert(offsetof(c_10s_t, frequenz) == 16);

struct osc_dta_t_V1_0 {
    float u1;
    float u2;
    float u3;
    float un;
    float u12;
    float u23;
    float u31;
    float i1;
    float i2;
    float i3;
    float ine;
};
static_assert(sizeof(osc_dta_t_V1_0) == 44);

// Has room for one data element, whatever smplcnt says, so sizeof and NovaClassRecSize give 84
// bytes and not the length of a whole recording.
struct c_osc_dta_t_V1_0 {
    msg_id_t id;
    tmStamp_t trgtime;
    uint32_t trigger[3];
    uint32_t pretrg;
    uint32_t firstsmpl;
    uint32_t smplcnt;
    uint32_t smplrate;
    osc_dta_t_V1_0 data;
};
static_assert(sizeof(c_osc_dta_t_V1_0) == 84);
static_assert(offsetof(c_osc_dta_t_V1_0, trgtime) == 4);
static_assert(offsetof(c_osc_dta_t_V1_0, data) == 40);

// Widens trigger from 3 to 8 words, which moves all fields behind it by 20 bytes and data from 40
// to 60. The element itself is still the V1_0 one.
struct c_osc_dta_t_V2_0 {
    msg_id_t id;
    tmStamp_t trgtime;
    uint32_t trigger[8];
    uint32_t pretrg;
    uint32_t firstsmpl;
    uint32_t smplcnt;
    uint32_t smplrate;
    osc_dta_t_V1_0 data;
};
static_assert(sizeof(c_osc_dta_t_V2_0) == 104);
static_assert(offsetof(c_osc_dta_t_V2_0, trgtime) == 4);
static_assert(offsetof(c_osc_dta_t_V2_0, data) == 60);

// Appends iR to the eleven floats of osc_dta_t_V1_0. The step from one element to the next is
// therefore 48 bytes instead of 44, so a run of elements has to be walked with the type that fits
// the version class.
struct osc_dta_t_V2_2 {
    float u1;
    float u2;
    float u3;
    float un;
    float u12;
    float u23;
    float u31;
    float i1;
    float i2;
    float i3;
    float ine;
    float iR;
};
static_assert(sizeof(osc_dta_t_V2_2) == 48);

// The head equals that of c_osc_dta_t_V2_0, with data at 60 in both; only the element is longer.
struct c_osc_dta_t_V2_2 {
    msg_id_t id;
    tmStamp_t trgtime;
    uint32_t trigger[8];
    uint32_t pretrg;
    uint32_t firstsmpl;
    uint32_t smplcnt;
    uint32_t smplrate;
    osc_dta_t_V2_2 data;
};
static_assert(sizeof(c_osc_dta_t_V2_2) == 108);
static_assert(offsetof(c_osc_dta_t_V2_2, trgtime) == 4);
static_assert(offsetof(c_osc_dta_t_V2_2, data) == 60);

// One integer, 21 floats and 15 magnitude and phase pairs: 22 * 4 + 15 * 8 = 208 bytes. The
// leading t is a uint32_t, so the struct cannot be treated as floats throughout.
struct hp_dta_t {
    uint32_t t;
    float f;
    float u1;
    float u2;
    float u3;
    float un;
    float u12;
    float u23;
    float u31;
    float i1;
    float i2;
    float i3;
    float ine;
    float p1;
    float q1;
    float p2;
    float q2;
    float p3;
    float q3;
    float p;
    float qv;
    float phi;
    pol_t up1;
    pol_t up2;
    pol_t up3;
    pol_t up12;
    pol_t up23;
    pol_t up31;
    pol_t ip1;
    pol_t ip2;
    pol_t ip3;
    pol_t ups;
    pol_t uns;
    pol_t uzs;
    pol_t ips;
    pol_t ins;
    pol_t izs;
};
static_assert(sizeof(hp_dta_t) == 208);

// The head resembles c_osc_dta_t_V2_0 but lacks smplrate, so data starts at 56 and not at 60.
// VisitNovaClassRec does not hand out this type, so code that needs it has to name it.
struct hp_t {
    msg_id_t id;
    tmStamp_t trgtime;
    uint32_t trigger[8];
    uint32_t pretrg;
    uint32_t firstsmpl;
    uint32_t smplcnt;
    hp_dta_t data;
};
static_assert(sizeof(hp_t) == 264);
static_assert(offsetof(hp_t, trgtime) == 4);
static_assert(offsetof(hp_t, data) == 56);

// The two single bytes end the record at 14 without padding, which the surrounding pack(1)
// guarantees; keep the struct inside that region.
struct mvInputHdl_stream_t {
    msg_id_t id;
    tmStamp_t tmStamp;
    uint8_t Version;
    uint8_t inputCnt;
};
static_assert(sizeof(mvInputHdl_stream_t) == 14);

#pragma pack(pop)

// ---- firmware revision ----

#pragma pack(push, 1)
// The revision word byte by byte from the lowest.
struct TNewNovaFW {
    // On a little-endian machine this overlays the lowest byte of Revision, so 0x020D0001 shows
    // Major 2, Minor 13, Release 0 and Build 1.
    uint8_t Build;
    uint8_t Release;
    uint8_t Minor;
    uint8_t Major;
};
static_assert(sizeof(TNewNovaFW) == 4);
#pragma pack(pop)

// Stands outside the packed region: three padding bytes follow VerNum and put Revision at offset
// 4. VerNum is stored and does not follow Revision, so call CalcVer after each change of the word.
// No member has an initialiser, so a plain local variable starts with undefined contents.
struct TNovaFW {
    uint8_t VerNum;  // version class 0, 1 or 2 (CalcVer)
    union {
        uint32_t Revision;  // as the device reports it
        TNewNovaFW Ver;
    };

    // VerNum from Revision: 2 from 0x02020000, 1 from 0x02000000, else 0.
    void CalcVer();
    // "V%u.%u.%u.%u" for class 1 and 2, else GetRevision.
    std::string VerAsStr() const;
    // "R%u" with the whole revision word.
    std::string GetRevision() const;
    // Major, minor and release compared in turn; the build is not compared.
    bool IsAtLeastVersion(int32_t major, int32_t minor, int32_t release) const;
    // True for major version 2 from minor version 4 on, whatever release and build are. The
    // additional test for VerNum above 2 matters only when VerNum was set by other means, since
    // CalcVer stores at most 2.
    bool ChkRecStatus() const;
    // False for firmware 2.13 and later and for any other major version of class 2.
    bool IsValid() const;
};
static_assert(sizeof(TNovaFW) == 8);
static_assert(offsetof(TNovaFW, Revision) == 4);

// ---- layout selection ----

// Class numbers are the ordinals of TDataObj: 0 10t, 1 150t, 2 10min, 3 2h, 4/6/7 s, 5 10s,
// 8 osc; 9 (binary-input stream) and above have no class record.
constexpr uint32_t CNovaClassCount = 9;

// Calls `f(std::type_identity<R>{})` with the class record R that a device of version class
// `verNum` writes for class `classNo`: version class 0 and 1 the _V1_0 layouts, 2 and above
// the _V2_2 layouts; oscillograms of class 1 use _V2_0. False (f not called) without a record.
template <class F>
bool VisitNovaClassRec(uint32_t classNo, uint8_t verNum, F&& f)
{
    // Version classes above 2 also get the V2_2 layouts, so an unknown higher number does not fail
    // here.
    const bool v22 = verNum >= 2;
    switch (classNo) {
    case 0:
        // Both branches are compiled for each call, so f must accept every record type, as a
        // generic lambda does. It receives only a type tag; no record is created, and what f
        // returns is dropped.
        if (v22) f(std::type_identity<c_10t_t_V2_2>{}); else f(std::type_identity<c_10t_t_V1_0>{});
        return true;
    case 1:
        if (v22) f(std::type_identity<c_150t_t_V2_2>{}); else f(std::type_identity<c_150t_t_V1_0>{});
        return true;
    case 2:
        if (v22) f(std::type_identity<c_10min_t_V2_2>{}); else f(std::type_identity<c_10min_t_V1_0>{});
        return true;
    case 3:
        if (v22) f(std::type_identity<c_2h_t_V2_2>{}); else f(std::type_identity<c_2h_t_V1_0>{});
        return true;
    // These three class numbers share one layout, so the record type alone does not tell which of
    // them was meant.
    case 4:
    case 6:
    case 7:
        if (v22) f(std::type_identity<c_s_t_V2_2>{}); else f(std::type_identity<c_s_t_V1_0>{});
        return true;
    case 5:
        // verNum plays no part here, because this record has the same form in every version class.
        f(std::type_identity<c_10s_t>{});
        return true;
    case 8:
        // The only class with three layouts: version class 0 gives 84 bytes, 1 gives 104 and 2
        // gives 108. Treating class 1 like class 0, as the other cases do, would place data at 40
        // instead of 60.
        if (v22) f(std::type_identity<c_osc_dta_t_V2_2>{});
        else if (verNum == 1) f(std::type_identity<c_osc_dta_t_V2_0>{});
        else f(std::type_identity<c_osc_dta_t_V1_0>{});
        return true;
    default:
        // f has not run, so whatever the caller preset stays in place; NovaClassRecSize relies on
        // this for its 0.
        return false;
    }
}

// Size of that class record; 0 without one.
size_t NovaClassRecSize(uint32_t classNo, uint8_t verNum);

} // namespace mv
