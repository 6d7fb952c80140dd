/*
 * Turns the raw bytes of a live record into numbers and display texts. A dotted field path is
 * walked through the structure tables to a byte offset, the bounded readers fetch the float at
 * that offset, and the text functions scale it and set the decimal separator. The record version
 * picks the layout: the one-second and 150-period records have one form for versions 0 and 1 and
 * another from 2 up, while the oscillogram differs for each version. Apart from the oscillogram
 * form, nothing here refuses a version above the known ones, so callers must rule those out first.
 * No state is kept between calls.
 */
#include "NovaVisuDecode.h"

#include "MvNovaStructClasses.h"

#include <fmt/printf.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace mv {

namespace mv_visudecode_detail {

// Formatting yields a point, which is swapped afterwards. Every point in the text is replaced, so
// a unit passed in must not contain one.
std::string WithSeparator(std::string s, char dec)
{
    if (dec != '.')
        for (char& c : s)
            if (c == '.') c = dec;
    return s;
}

// An unknown record name ends the program: the names are constants of this code, so a miss is a
// programming error and not bad input from the device.
const TNovaRecInfo& RecOf(const char* name)
{
    const TNovaRecInfo* r = FindNovaRecInfo(name);
    if (!r) std::abort();
    return *r;
}

uint32_t PathOffset(const char* rec, std::string_view path)
{
    uint32_t off = 0;
    if (!NovaFieldPath(RecOf(rec), path, off)) std::abort();
    return off;
}

} // namespace mv_visudecode_detail

using namespace mv_visudecode_detail;

std::string PanelValueText(double Value, std::string_view Unit, char DecimalSeparator)
{
    // Returned before the separator step, so the points of "n.A." stay points even when the
    // decimal separator is a comma.
    if (!std::isfinite(Value)) return "n.A.";
    static constexpr const char* CPattern[] = {"%.2f %s", "%.2f k%s", "%.2f M%s", "%.2f G%s"};
    int n = 0;
    while (n < 3) {
        const double q = Value / 1000.0;
        // Exactly 1000 gives a quotient of 1 and stays unscaled, while 1500 becomes 1.5 with "k".
        // The sign plays no part, so -1500 gives "-1.50 k". After the third step the number just
        // grows: 2.5e13 is shown as 25000.00 with "G".
        if (!(std::fabs(q) > 1)) break;
        Value = q;
        ++n;
        if (std::fabs(q) < 1000) break;
    }
    return WithSeparator(fmt::sprintf(CPattern[n], Value, std::string(Unit)), DecimalSeparator);
}

std::string PowerFactorText(double Value, double Sign, char DecimalSeparator)
{
    // A sign of 0 or one that is not a number gives no word, which leaves the leading space. The
    // word is joined after the separator has been set, so its own point is kept.
    const char* word = Sign < 0 ? "kap." : Sign > 0 ? "ind." : "";
    return fmt::sprintf("%s %s", word, PanelValueText(Value, "", DecimalSeparator));
}

