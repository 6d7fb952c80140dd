// Command frames, identity and file records of the Nova family, byte-exact as on the wire and
// on disk: packed, little-endian, the device's own C names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MvBytes.h"
#include "MvCodec.h"
#include "MvNovaStructTime.h"

namespace mv {

#pragma pack(push, 1)

// ---- CCCI command frames ----

struct ccc_head_t {
    uint8_t Cmd;
    uint8_t Priv;        // second command byte, device-defined per command
    uint16_t ExtCmd;
    uint16_t Ver;        // protocol version of the session (4 or 5)
    uint16_t FTPNakRes;
    uint32_t devSN;
    uint32_t size;       // whole frame, this header and any variable part included
    uint32_t seqCnt;
};
static_assert(sizeof(ccc_head_t) == 20);
static_assert(offsetof(ccc_head_t, devSN) == 8);
static_assert(offsetof(ccc_head_t, size) == 12);

// Marks where the variable part of a generic frame begins; never filled as a whole.
struct ccc_data_t {
    char16_t filePath;
    uint8_t data;
};
static_assert(sizeof(ccc_data_t) == 3);

struct ccc_auth_t {
    uint32_t method;  // 0: name and password, 1: user and ticket
    union {
        char name[64];
        char user[64];
    };
    union {
        char passwd[66];
        char id[66];
    };
    uint8_t dummy[6];
};
static_assert(sizeof(ccc_auth_t) == 140);
static_assert(offsetof(ccc_auth_t, user) == 4);
static_assert(offsetof(ccc_auth_t, passwd) == 68);
static_assert(offsetof(ccc_auth_t, id) == 68);
static_assert(offsetof(ccc_auth_t, dummy) == 134);

struct ccc_start_t {
    ccc_head_t base;
    ccc_auth_t auth;
};
static_assert(sizeof(ccc_start_t) == 160);

struct ccc_readout_t {
    ccc_head_t base;
    char Char[64];    // device file path
    uint32_t FilPos;  // resume point in the file
};
static_assert(sizeof(ccc_readout_t) == 88);
static_assert(offsetof(ccc_readout_t, FilPos) == 84);

struct ccc_NTP_t {
    ccc_head_t Head;
    ntprec ntp;
};
static_assert(sizeof(ccc_NTP_t) == 68);

// The file content follows the record.
struct ccc_CCCISendFile_t {
    ccc_head_t Head;
    char Char[128];   // target path on the device
};
static_assert(sizeof(ccc_CCCISendFile_t) == 148);

struct ccc_Base_ObjID_t {
    ccc_head_t base;
    uint32_t objID;
};
static_assert(sizeof(ccc_Base_ObjID_t) == 24);

struct ccc_ident_basic_reply_t {
    ccc_head_t base;
    uint32_t serialNr;
    uint32_t articleNr;
    uint32_t prodDate;
};
static_assert(sizeof(ccc_ident_basic_reply_t) == 32);

// Installation texts of a device.
struct envMan_usrDat_t {
    char factoryIdent[128];
    char factoryDesig[128];
    char plant[128];
    char station[128];
    char street[128];
    char streetNr[8];
    char zip[8];
    char city[128];
    char gps[40];
    char fieldName[128];
    char fieldGroup[128];
    char nominalVoltage[20];
    char nominalPower[20];
    char nominalFreq[20];
    char wireSystem[20];
    char deviceName[128];
    char deviceType[20];
    char operationResources[64];
};
static_assert(sizeof(envMan_usrDat_t) == 1372);
static_assert(offsetof(envMan_usrDat_t, streetNr) == 640);
static_assert(offsetof(envMan_usrDat_t, gps) == 784);
static_assert(offsetof(envMan_usrDat_t, nominalVoltage) == 1080);
static_assert(offsetof(envMan_usrDat_t, deviceName) == 1160);
static_assert(offsetof(envMan_usrDat_t, operationResources) == 1308);

// Not the wire layout the communication unit reads: its identity answer carries the device
// clock as 4-byte seconds (time settings at 36, revision at 216, texts at 220, 1592 bytes),
// and it is read field by field from those offsets, not through this record.
struct ccc_ident_all_reply_t {
    ccc_ident_basic_reply_t base;
    tmStamp_t time;
    time_set_t timeSet;
    uint32_t Revision;  // firmware revision, read as TNovaFW
    envMan_usrDat_t extDevAttr;
};
static_assert(sizeof(ccc_ident_all_reply_t) == 1596);
static_assert(offsetof(ccc_ident_all_reply_t, timeSet) == 40);
static_assert(offsetof(ccc_ident_all_reply_t, Revision) == 220);
static_assert(offsetof(ccc_ident_all_reply_t, extDevAttr) == 224);

struct ccc_obj_t {
    ccc_head_t base;
    ccc_data_t data;
};
static_assert(sizeof(ccc_obj_t) == 23);

// ---- record and event file headers ----

struct objId_base_t {
    uint32_t id;
    tmStamp_t timeStamp;
    uint8_t Ver;
    uint8_t pad;
    uint16_t size;  // whole object, this base included
};
static_assert(sizeof(objId_base_t) == 16);
static_assert(offsetof(objId_base_t, size) == 14);

constexpr uint32_t CDpDescEnd = 0xFFFFFFFF;  // objID that ends a descriptor list

struct srb_dpDesc_t {
    uint32_t objID;
    uint8_t size;    // value size in bytes; 0 for an asynchronous data point
    char Desc[31];
};
static_assert(sizeof(srb_dpDesc_t) == 36);

struct sysEnvHead_t {
    objId_base_t base;
    char serial_str[12];
    char start_str[16];  // first 10 characters: start second, decimal
    char end_str[16];
    uint32_t serial;
    tmStamp_t st_start;
    tmStamp_t dt_end;
    time_set_t tmSet;    // its tz turns the file's stamps into local time
    envMan_usrDat_t usrData;
};
static_assert(sizeof(sysEnvHead_t) == 1632);
static_assert(offsetof(sysEnvHead_t, serial) == 60);
static_assert(offsetof(sysEnvHead_t, tmSet) == 80);
static_assert(offsetof(sysEnvHead_t, usrData) == 260);

struct srb_usrData_t {
    uint32_t typ;
    uint32_t sampleRate;
    char usrTag[12];  // data class of the file; blank = event file, "BinIn..." = binary inputs
};
static_assert(sizeof(srb_usrData_t) == 20);

struct srb_sysEnvHeader_t {
    sysEnvHead_t seh;
    srb_usrData_t usrData;
};
static_assert(sizeof(srb_sysEnvHeader_t) == 1652);
static_assert(offsetof(srb_sysEnvHeader_t, usrData) == 1632);

struct srb_callerEnvHeader_t {
    objId_base_t base;
};
static_assert(sizeof(srb_callerEnvHeader_t) == 16);

struct eventBaseFrame_t {
    uint32_t pNext;
    uint32_t pLast;
    uint32_t idx;
    uint32_t size;
};
static_assert(sizeof(eventBaseFrame_t) == 16);

struct sysEvtHead_t {
    uint32_t pNext;
    uint32_t pLast;
    uint32_t id;
    tmStamp_t obj_time;
    uint8_t Ver;
    uint8_t pad;
    uint16_t size;
    char serial_str[12];
    char start_str[17];
    char end_str[17];
    uint32_t serial;
    tmStamp_t TSstart;
    tmStamp_t TSend;
    time_set_t tmSet;
};
static_assert(sizeof(sysEvtHead_t) == 270);
static_assert(offsetof(sysEvtHead_t, size) == 22);
static_assert(offsetof(sysEvtHead_t, end_str) == 53);
static_assert(offsetof(sysEvtHead_t, serial) == 70);
static_assert(offsetof(sysEvtHead_t, tmSet) == 90);

struct TEvtFrame {
    uint32_t pNext;
    uint32_t pLast;
    uint32_t CrtPID;
    uint32_t size;
    uint32_t SrcID;
    tmStamp_t timeStamp;
};
static_assert(sizeof(TEvtFrame) == 28);

struct msg_id_s {
    uint8_t res;
    uint8_t typ;
    uint16_t index;
};
static_assert(sizeof(msg_id_s) == 4);

union msg_id_t {
    uint32_t Val;
    mv::msg_id_s msg_id_s;
};
static_assert(sizeof(msg_id_t) == 4);

// ---- measurement context ----

struct iir1_t {
    float a0;
    float a1;
    float b1;
};
static_assert(sizeof(iir1_t) == 12);

struct cal_t {
    float calg;
    float caloff;
    float noise;
    iir1_t filter;
};
static_assert(sizeof(cal_t) == 24);

struct mv_context_t {
    objId_base_t base;
    float ufs;
    float ucal;
    float tusig;
    float tuhsig;
    float ifs;
    float ical;
    float tisig;
    float tihsig;
    float q;
    int32_t m;
    float fcal;
    float uscal;
    float iscal;
    float toff;
    float tgd;
    cal_t cal[8];
    uint32_t vt;
    uint32_t sync;
    uint32_t power;
    uint32_t ct;
    uint32_t netz;
    uint32_t nxs;
    uint32_t binpti;
    uint32_t mxm;
    uint32_t nmax;
    float knu;
    float kni;
    uint8_t corrg[32];
    float u_nm;
    float inom;
    float fnom;
    float fs;
    int32_t lmp;
    float ucn;
    float hyspv;
    float brvc;
    float trvc;
    float tvd;
    float tvs;
    float tint;
    float tfl;
    float tfu;
    float tvl;
    float tvu;
    float tthd;
    float tuu;
    float tpst;
    float tplt;
    float tus;
    float tusr;
    float thn[49];
    float thold;
    float hys_f;
    float tu_f;
    float tl_f;
    float ts_f;
    float hysp_v;
    float tru_le;
    float trl_le;
    float trs_le;
    float trsp_le;
    float tru_ne;
    float trs_ne;
    float tru_ll;
    float trl_ll;
    float trs_ll;
    float te_le;
    float te_ll;
    float te_ne;
    float utps;
    float ltps;
    float tns;
    float tzs;
    float hysp_i;
    float tru_l;
    float trl_l;
    float trs_l;
    float tru_n;
    float trs_n;
    float temp;
    tmStamp_t starttime;
    tmStamp_t trgtime;
    uint32_t trigger[8];
    float irFs;
    float irCal;
    float irFcal;
    float irScal;
    float irToff;
    float irTgd;
    cal_t irCals;
    float knir;
    uint8_t corr[32];
    float irn;
    float irw;
    float ira;
    float irhys;
    float td;
    uint32_t procEnable;
    uint32_t ack;
    float hysp_ir;
    float tru_r;
    float trs_r;
    float fc;
    float tistr;
    float il;
    uint32_t ityp;
    float irmax;
    float dirdp;
    uint32_t ctTyp;
    uint32_t peak_q;
    uint32_t avgFilt_m;
    float bw;
};
static_assert(sizeof(mv_context_t) == 956);
static_assert(offsetof(mv_context_t, cal) == 76);
static_assert(offsetof(mv_context_t, corrg) == 312);
static_assert(offsetof(mv_context_t, thn) == 432);
static_assert(offsetof(mv_context_t, starttime) == 744);
static_assert(offsetof(mv_context_t, trigger) == 760);
static_assert(offsetof(mv_context_t, irCals) == 816);
static_assert(offsetof(mv_context_t, corr) == 844);
static_assert(offsetof(mv_context_t, bw) == 952);

#pragma pack(pop)

// ---- text fields ----

// Fixed 8-bit text fields hold Windows-1252; these convert at the field and cut to N - 1 bytes.
template <size_t N>
void SetAnsiText(char (&field)[N], std::string_view utf8)
{
    SetText(field, Utf8ToAnsi(utf8));
}

template <size_t N>
std::string GetAnsiText(const char (&field)[N])
{
    return AnsiToUtf8(GetText(field));
}

// ---- frames ----

constexpr uint8_t CCccStartCmd = 1;

// Session start: the whole record cleared, then header and log-in data; method 0 takes name and
// password, method 1 user name and ticket (the same bytes).
ccc_start_t MakeCccStart(uint16_t ver, uint32_t devSN, uint32_t seqCnt, uint32_t method,
                         std::string_view user, std::string_view secret);

// Read request for a device file from `filPos` on; `head` gives the command words.
ccc_readout_t MakeCccReadout(const ccc_head_t& head, std::string_view path, uint32_t filPos);

// File send: the record followed by the file's bytes, `size` counting both. False (and `out`
// empty) when the frame would not fit the 32-bit size word.
bool BuildCccSendFile(const ccc_head_t& head, std::string_view path, TByteSpan content, TBytes& out);

// ---- file headers ----

// A record file header is complete when its object size is the record's size.
bool ReadSysEnvHeader(TByteSpan buf, size_t offset, srb_sysEnvHeader_t& out);

// An object block (a record opening with `objId_base_t base`): false when the buffer is short
// or the block's own size is not the record's size.
template <TRecord T>
    requires std::is_same_v<decltype(T::base), objId_base_t>
[[nodiscard]] bool ReadObjBlock(TByteSpan buf, size_t offset, T& out)
{
    T rec;
    if (!ReadRec(buf, rec, offset) || rec.base.size != sizeof(T)) return false;
    out = rec;
    return true;
}

// Descriptor list from `offset` up to its 4-byte end mark; `next` is the position behind the mark.
// False when the mark is missing or an entry is cut off.
bool ReadDpDescList(TByteSpan buf, size_t offset, std::vector<srb_dpDesc_t>& list, size_t& next);

// The data-class tag of a record file; a blank tag names an event file ("Evt").
std::string GetUsrTag(const srb_usrData_t& usr);
// True for a binary-input file ("BinIn" in the tag's first five characters).
bool IsBinInTag(const srb_usrData_t& usr);

// The start second in the first 10 characters of a header time text (`GetText` of `start_str`);
// false unless they are 10 digits of a 32-bit value.
bool ParseHeadSecond(std::string_view text, uint32_t& soc);

} // namespace mv
