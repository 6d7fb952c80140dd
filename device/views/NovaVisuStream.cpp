// The visualisation window's share of each stream record: the record is checked against the
// layout of the device's record version and its values go to the display that is shown.
#include "NovaVisu.h"

#include "MvFMPaintBoxCrv.h"
#include "MvFMPaintBoxHarm.h"
#include "MvFMPaintBoxVecDiag.h"
#include "MvFormatSettings.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "NovaVisuDecode.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>

#include <fmt/printf.h>

namespace mv {

using namespace MvFMPaintBox;

namespace mv_visustream_detail {

// The panel's field offsets of one record version, worked out once.
struct TPanelOffsets {
    // Both arrays run parallel to CPanelFields. A row without a sign path, and "i.iR" in the old
    // form, keep 0, which is also a possible offset; the reader must therefore test the row, not
    // the offset.
    std::array<uint32_t, CPanelFields.size()> Value{};
    std::array<uint32_t, CPanelFields.size()> Sign{};
};

// Both forms are built on the first call, whatever version is asked for, so a path missing from
// either layout shows up with the first panel record. make(1) serves version 0 as well, since the
// two share a layout.
const TPanelOffsets& PanelOffsets(uint8_t ver)
{
    auto make = [](uint8_t v) {
        TPanelOffsets o;
        for (size_t k = 0; k < CPanelFields.size(); ++k) {
            const TPanelField& f = CPanelFields[k];
            // iR exists in the new layout only; the old one never shows it.
            if (v < 2 && std::string_view(f.Path) == "i.iR") continue;
            // SecRecOffset aborts on a path the layout lacks, so the skip above has to come first.
            o.Value[k] = SecRecOffset(v, f.Path);
            if (f.SignPath) o.Sign[k] = SecRecOffset(v, f.SignPath);
        }
        return o;
    };
    static const TPanelOffsets oldForm = make(1), newForm = make(2);
    return ver >= 2 ? newForm : oldForm;
}

// The array type sets how many floats are read, so one helper serves bands, harmonics and
// interharmonics. On failure the array is left as it was.
template <size_t N>
bool ReadArr(TByteSpan rec, uint32_t off, std::array<float, N>& out)
{
    return ReadRecFloats(rec, off, out.data(), N);
}

} // namespace mv_visustream_detail

using namespace mv_visustream_detail;

// Routes a record to the decoder of the display now chosen; the record itself is not asked what it
// holds. The deadline and the time of the last values are renewed before any check, so a record
// that is later dropped for its version or length still counts as a living stream.
void TFormVisu::UpdateGrid()
{
    // A block of the binary inputs (they reach SetBinary) keeps no value stream alive.
    if (!FComUnit || FComUnit->LastBlockBinary()) return;
    FLastStream = FLoop.Now() + std::chrono::seconds(10);
    FLastValues = FLoop.Now();
    ValuesLive();
    const TByteSpan rec(FComUnit->Bytes().FBytes);
    const uint8_t ver = FComUnit->Rev().VerNum;
    // Must precede the decoders: their length and offset helpers treat every version from 2 up as
    // the V2_2 layout.
    if (!KnownRecVersion()) return;
    switch (FStrucInf.NovaDisp) {
    case sdPanel: DecodePanel(rec, ver); break;
    case sdOsziTime: DecodeOszi(rec, ver, false); break;
    case sdOsziFFT: DecodeOszi(rec, ver, true); break;
    case sdVecDiag: DecodeVectors(rec, ver); break;
    case sdLoadFlow: DecodeLoadFlow(rec, ver); break;
    case sdFrqBandULE:
    case sdFrqBandULL:
    case sdFrqBandIL: DecodeFrqBands(rec, ver); break;
    case sdHrmULE:
    case sdHrmULL:
    case sdHrmIL:
    case sdIHrmULE:
    case sdIHrmULL:
    case sdIHrmIL: DecodeHarmonics(rec, ver); break;
    default: QApplication::beep(); break;
    }
}

bool TFormVisu::KnownRecVersion()
{
    const uint8_t ver = FComUnit->Rev().VerNum;
    if (ver <= CNovaMaxRecVersion) return true;
    // A newer layout may hold the same length with other fields: nothing of it is shown.
    LogCallBack(this, fmt::sprintf("Stream: record version %u unknown, record dropped", ver));
    return false;
}

// The stamp is read from byte 4 of the record and normalised with the unit's time zone. If it
// cannot be read, the box keeps its earlier start time. The oscillogram does not come this way; it
// takes its stamp from the transport.
void TFormVisu::StampBox(TMvPaintBox& Box, TByteSpan Rec)
{
    tmStamp_t ts{};
    if (ReadRec(Rec, ts, 4)) Box.SetTSStart(TMvTimeProgs::TSNormalizeLocal(ts, FComUnit->tmeSet().tz));
}

void TFormVisu::DecodePanel(TByteSpan Rec, uint8_t Ver)
{
    const size_t want = SecRecLen(Ver);
    // The length must match exactly. A longer record is refused too, because its fields could lie
    // elsewhere.
    if (Rec.size() != want) {
        LogCallBack(this, fmt::sprintf("PANEL: %d<>%d", Rec.size(), want));
        return;
    }
    const char dec = UserFormatSettings().DecimalSeparator;
    const TPanelOffsets& off = PanelOffsets(Ver);
    // The index ties table row, offset and edit together. A row that cannot be read is skipped and
    // its edit keeps the old text. For "u.u1" a value of 230.4 with unit index 2 and a decimal
    // comma becomes "230,40 V".
    for (size_t k = 0; k < CPanelFields.size() && k < FPanelEdits.size(); ++k) {
        const TPanelField& f = CPanelFields[k];
        if (Ver < 2 && std::string_view(f.Path) == "i.iR") continue;
        float v = 0;
        if (!ReadRecFloat(Rec, off.Value[k], v)) continue;
        std::string text;
        if (f.SignPath) {
            float sign = 0;
            if (!ReadRecFloat(Rec, off.Sign[k], sign)) continue;
            text = PowerFactorText(v, sign, dec);
        } else {
            text = PanelValueText(v, CPanelUnit[f.Unit], dec);
        }
        FPanelEdits[k]->setText(ToQ(text));
    }
}

void TFormVisu::DecodeFrqBands(TByteSpan Rec, uint8_t Ver)
{
    const size_t want = SecRecLen(Ver);
    if (Rec.size() != want) {
        LogCallBack(this, fmt::sprintf("PANEL: %d<>%d", Rec.size(), want));
        return;
    }
    TMvPaintBoxHarm* box = HrmBox();
    if (!box) return;
    StampBox(*box, Rec);
    static constexpr std::array<std::array<const char*, 4>, 3> CPaths = {{
        {"ufb.u1fb", "ufb.u2fb", "ufb.u3fb", "ufb.unfb"},
        {"ufb.u12fb", "ufb.u23fb", "ufb.u31fb", "ufb.unfb"},
        {"ifb.i1fb", "ifb.i2fb", "ifb.i3fb", "ifb.infb"},
    }};
    // The subtraction relies on the three band kinds being consecutive in the order of the rows:
    // sdFrqBandULL gives 1 and so the "u12fb" row. UpdateGrid calls this for those three kinds
    // only.
    const auto& paths = CPaths[size_t(FStrucInf.NovaDisp - sdFrqBandULE)];
    for (size_t l = 0; l < 4; ++l) {
        TFrqBand fb{};
        if (ReadArr(Rec, SecRecOffset(Ver, paths[l]), fb)) box->SetFrqBVal(T4Leiter(l), fb);
    }
    // Rescaling waits until the loop has handed over the series of all four conductors, so it
    // works on one record and not on a mix of two.
    box->HrmRescale();
    box->Changed();
}

// Unlike the panel and band decoders, this one drops a record of the wrong length without a log
// entry, and the display keeps its values.
void TFormVisu::DecodeHarmonics(TByteSpan Rec, uint8_t Ver)
{
    TMvPaintBoxHarm* box = HrmBox();
    if (Rec.size() != Hrm150RecLen(Ver) || !box) return;
    StampBox(*box, Rec);
    static constexpr std::array<std::array<const char*, 4>, 6> CPaths = {{
        {"u.u1h", "u.u2h", "u.u3h", "u.unh"},
        {"u.u12h", "u.u23h", "u.u31h", "u.unh"},
        {"i.i1h", "i.i2h", "i.i3h", "i.i0h"},
        {"u.u1ih", "u.u2ih", "u.u3ih", "u.unih"},
        {"u.u12ih", "u.u23ih", "u.u31ih", "u.unih"},
        {"i.i1ih", "i.i2ih", "i.i3ih", "i.i0ih"},
    }};
    // The six kinds must be consecutive, harmonics first and interharmonics after them, each in
    // the order of the rows. sdIHrmULL gives 4, the "u.u12ih" row, and from 3 on the interharmonic
    // array and setter are used.
    const size_t kind = size_t(FStrucInf.NovaDisp - sdHrmULE);
    for (size_t l = 0; l < 4; ++l) {
        const uint32_t off = Hrm150RecOffset(Ver, CPaths[kind][l]);
        if (kind < 3) {
            THrm h{};
            if (ReadArr(Rec, off, h)) box->SetHrmVal(T4Leiter(l), h);
        } else {
            TIHrm h{};
            if (ReadArr(Rec, off, h)) box->SetIHrmVal(T4Leiter(l), h);
        }
    }
    box->HrmRescale();
    box->Changed();
}

void TFormVisu::DecodeVectors(TByteSpan Rec, uint8_t Ver)
{
    TMvPaintBoxVecDiag* box = VectBox();
    if (Rec.size() != Hrm150RecLen(Ver) || !box) return;
    StampBox(*box, Rec);
    // Each pair is magnitude and angle. The row index is cast straight to TVecPointer, so the rows
    // must follow the order of that enumeration.
    static constexpr std::array<std::pair<const char*, const char*>, 10> CPaths = {{{"u.u1m", "u.u1p"},
                                                                                    {"u.u2m", "u.u2p"},
                                                                                    {"u.u3m", "u.u3p"},
                                                                                    {"u.u0m", "u.u0p"},
                                                                                    {"u.u12m", "u.u12p"},
                                                                                    {"u.u23m", "u.u23p"},
                                                                                    {"u.u31m", "u.u31p"},
                                                                                    {"i.i1m", "i.i1p"},
                                                                                    {"i.i2m", "i.i2p"},
                                                                                    {"i.i3m", "i.i3p"}}};
    // vpI0 keeps what it had.
    for (size_t k = 0; k < CPaths.size(); ++k) {
        TMagniAngle v;
        // Both halves must be readable before the pointer is set, so a new magnitude never goes
        // out with a missing angle.
        if (ReadRecFloat(Rec, Hrm150RecOffset(Ver, CPaths[k].first), v.Magn) &&
            ReadRecFloat(Rec, Hrm150RecOffset(Ver, CPaths[k].second), v.Angle))
            box->SetMagAngle(TVecPointer(k), v);
    }
    box->Changed();
}

void TFormVisu::DecodeLoadFlow(TByteSpan Rec, uint8_t Ver)
{
    TMvPaintBoxLoadFlow* box = LoadBox();
    if (Rec.size() != Hrm150RecLen(Ver) || !box) return;
    StampBox(*box, Rec);
    static constexpr std::array<const char*, 3> CU = {"u.u1h", "u.u2h", "u.u3h"}, CI = {"i.i1h", "i.i2h", "i.i3h"},
                                                CUP = {"u.u1p", "u.u2p", "u.u3p"},
                                                CIP = {"i.i1p", "i.i2p", "i.i3p"};
    // Angle of the voltage minus that of the current, per phase: 120 and 90 give 30. The
    // difference is passed on unwrapped, so 10 and 350 give -340. A phase whose angles cannot be
    // read stays at 0.
    std::array<float, 3> ang{};
    for (size_t l = 0; l < 3; ++l) {
        THrm h{};
        if (ReadArr(Rec, Hrm150RecOffset(Ver, CU[l]), h)) box->SetHarmUMag(T3Leiter(l), h);
        if (ReadArr(Rec, Hrm150RecOffset(Ver, CI[l]), h)) box->SetHarmIMag(T3Leiter(l), h);
        float up = 0, ip = 0;
        if (ReadRecFloat(Rec, Hrm150RecOffset(Ver, CUP[l]), up) && ReadRecFloat(Rec, Hrm150RecOffset(Ver, CIP[l]), ip))
            ang[l] = up - ip;
    }
    box->SetBasicAngle(ang[0], ang[1], ang[2]);
    box->HrmRescale();
    box->Changed();
}

void TFormVisu::DecodeOszi(TByteSpan Rec, uint8_t Ver, bool Spectrum)
{
    if (FOsziArrNumbers.empty()) return;
    // The steps common to both displays go through the CrvFFT type. The time box is also kept
    // under its own type further down, for its NewValues and its zoom handling.
    TMvPaintBoxCrvFFT* box = Spectrum ? FFTBox() : static_cast<TMvPaintBoxCrvFFT*>(OsziBox());
    if (!box) return;
    const TByteTransport& bt = FComUnit->Bytes();
    // Clearing comes before the record is checked, so after a refused record the box does not go
    // on holding the previous frame's samples.
    box->ClearData();
    // The count arrives unsigned and is capped, as a larger one would turn negative in the signed
    // parameter.
    box->SetMaxRecs(int32_t(std::min<uint32_t>(bt.SmplCnt, INT32_MAX)));
    const std::optional<TOsziForm> form = OsziForm(Ver);
    // The length must equal header plus samples exactly, computed in 64 bits so that a large count
    // cannot wrap to a matching value. After this every sample offset in the loop lies inside the
    // record.
    if (!form || Rec.size() != OsziRecLen(*form, bt.SmplCnt)) return;
    // The sample time divides by the rate, and a rate of 0 would give an infinite step that cannot
    // be turned into an integer.
    if (bt.smplrte == 0) {
        LogCallBack(this, fmt::sprintf("OSZI: sample rate 0, %u samples dropped", bt.SmplCnt));
        return;
    }
    box->SetTSStart(bt.TS_Mess);
    const int64_t base = TMvTimeProgs::TStoLinear(bt.TS_Mess);
    TMvPaintBoxCrvTime* timeBox = Spectrum ? nullptr : OsziBox();
    for (uint32_t c = 0; c < bt.SmplCnt; ++c) {
        const uint64_t at = uint64_t(form->Header) + uint64_t(c) * form->SampleSize;
        for (size_t k = 0; k < FOsziArrNumbers.size() && k < FOsziArr.size(); ++k) {
            // A channel number counts floats within a sample. With 44-byte samples, number 10
            // starts at byte 40 and just fits, while number 11 would start at 44 and is skipped.
            // Sample 3 then begins 132 bytes after the header.
            const uint32_t ch = uint32_t(FOsziArrNumbers[k]) * sizeof(float);
            // A channel the sample form lacks (iR of 44-byte samples) keeps its last value.
            if (ch + sizeof(float) <= form->SampleSize) ReadRecFloat(Rec, at + ch, FOsziArr[k]);
        }
        // Base and offset are both in nanoseconds. The offset is taken from the sample index each
        // time, not added up.
        const int64_t ts = base + OsziSampleTime(bt.smplrte, c);
        if (timeBox)
            timeBox->NewValues(ts, FOsziArr);
        else
            box->NewValues(ts, FOsziArr);
    }
    // The transform needs the whole frame, so it runs once after the last sample and before any
    // scaling.
    if (Spectrum) box->DoFFT();
    // A request for automatic scaling is used up by one frame. The early returns above leave it
    // set, so it waits for the next record that is accepted.
    if (FAutoScl) {
        box->AutoScaleAll();
        FAutoScl = false;
    }
    // Follows the automatic scaling, so the zoom is dealt with once the axes of the new frame are
    // settled.
    if (timeBox) timeBox->KeepZoomForNewFrame();
    box->Changed();
    ScrollBoxOszi->update();
}

} // namespace mv