// The row index is shared with the panel's edits and with the offset tables of the stream decoder,
// so all three must keep this order. The number is an index into CPanelUnit: the 5 of "I1:" gives
// "A". The four cos rows alone carry a sign path, which sends them to PowerFactorText. Apart from
// "i.iR", which the decoder skips for old records, each path must exist in both one-second
// layouts, or the lookup aborts.
const std::array<TPanelField, 56> CPanelFields = {{
    {"Frequenz", "F:", "edtF", "u.f", 3, nullptr},
    {"Spannung", "UL1:", "edtUL1", "u.u1", 2, nullptr},
    {"Spannung", "UL2:", "edtUL2", "u.u2", 2, nullptr},
    {"Spannung", "UL3:", "edtUL3", "u.u3", 2, nullptr},
    {"Spannung", "UNE:", "edtUNE", "u.u0", 2, nullptr},
    {"Spannung", "U12:", "edtU12", "u.u12", 2, nullptr},
    {"Spannung", "U23:", "edtU23", "u.u23", 2, nullptr},
    {"Spannung", "U31:", "edtU31", "u.u31", 2, nullptr},
    {"Strom", "I1:", "edtI1", "i.i1", 5, nullptr},
    {"Strom", "I2:", "edtI2", "i.i2", 5, nullptr},
    {"Strom", "I3:", "edtI3", "i.i3", 5, nullptr},
    {"Strom", "IN:", "edtIN", "i.i0", 5, nullptr},
    {"Strom", "IRCM:", "edtIR", "i.iR", 5, nullptr},
    {"Leistung", "P1:", "edtP1", "p.l1_p", 4, nullptr},
    {"Leistung", "P2:", "edtP2", "p.l2_p", 4, nullptr},
    {"Leistung", "P3:", "edtP3", "p.l3_p", 4, nullptr},
    {"Leistung", "P total:", "edtPtotal", "p.p", 4, nullptr},
    {"Leistung", "S1:", "edtS1", "p.l1_s", 6, nullptr},
    {"Leistung", "S2:", "edtS2", "p.l2_s", 6, nullptr},
    {"Leistung", "S3:", "edtS3", "p.l3_s", 6, nullptr},
    {"Leistung", "S total:", "edtStotal", "p.s", 6, nullptr},
    {"Leistungsfaktor", "PF1:", "edtPF1", "p.l1_pf", 0, nullptr},
    {"Leistungsfaktor", "PF2:", "edtPF2", "p.l2_pf", 0, nullptr},
    {"Leistungsfaktor", "PF3:", "edtPF3", "p.l3_pf", 0, nullptr},
    {"Leistungsfaktor", "PF total:", "edtPFtotal", "p.pf", 0, nullptr},
    {"THD", "THD U1E:", "edtTHDU1E", "u.u1_thd", 1, nullptr},
    {"THD", "THD U2E:", "edtTHDU2E", "u.u2_thd", 1, nullptr},
    {"THD", "THD U3E:", "edtTHDU3E", "u.u3_thd", 1, nullptr},
    {"THD", "THD UNE:", "edtTHDUNE", "u.u0_thd", 1, nullptr},
    {"THD", "THD U12:", "edtTHDU12", "u.u12_thd", 1, nullptr},
    {"THD", "THD U23:", "edtTHDU23", "u.u23_thd", 1, nullptr},
    {"THD", "THD U31:", "edtTHDU31", "u.u31_thd", 1, nullptr},
    {"THD", "THD I1:", "edtTHDI1", "i.i1_thd", 1, nullptr},
    {"THD", "THD I2:", "edtTHDI2", "i.i2_thd", 1, nullptr},
    {"THD", "THD I3:", "edtTHDI3", "i.i3_thd", 1, nullptr},
    {"THD", "THD IN:", "edtTHDIN", "i.i0_thd", 1, nullptr},
    {"Blindleistung", "QV1:", "edtQV1", "p.l1_q1", 8, nullptr},
    {"Blindleistung", "QV2:", "edtQV2", "p.l2_q1", 8, nullptr},
    {"Blindleistung", "QV3:", "edtQV3", "p.l3_q1", 8, nullptr},
    {"Blindleistung", "QV total:", "edtQVtotal", "p.q1", 8, nullptr},
    {"Gesamtblindleistung", "Q1:", "edtQ1", "p.l1_q", 8, nullptr},
    {"Gesamtblindleistung", "Q2:", "edtQ2", "p.l2_q", 8, nullptr},
    {"Gesamtblindleistung", "Q3:", "edtQ3", "p.l3_q", 8, nullptr},
    {"Gesamtblindleistung", "Q total:", "edtQtotal", "p.q", 8, nullptr},
    {"Verzerrungsblindleistung", "D1:", "edtD1", "p.l1_d", 8, nullptr},
    {"Verzerrungsblindleistung", "D2:", "edtD2", "p.l2_d", 8, nullptr},
    {"Verzerrungsblindleistung", "D3:", "edtD3", "p.l3_d", 8, nullptr},
    {"Verzerrungsblindleistung", "D total:", "edtDtotal", "p.d", 8, nullptr},
    {"Spannungsunsymmetrie", "UU:", "edtUU", "u.u_u2", 1, nullptr},
    {"Phasenwinkel", "PHL1:", "edtPHL1", "u.u1p", 7, nullptr},
    {"Phasenwinkel", "PHL2:", "edtPHL2", "u.u2p", 7, nullptr},
    {"Phasenwinkel", "PHL3:", "edtPHL3", "u.u3p", 7, nullptr},
    {"Phasenwinkel", "cos PHL1:", "edtcosPHL1", "p.l1_cosphi", 0, "p.l1_cosphi_y"},
    {"Phasenwinkel", "cos PHL2:", "edtcosPHL2", "p.l2_cosphi", 0, "p.l2_cosphi_y"},
    {"Phasenwinkel", "cos PHL3:", "edtcosPHL3", "p.l3_cosphi", 0, "p.l3_cosphi_y"},
    {"Phasenwinkel", "cos PH:", "edtcosPH", "p.cosphi", 0, "p.cosphi_y"},
}};

