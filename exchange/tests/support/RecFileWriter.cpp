/*
 * Builds complete Nova files as byte vectors in memory, which the caller then stores with
 * WriteFile. A TRecFileLayout supplies the header and context, and a list of TDp says which data
 * points exist. That same list drives both the descriptors and the records, so the record offsets
 * a reader adds up from the descriptors match the bytes written. Interval files are laid down as
 * header, context, descriptors, end mark and records, without separators, so the order of the
 * appends is the format. Event files instead chain frames by distances, with records made by the
 * Evt functions. Apart from the temporary folder and the files written, nothing is kept between
 * calls.
 */
#include "RecFileWriter.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "FileReadOutEvents.h"

namespace mv::rectest {

namespace {

// Class number of the dictionary's "nova" table for a file class.
int DbClass(TDataClass cls)
{
    // The numbers only have to agree with the class lists in DpRows. The default 0 stands in none
    // of those lists, so a class not named here gets no quantities at all.
    switch (cls) {
    case mv_s02_1: return 1;
    case mv_3s_1: return 2;
    case mv_10m_1: return 3;
    case mv_2h_1: return 4;
    case mv_1s_1: return 5;
    case mv_ns_1: return 6;
    case mv_nm_1: return 7;
    case mv_10s_1: return 8;
    case mv_RecA_1: return 9;
    case mv_RecB_1: return 10;
    default: return 0;
    }
}

// One quantity: Classes holds DbClass numbers, and FromVer is the lowest record version that
// carries it.
struct TDpRow {
    uint32_t ID;
    uint8_t Size;
    const char* Desc;
    std::vector<int> Classes;
    uint8_t FromVer;
};

// Quantities of the shipped dictionary with the classes that carry them.
const std::vector<TDpRow>& DpRows()
{
    // The order of the rows is the order of the data points in a file, so moving a row shifts the
    // offsets of the points behind it. Size is in bytes and decides in MakeRecord how the value is
    // written.
    static const std::vector<TDpRow> rows = {
        {0x02020000, 4, "F", {1, 2, 3, 4, 5, 6, 7, 8, 10}, 1},
        {0x02020100, 4, "U1", {1, 2, 3, 4, 5, 6, 7, 9, 10}, 1},
        {0x02020200, 4, "U2", {1, 2, 3, 4, 5, 6, 7, 9, 10}, 1},
        {0x02020300, 4, "U3", {1, 2, 3, 4, 5, 6, 7, 9, 10}, 1},
        {0x02020500, 4, "U12", {1, 2, 3, 4, 5, 6, 7, 9, 10}, 1},
        {0x02021E00, 4, "U1_THD", {1, 2, 3, 4, 5, 6, 7}, 1},
        {0x0102001B, 4, "PINST1", {1}, 1},
        {0x01020021, 4, "US1", {1, 2}, 1},
        {0x0102000F, 4, "PST1", {3}, 1},
        {0x02230000, 4, "PLT1", {4}, 1},
        {0x01030001, 4, "I1", {1, 2, 3, 4, 5, 6, 7, 9, 10}, 1},
        {0x01030002, 4, "I2", {1, 2, 3, 4, 5, 6, 7, 9, 10}, 1},
        {0x01030003, 4, "I3", {1, 2, 3, 4, 5, 6, 7, 9, 10}, 1},
        {0x01030004, 4, "I0", {1, 2, 3, 4, 5, 6, 7, 9, 10}, 1},
        {0x01060004, 4, "P", {1, 2, 3, 4, 5, 6, 7, 10}, 1},
        {0x01070004, 8, "WT", {3, 4, 5, 6, 7}, 1},
        {0x01080004, 12, "U1MAX", {3}, 1},
        {0x02030300, 4, "U1H3", {1, 2, 3, 4}, 1},
        {0x01090001, 4, "IR", {1, 2, 3, 4, 5, 6, 7, 9}, 2},
        {0x01090003, 4, "TC", {5, 6, 7}, 2},
    };
    return rows;
}

template <class T>
void Put(TBytes& out, const T& v)
{
    AppendRec(out, v);
}

}  // namespace

bool IsOscClass(TDataClass cls)
{
    return cls == mv_RecA_1 || cls == mv_RecB_1;
}

std::vector<TDataClass> NovaFileClasses()
{
    return {mv_s02_1, mv_1s_1, mv_3s_1, mv_ns_1, mv_10s_1, mv_10m_1, mv_nm_1, mv_2h_1, mv_RecA_1, mv_RecB_1};
}

// Example: mv_10m_1 is number 3, which in version 1 gives TIME, STATUS and 15 quantities, 17
// points and 84 bytes per record. Version 2 adds IR (88 bytes) but not TC, whose list lacks class
// 3. CIdSubSec is not added for any class; a caller who wants it puts it into the list.
std::vector<TDp> NovaDataPoints(TDataClass cls, uint8_t ver)
{
    std::vector<TDp> dps;
    if (!IsOscClass(cls)) {
        dps.push_back({CIdTime, 8, "TIME"});
        dps.push_back({CIdStatus, 4, "STATUS"});
    }
    const int db = DbClass(cls);
    for (const auto& r : DpRows())
        if (r.FromVer <= ver && std::find(r.Classes.begin(), r.Classes.end(), db) != r.Classes.end())
            dps.push_back({r.ID, r.Size, r.Desc});
    return dps;
}

void SetENLimits(TRecFileLayout& s)
{
    s.Tfl = 49.5f;
    s.Tfu = 50.5f;
    s.Tvl = 90;
    s.Tvu = 110;
    s.Tthd = 8;
    s.Tuu = 2;
    s.Tpst = 1;
}

void SetENHarmonicLimits(TRecFileLayout& s)
{
    // Thn[h - 2] belongs to order h, so orders 2 to 50 take 49 entries. The length has to be
    // exactly 49, because ContextBytes ignores a list of any other length.
    s.Thn.assign(49, 0.5f);
    static const std::pair<int, float> given[] = {{2, 2},    {3, 5},    {4, 1},    {5, 6},    {7, 5},    {9, 1.5f},
                                                  {11, 3.5f}, {13, 3},  {17, 2},   {19, 1.5f}, {23, 1.5f}, {25, 1.5f}};
    for (const auto& [h, v] : given) s.Thn[static_cast<size_t>(h - 2)] = v;
    // Order 35 is neither even nor a multiple of 3 and gets 1.5 at index 33; order 39 is a
    // multiple of 3 and keeps the 0.5 from the assign above.
    for (int h = 26; h <= 50; ++h)
        if (h % 2 != 0 && h % 3 != 0) s.Thn[static_cast<size_t>(h - 2)] = 1.5f;
}

srb_sysEnvHeader_t MakeHeader(const TRecFileLayout& s)
{
    srb_sysEnvHeader_t h;
    ClearRec(h);
    h.seh.base.id = 0x00010001;
    h.seh.base.timeStamp = s.Start;
    h.seh.base.Ver = s.HeadVer;
    // Only the size field follows HeadSize; the header itself keeps the length of its struct. This
    // differs from CtxSize, which also changes the number of bytes written.
    h.seh.base.size = s.HeadSize;
    // Serial number, start and end are stored twice, as decimal text here and as binary fields
    // below. Both forms come from the same layout values and must stay in step.
    SetText(h.seh.serial_str, std::to_string(s.Serial));
    SetText(h.seh.start_str, std::to_string(s.Start.soc));
    SetText(h.seh.end_str, std::to_string(s.End.soc));
    h.seh.serial = s.Serial;
    h.seh.st_start = s.Start;
    h.seh.dt_end = s.End;
    h.seh.tmSet.tz = s.Tz;
    h.seh.tmSet.stdtz = s.Tz;
    // Plant, station and field go through SetAnsiText because they may hold characters outside
    // ASCII, as the default plant name does.
    SetAnsiText(h.seh.usrData.plant, s.Plant);
    SetAnsiText(h.seh.usrData.station, s.Station);
    SetAnsiText(h.seh.usrData.fieldName, s.Field);
    SetText(h.seh.usrData.deviceName, s.Device);
    h.usrData.typ = s.Typ;
    h.usrData.sampleRate = s.SampleRate;
    SetText(h.usrData.usrTag, s.UsrTag);
    return h;
}

TBytes ContextBytes(const TRecFileLayout& s)
{
    mv_context_t c;
    ClearRec(c);
    c.base.id = 0x00020001;
    c.base.Ver = s.CtxVer;
    c.base.size = s.CtxSize;
    c.base.timeStamp = s.CtxTime;
    c.ufs = 400.0f;
    c.netz = s.Netz;
    c.u_nm = s.Unm;
    c.fnom = 50.0f;
    c.knu = s.Knu;
    c.ucn = s.Ucn;
    c.tint = s.Tint;
    c.fs = s.Fs;
    c.knir = s.Knir;
    c.irn = s.Irn;
    c.irw = s.Irw;
    c.ira = s.Ira;
    c.tfl = s.Tfl;
    c.tfu = s.Tfu;
    c.tvl = s.Tvl;
    c.tvu = s.Tvu;
    c.tthd = s.Tthd;
    c.tuu = s.Tuu;
    c.tpst = s.Tpst;
    // Without exactly 49 limits, a ramp is written: 0.5 for order 2, 1.5 for order 3, up to 48.5
    // for order 50. A list of the wrong length falls back to it silently.
    for (int h = 0; h < 49; ++h) c.thn[h] = s.Thn.size() == 49 ? s.Thn[static_cast<size_t>(h)] : 0.5f + h;
    c.starttime = s.CtxStart;
    c.trgtime = s.TrgTime;
    // The length is that of the context's field, so the 32 bytes of s.Trigger must not be fewer
    // than the field takes.
    std::memcpy(c.trigger, s.Trigger.data(), sizeof(c.trigger));
    c.bw = 1.5f;
    TBytes out = RecBytes(c);
    // A CtxSize below the base, even 0, still yields a whole base, whose size field then holds the
    // smaller number that was asked for.
    out.resize(std::max<size_t>(s.CtxSize, sizeof(objId_base_t)), 0);  // the base always
    return out;
}

void AppendDescriptors(TBytes& out, const std::vector<TDp>& dps, bool withEnd)
{
    // Points of size 0 get a descriptor too, although MakeRecord gives them no bytes.
    for (const auto& d : dps) {
        srb_dpDesc_t desc;
        ClearRec(desc);
        desc.objID = d.ID;
        desc.size = d.Size;
        SetText(desc.Desc, d.Desc);
        Put(out, desc);
    }
    if (withEnd) Put(out, CDpDescEnd);
}

// Point 2 of record 1003 gives 20 + 3 * 0.25 + 1 = 21.75. The values repeat after 1000 records,
// and the ranges of the points overlap: point 0 of record 40 and point 1 of record 0 are both 11.
float DpValue(size_t k, size_t j)
{
    return static_cast<float>(k) * 10.0f + static_cast<float>(j % 1000) * 0.25f + 1.0f;
}

TBytes MakeRecord(const std::vector<TDp>& dps, size_t j, const tmStamp_t& ts, const TDpValueFn& value,
                  const TStatusFn& status)
{
    TBytes rec;
    // k is the position in dps and also counts TIME, STATUS and skipped points. The first quantity
    // of an interval file is therefore k = 2, which DpValue turns into 21 for record 0.
    for (size_t k = 0; k < dps.size(); ++k) {
        const TDp& d = dps[k];
        if (d.Size == 0) continue;
        const size_t at = rec.size();
        rec.resize(at + d.Size, 0);
        // The special points are recognised by ID and size together; with another size they fall
        // through to the plain values below.
        if (d.ID == CIdTime && d.Size == sizeof(tmStamp_t)) {
            std::memcpy(rec.data() + at, &ts, sizeof(ts));
        } else if (d.ID == CIdSubSec && d.Size == 4) {
            // The count starts again each second: record 37 gives 3700000, record 100 gives 0
            // again.
            const uint32_t cnt = static_cast<uint32_t>(j * CSubSecStep % 10000000);
            std::memcpy(rec.data() + at, &cnt, 4);
        } else if (d.ID == CIdStatus && d.Size == 4) {
            const uint32_t st = status ? status(j) : static_cast<uint32_t>(j);
            std::memcpy(rec.data() + at, &st, 4);
        } else if (d.Size == 8) {
            const double v = value(k, j);
            std::memcpy(rec.data() + at, &v, 8);
        } else {
            const float v = value(k, j);
            // A 12-byte point such as U1MAX holds the same single three times, so its stamp part
            // is no real time. Bytes left over after the last full 4 stay zero.
            for (size_t p = 0; p + 4 <= d.Size; p += 4) std::memcpy(rec.data() + at + p, &v, 4);
        }
    }
    return rec;
}

TBytes WriteIntervalFile(const TRecFileLayout& s, const std::vector<TDp>& dps, const std::vector<tmStamp_t>& stamps,
                         const TDpValueFn& value, const TStatusFn& status)
{
    TBytes out = RecBytes(MakeHeader(s));
    const TBytes ctx = ContextBytes(s);
    out.insert(out.end(), ctx.begin(), ctx.end());
    AppendDescriptors(out, dps);
    for (size_t j = 0; j < stamps.size(); ++j) {
        const TBytes rec = MakeRecord(dps, j, stamps[j], value, status);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

std::vector<TDp> NovaHarmonicPoints(const std::vector<uint32_t>& orders, bool lineToLine, bool currents)
{
    // An ID is 0x02, then the vector, the order and a zero byte. Phase 2 to neutral (k = 1) has
    // vector 3 + 2 = 5, so order 5 becomes 0x02050500, named u2h5.
    std::vector<TDp> r;
    const char* volt[3] = {lineToLine ? "u12" : "u1", lineToLine ? "u23" : "u2", lineToLine ? "u31" : "u3"};
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t h : orders)
            r.push_back({0x02000000u | (lineToLine ? 11 + 2 * k : 3 + 2 * k) << 16 | h << 8, 4,
                         fmt::format("{}h{}", volt[k], h)});
    if (currents)
        for (uint32_t k = 0; k < 3; ++k) {
            // Order 1 is added for the currents in any case, so a 1 in orders would put that point
            // in twice.
            r.push_back({0x02000000u | (37 + 2 * k) << 16 | 1u << 8, 4, fmt::format("i{}h1", k + 1)});
            for (uint32_t h : orders)
                r.push_back({0x02000000u | (37 + 2 * k) << 16 | h << 8, 4, fmt::format("i{}h{}", k + 1, h)});
        }
    return r;
}

std::vector<TDp> NovaPointsWithHarmonics(TDataClass cls, bool lineToLine, size_t& first)
{
    std::vector<TDp> dps = NovaDataPoints(cls, 1);
    // This drops all points whose ID begins with 0x02, F and the voltages included. U1H3 has to
    // go, since its ID 0x02030300 is generated again below as u1h3. TIME and STATUS begin with
    // 0x01 and stay.
    std::erase_if(dps, [](const TDp& d) { return d.ID >> 24 == 2; });
    // Must be taken after the erase and before the insert. For mv_10m_1, 10 of the 17 points are
    // left, so first is 10 and 33 harmonics follow.
    first = dps.size();
    const auto hrm = NovaHarmonicPoints({2, 3, 5, 11, 50}, lineToLine, true);
    dps.insert(dps.end(), hrm.begin(), hrm.end());
    return dps;
}

std::vector<tmStamp_t> StampsEvery(uint32_t t0, size_t n, uint32_t step)
{
    std::vector<tmStamp_t> stamps;
    stamps.reserve(n);
    for (size_t j = 0; j < n; ++j) stamps.push_back({t0 + uint32_t(j) * step, 0});
    return stamps;
}

TBytes WriteAsyncFile(const TRecFileLayout& s, const std::vector<TDp>& dps, const std::vector<TAsyncRec>& recs)
{
    // True only where the tag starts with "BinIn". The choice fixes both the block after the
    // header and the record length, so both places below must use the same flag.
    const bool binIn = s.UsrTag.rfind("BinIn", 0) == 0;
    TBytes out = RecBytes(MakeHeader(s));
    if (binIn) {
        srb_callerEnvHeader_t caller;
        ClearRec(caller);
        caller.base.id = 0x00030001;
        caller.base.size = sizeof(caller);
        Put(out, caller);
    } else {
        const TBytes ctx = ContextBytes(s);
        out.insert(out.end(), ctx.begin(), ctx.end());
    }
    AppendDescriptors(out, dps);
    // The record data comes from Bits alone; the sizes in dps are not consulted.
    for (const auto& r : recs) {
        Put(out, r.TS);
        if (binIn) {
            // Only inputs 0 to 7 fit: Bits 0x0102 is written as 0x02.
            out.push_back(static_cast<uint8_t>(r.Bits));
        } else {
            uint8_t data[12] = {};
            std::memcpy(data, &r.Bits, 2);
            out.insert(out.end(), data, data + 12);
        }
    }
    return out;
}

TBytes WriteEventFile(const TRecFileLayout& s, const std::vector<TEvtFrameDesc>& frames)
{
    TBytes out;
    eventBaseFrame_t base{};
    base.size = sizeof(base);
    Put(out, base);
    Put(out, MakeHeader(s));
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        TEvtFrame fr;
        ClearRec(fr);
        // The distance from the start of this frame to the start of the next: the frame itself
        // plus its record.
        const uint32_t dist = static_cast<uint32_t>(sizeof(TEvtFrame) + f.Rec.size());
        // A PNext of 0 ends the chain at this entry although the later frames are still written; a
        // negative one asks for the computed distance.
        fr.pNext = f.PNext >= 0 ? static_cast<uint32_t>(f.PNext) : (i + 1 < frames.size() ? dist : 0);
        fr.pLast = i ? dist : 0;
        fr.CrtPID = 42;
        fr.size = dist;
        fr.SrcID = f.SrcID;
        Put(out, fr);
        out.insert(out.end(), f.Rec.begin(), f.Rec.end());
    }
    return out;
}

namespace {

// Clears the whole record first, so fields a caller leaves alone, such as the phase word in EvtF,
// are zero in the file.
template <class T>
T EvtHead(uint32_t id, tmStamp_t t)
{
    T r;
    ClearRec(r);
    r.id.Val = id;
    r.time = t;
    return r;
}

phase_t Poly(uint8_t poly, uint8_t all)
{
    // phase_t takes all before poly, the reverse of this function's parameters. Both are bytes, so
    // swapping them would compile unnoticed.
    return phase_t{1, 7, all, poly};
}

}  // namespace

TBytes EvtU(uint32_t id, tmStamp_t t, uint32_t status, float u, uint8_t poly, uint8_t all)
{
    auto r = EvtHead<mvu_t>(id, t);
    r.Status = status;
    r.u = u;
    r.Phase = Poly(poly, all);
    return RecBytes(r);
}

TBytes EvtUn(uint32_t id, tmStamp_t t, uint32_t status, float un, uint32_t n, uint8_t poly, uint8_t all)
{
    auto r = EvtHead<mvun_t>(id, t);
    r.Status = status;
    r.un = un;
    r.n = n;
    r.Phase = Poly(poly, all);
    return RecBytes(r);
}

TBytes EvtUs(uint32_t id, tmStamp_t t, uint32_t status, float us, float fs, uint8_t poly, uint8_t all)
{
    auto r = EvtHead<mvus_t>(id, t);
    r.Status = status;
    r.us = us;
    r.fs = fs;
    r.Phase = Poly(poly, all);
    return RecBytes(r);
}

TBytes EvtF(uint32_t id, tmStamp_t t, uint32_t status, float f)
{
    auto r = EvtHead<mvf_t>(id, t);
    r.Status = status;
    r.f = f;
    return RecBytes(r);
}

TBytes EvtStart(uint32_t id, tmStamp_t t, uint32_t status, float utrip, uint8_t poly, uint8_t all)
{
    auto r = EvtHead<vuzazez_t>(id, t);
    r.Status = status;
    r.utrip = utrip;
    r.Phase = Poly(poly, all);
    return RecBytes(r);
}

// Here poly stands between uextr and dur. Numbers convert silently between these types, so a call
// with the two swapped still compiles.
TBytes EvtStop(uint32_t id, tmStamp_t t, uint32_t status, float uextr, uint8_t poly, float dur, uint8_t all)
{
    auto r = EvtHead<mvstop_t>(id, t);
    r.Status = status;
    r.uextr = uextr;
    r.Phase = Poly(poly, all);
    r.dur = dur;
    return RecBytes(r);
}

TBytes EvtRvc(uint32_t id, tmStamp_t t, uint32_t status, float dumax, float duss, float ds2, float dur, uint8_t poly,
              uint8_t all)
{
    auto r = EvtHead<mvrvcstop_t>(id, t);
    r.Status = status;
    r.dumax = dumax;
    r.duss = duss;
    r.ds2 = ds2;
    r.dur = dur;
    r.Phase = Poly(poly, all);
    return RecBytes(r);
}

// Carries the new and the previous state in place of a status word, the new one first.
TBytes EvtTmp(uint32_t id, tmStamp_t t, uint32_t newState, uint32_t prevState)
{
    auto r = EvtHead<evt_tmp_t>(id, t);
    r.NewState = newState;
    r.PrevState = prevState;
    return RecBytes(r);
}

TBytes EvtBasic(uint32_t id, tmStamp_t t, uint32_t status)
{
    auto r = EvtHead<mvbasic_t>(id, t);
    r.Status = status;
    return RecBytes(r);
}

std::string LanguageXml(const std::vector<TLangObj>& objs, const std::string& revision)
{
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lang>\n";
    for (const auto& o : objs) {
        // Texts are inserted as they are, so a caller must escape characters such as & and <
        // beforehand. The ID is written in decimal.
        x += fmt::format("  <obj id=\"{}\"><txt><de>{}</de><en>{} (en)</en></txt>", o.ID, o.Text, o.Text);
        if (!o.Short.empty()) x += fmt::format("<short>{}</short>", o.Short);
        x += "</obj>\n";
    }
    x += "  <info><revision>" + revision + "</revision></info>\n</lang>\n";
    return x;
}

void WriteFile(const std::string& path, const TBytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers opening and writing, because a stream that failed to open stays failed. The
    // folder must exist already, as ofstream creates none.
    if (!f) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, TBytes(text.begin(), text.end()));
}

TTempDir::TTempDir()
{
    // mkdtemp replaces the six X in place with a unique ending, so it needs a writable string, and
    // tmpl holds the real folder name only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "mvrecfile-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
    FDir = tmpl;
}

TTempDir::~TTempDir()
{
    // With an error code remove_all reports a failed deletion without throwing, which would end
    // the program if it left a destructor.
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
}

}  // namespace mv::rectest
