// What the visualisation window reads of a live stream record, apart from any widget: the value
// texts of the panel, the panel's fields by record version, the record lengths each display
// accepts and the oscillogram's sample layout. Every read is checked against the record.
#pragma once

#include "MvBytes.h"
#include "MvNovaStructInfo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// The highest record version whose layouts are known.
inline constexpr uint8_t CNovaMaxRecVersion = 2;

// Unit texts of the value panel by index.
inline constexpr std::array<const char*, 9> CPanelUnit = {"", "%", "V", "Hz", "W", "A", "VA", "\xC2\xB0", "VAR"};

// "230.40 V", "1.50 kW", "1000.00 W": scaled by 1000 while the quotient exceeds 1, at most three
// times. A value that is not a number gives "n.A.".
std::string PanelValueText(double Value, std::string_view Unit, char DecimalSeparator);
// "ind. 1.00 ", "kap. 0.95 ", " 1.00 " by the sign value.
std::string PowerFactorText(double Value, double Sign, char DecimalSeparator);

// One edit of the value panel: its group box and label, the field of the one-second record
// (dotted path below `c_s_t`) and its unit; power factors carry the path of their sign.
struct TPanelField {
    const char* Group;
    const char* Label;
    const char* Edit;
    const char* Path;
    uint8_t Unit;
    const char* SignPath;
};
extern const std::array<TPanelField, 56> CPanelFields;

// Offset of a dotted field path ("u.u1") in a record and its field; false when a name is unknown.
bool NovaFieldPath(const TNovaRecInfo& Rec, std::string_view Path, uint32_t& Offset,
                   const TNovaFieldInfo** Field = nullptr);
// Offset of a field path in the one-second or 150-period record of a record version; aborts on a
// path that the layouts do not hold (the tables are ours).
uint32_t SecRecOffset(uint8_t VerNum, std::string_view Path);
uint32_t Hrm150RecOffset(uint8_t VerNum, std::string_view Path);

// Lengths of the one-second (`c_s_t`) and 150-period (`c_150t_t`) records of a record version.
size_t SecRecLen(uint8_t VerNum);
size_t Hrm150RecLen(uint8_t VerNum);

// The oscillogram record of a record version: its header and the size of one sample. None above
// the known versions.
struct TOsziForm {
    uint32_t Header = 0;
    uint32_t SampleSize = 0;
};
std::optional<TOsziForm> OsziForm(uint8_t VerNum);
// Header plus SmplCnt samples, in 64 bits.
inline uint64_t OsziRecLen(const TOsziForm& Form, uint32_t SmplCnt)
{
    return uint64_t(Form.Header) + uint64_t(SmplCnt) * Form.SampleSize;
}
// Nanoseconds of sample `Idx` after the record's stamp; the rate must not be 0.
int64_t OsziSampleTime(uint32_t SmplRate, uint32_t Idx);

// Little-endian floats of a record; false beyond its end.
bool ReadRecFloat(TByteSpan Rec, uint64_t Offset, float& Value);
bool ReadRecDouble(TByteSpan Rec, uint64_t Offset, double& Value);
// `Count` floats from `Offset` into `Out`; false (Out untouched) when they do not all lie inside.
bool ReadRecFloats(TByteSpan Rec, uint64_t Offset, float* Out, size_t Count);

} // namespace mv