// Adds up the offsets level by level: for "u.u1" it takes the offset of u in the record, steps
// into u's own table and adds the offset of u1 there. An empty path fails, and so does one that
// goes on below a plain field. Offset and Field are written on success only.
bool NovaFieldPath(const TNovaRecInfo& Rec, std::string_view Path, uint32_t& Offset, const TNovaFieldInfo** Field)
{
    const TNovaRecInfo* rec = &Rec;
    uint32_t off = 0;
    const TNovaFieldInfo* f = nullptr;
    while (!Path.empty()) {
        if (!rec) return false;
        const size_t dot = Path.find('.');
        f = FindNovaField(*rec, Path.substr(0, dot));
        if (!f) return false;
        off += f->Offset;
        rec = f->Sub;
        Path = dot == std::string_view::npos ? std::string_view() : Path.substr(dot + 1);
    }
    if (!f) return false;
    Offset = off;
    if (Field) *Field = f;
    return true;
}

// Any version from 2 up gets the V2_2 layout, so a version 3 would be given offsets here without
// complaint.
uint32_t SecRecOffset(uint8_t VerNum, std::string_view Path)
{
    return PathOffset(VerNum >= 2 ? "c_s_t_V2_2" : "c_s_t_V1_0", Path);
}

uint32_t Hrm150RecOffset(uint8_t VerNum, std::string_view Path)
{
    return PathOffset(VerNum >= 2 ? "c_150t_t_V2_2" : "c_150t_t_V1_0", Path);
}

size_t SecRecLen(uint8_t VerNum) { return VerNum >= 2 ? sizeof(c_s_t_V2_2) : sizeof(c_s_t_V1_0); }
size_t Hrm150RecLen(uint8_t VerNum) { return VerNum >= 2 ? sizeof(c_150t_t_V2_2) : sizeof(c_150t_t_V1_0); }

// Versions 0 and 1 share the sample but not the header, hence three cases here where the other
// records need two.
std::optional<TOsziForm> OsziForm(uint8_t VerNum)
{
    switch (VerNum) {
    case 0: return TOsziForm{offsetof(c_osc_dta_t_V1_0, data), sizeof(osc_dta_t_V1_0)};
    case 1: return TOsziForm{offsetof(c_osc_dta_t_V2_0, data), sizeof(osc_dta_t_V1_0)};
    case 2: return TOsziForm{offsetof(c_osc_dta_t_V2_2, data), sizeof(osc_dta_t_V2_2)};
    default: return std::nullopt;
    }
}

int64_t OsziSampleTime(uint32_t SmplRate, uint32_t Idx)
{
    // Each time is worked out from the start and rounded once, so rounding errors do not add up.
    // At 10240 samples per second a step is 97656.25 ns: sample 4 lies at 390625, where four
    // rounded steps would give 390624.
    return static_cast<int64_t>(std::llround(1e9 / double(SmplRate) * double(Idx)));
}

bool ReadRecFloat(TByteSpan Rec, uint64_t Offset, float& Value)
{
    // The 64-bit offset is compared before it is narrowed, so a huge one cannot turn into a small
    // valid one where size_t has 32 bits.
    return Offset <= Rec.size() && ReadRec(Rec, Value, static_cast<size_t>(Offset));
}

bool ReadRecDouble(TByteSpan Rec, uint64_t Offset, double& Value)
{
    return Offset <= Rec.size() && ReadRec(Rec, Value, static_cast<size_t>(Offset));
}

bool ReadRecFloats(TByteSpan Rec, uint64_t Offset, float* Out, size_t Count)
{
    // Dividing the remaining bytes avoids a product or sum that could overflow. With 100 bytes and
    // offset 88, 12 bytes remain: three floats fit, a count of 4 fails. The first test keeps the
    // unsigned subtraction from wrapping.
    if (Offset > Rec.size() || (Rec.size() - Offset) / sizeof(float) < Count) return false;
    std::memcpy(Out, Rec.data() + Offset, Count * sizeof(float));
    return true;
}

} // namespace mv
