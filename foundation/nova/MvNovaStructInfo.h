// Record type information of the Nova device records: each field's name, offset, size and type,
// so that views can list a record's fields by the device's names and read their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "MvBytes.h"
#include "MvNovaStructClasses.h"
#include "MvNovaStructRecords.h"

namespace mv {

// Type of one element of a field.
enum TNovaFldKind : uint8_t { nfkUInt8, nfkUInt16, nfkInt32, nfkUInt32, nfkFloat32, nfkFloat64, nfkRec };

struct TNovaRecInfo;

struct TNovaFieldInfo {
    const char* Name;          // the device's field name
    uint32_t Offset;           // from the start of the record
    uint32_t Size;             // whole field in bytes
    uint32_t Count;            // elements: 1 for a single value, N for an array
    TNovaFldKind Kind;         // of one element
    const TNovaRecInfo* Sub;   // the element's record for nfkRec, else null
};

struct TNovaRecInfo {
    const char* Name;
    uint32_t Size;
    bool IsUnion;              // alternative views, every field at offset 0
    std::span<const TNovaFieldInfo> Fields;
};

// Every record that carries type information.
#define MV_NOVA_INFO_RECORDS(X) \
    X(tmStamp_t) \
    X(msg_id_s) \
    X(msg_id_t) \
    X(objId_base_t) \
    X(iir1_t) \
    X(cal_t) \
    X(mv_context_t) \
    X(ext_t) \
    X(pol_t) \
    X(cmpx_t) \
    X(u_std_t) \
    X(u_s_t) \
    X(u_ext_t) \
    X(u_stat_t) \
    X(u_10t_t) \
    X(u_150t_t) \
    X(u_2h_t) \
    X(u_fb_t) \
    X(i_std_t_V1_0) \
    X(i_std_t_V2_2) \
    X(i_s_t_V1_0) \
    X(i_s_t_V2_2) \
    X(i_ext_t) \
    X(i_fb_t) \
    X(p_std_t) \
    X(p_ext_t) \
    X(w_t) \
    X(tmp_t_V2_2) \
    X(c_10t_t_V1_0) \
    X(c_10t_t_V2_2) \
    X(c_150t_t_V1_0) \
    X(c_150t_t_V2_2) \
    X(c_150t_t) \
    X(c_10min_t_V1_0) \
    X(c_10min_t_V2_2) \
    X(c_2h_t_V1_0) \
    X(c_2h_t_V2_2) \
    X(c_s_t_V1_0) \
    X(c_s_t_V2_2) \
    X(c_s_t) \
    X(c_10s_f) \
    X(c_10s_t) \
    X(osc_dta_t_V1_0) \
    X(c_osc_dta_t_V1_0) \
    X(c_osc_dta_t_V2_0) \
    X(osc_dta_t_V2_2) \
    X(c_osc_dta_t_V2_2) \
    X(hp_dta_t) \
    X(hp_t) \
    X(mvInputHdl_stream_t) \

template <class T>
const TNovaRecInfo& NovaRecInfo();
#define MV_NOVA_INFO_DECL(T) template <> const TNovaRecInfo& NovaRecInfo<T>();
MV_NOVA_INFO_RECORDS(MV_NOVA_INFO_DECL)
#undef MV_NOVA_INFO_DECL

std::span<const TNovaRecInfo* const> NovaRecInfos();
// By the record's type name ("c_10min_t_V2_2", "u_std_t"); null when unknown.
const TNovaRecInfo* FindNovaRecInfo(std::string_view name);
const TNovaFieldInfo* FindNovaField(const TNovaRecInfo& rec, std::string_view name);
// Element type word of a field: "Float32", "UInt32", ... or the sub-record's name.
const char* NovaFldTypeName(const TNovaFieldInfo& f);

// The class record that a device of version class `verNum` writes for class `classNo`
// (see VisitNovaClassRec); null without one.
const TNovaRecInfo* NovaClassRecInfo(uint32_t classNo, uint8_t verNum);

// Element `index` of a numeric field of a record held in `rec` from byte `base` on, as a double.
// False for a sub-record field, an index beyond the field or a buffer too short.
bool GetNovaFieldValue(TByteSpan rec, const TNovaFieldInfo& f, uint32_t index, double& value,
                       size_t base = 0);

} // namespace mv
