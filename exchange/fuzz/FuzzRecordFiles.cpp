// Arbitrary bytes to the record and event file readers: once as a whole file, once behind a
// valid header so that random input reaches the context, descriptors, records and frames.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileReadOut.h"

using namespace mv;

namespace {

// Struct 17039377 refers to struct 9, which refers to struct 10, so reading its details has to
// follow nested references. ReadAll passes this id to ReadEventDetail for every second event.
constexpr const char* CStructXml = R"(<system>
<struct id="17039377"><element id="1"><type>uint32_t</type><size>32</size></element>
  <element id="2"><type>tmStamp_t</type><size>64</size></element><element id="3"><type>status_t</type><size>32</size></element>
  <element id="4"><type>uint8_t</type><size>1</size></element><element id="5"><type>float</type><size>32</size></element>
  <ref id="9"/><element id="6"><type>char</type><size>64</size></element></struct>
<struct id="9"><element id="7"><type>uint16_t</type><size>16</size></element><ref id="10"/></struct>
<struct id="10"><element id="8"><type>phaseIdx_t</type><size>32</size></element></struct>
</system>)";

// Holds the structure list that ReadEventDetail needs; Lang is never given a file, so texts are
// looked up in an empty language list.
struct TXml {
    TStrucXML Struc;
    TXMLLangu Lang;
    TXml()
    {
        const std::string fn = (std::filesystem::temp_directory_path() / "FuzzRecordFiles-struct.xml").string();
        // The unnamed stream is closed at the end of this statement, so the text is completely on
        // disk before SetLangFile gets the name.
        std::ofstream(fn) << CStructXml;
        Struc.SetLangFile(fn);
        std::filesystem::remove(fn);
    }
};

// The first input byte modulo 12 picks the tag; the empty entry covers a header without one.
const std::vector<std::string> CTags = {"10T", "1s", "150T", "Ns", "10s", "10min", "Mmin", "2h", "osc", "hp", "BinIn", ""};

// Everything not set here stays zero from ClearRec, and the size field must match the structure
// for the header to pass as valid.
TBytes Header(const std::string& tag, uint32_t typ)
{
    srb_sysEnvHeader_t h;
    ClearRec(h);
    h.seh.base.size = sizeof(h);
    h.seh.tmSet.tz = time_tz_t{2, 0};
    h.usrData.typ = typ;
    SetText(h.usrData.usrTag, tag);
    return RecBytes(h);
}

// Runs the readers in the order in which they feed each other: the header gives class, rate and
// zone, and the record analysis gives the stream and descriptors that the record look-ups use. The
// ok flag is not consulted, so the later readers also face input whose header was refused.
void ReadAll(TByteSpan bytes, bool asEvent)
{
    // Built at the first call and kept, so the structure file is not written again for every
    // input.
    static TXml xml;
    TRecSource src(bytes);
    TReadResult res;

    srb_sysEnvHeader_t head;
    bool ok = false;
    uint32_t rate = 0;
    time_tz_t tz{};
    TDataClass cls{};
    ReadSysEnvHeader(asEvent ? CEvtFileHeadPos : 0, src, head, ok, rate, tz, cls, &res);

    TBytes stream;
    std::vector<TTblStrc> data;
    std::vector<TVecIdxStruct> vec;
    std::vector<std::string> dbl;
    int32_t recSize = 0;
    mv_context_t ctx{};
    int64_t mn = 0, mx = 0;
    envMan_usrDat_t usr{};
    // Knows odd ids only, so that both outcomes of a look-up occur. Names repeat as well: ids 1
    // and 15 are both called "1".
    const TGetNovaPtr known = [](void*, uint32_t id, TMessRec& r) {
        r.Short = std::to_string(id % 7);
        r.ValTyp = vtFloat32;
        return (id & 1) != 0;
    };
    AnalyseRecData(src, cls, stream, data, vec, dbl, known, recSize, rate, ctx, tz, mn, mx, usr, &res);
    for (size_t j = 0; j < 3; ++j) {
        TByteSpan rec;
        if (!GetRecBytes(stream, recSize, j, rec)) break;
        TMvTimeStamp ts;
        GetRecTS(rec, tz, ts);
        float v;
        for (const auto& d : data) GetRecSingle(rec, d, v);
    }

    std::vector<TAsyncRecord> async;
    std::vector<uint32_t> ids;
    TMvTimeStamp high{};
    AnalyseAsyncData(src, async, ids, true, high, &res);

    tmStamp_t start{};
    ReadOfflSysEnvHead(src, tz, usr, asEvent, start, &res);
    std::string timeStr, trgStr;
    ReadOfflineContextHeader(src, tz, nullptr, timeStr, trgStr, start, &res);

    std::vector<TEvtStrc> evt;
    std::vector<std::string> mvl, err, sl;
    int32_t highMv = 0;
    bool valid = false;
    AnalyseEventData(src, evt, mvl, err, known, highMv, ctx, tz, valid, true, &res);
    // Odd positions use the event's own source id, even ones the id that CStructXml defines, so
    // the structured path is reached whatever the input holds. Twenty events bound the time for
    // one input.
    for (size_t i = 0; i < evt.size() && i < 20; ++i)
        ReadEventDetail(src, evt[i].StreamPos, i % 2 ? evt[i].SrcID : 17039377u, sl, xml.Struc, xml.Lang, &res);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TByteSpan in(data, size);
    ReadAll(in, false);
    ReadAll(in, true);
    // The first byte is spent on the choice of header, so at least one more is needed as file
    // content.
    if (size < 2) return 0;
    // Behind a valid header: the first byte chooses the class tag and file type.
    const std::string& tag = CTags[data[0] % CTags.size()];
    // The top bit also counts towards the tag: 128 % 12 = 8 gives "osc" with type 3, while 8 gives
    // "osc" with type 0.
    const uint32_t typ = data[0] & 0x80 ? 3 : 0;
    TBytes file = Header(tag, typ);
    file.insert(file.end(), data + 1, data + size);
    ReadAll(file, false);
    // An event file has a base frame before its header, so a zeroed frame goes first and the
    // header follows it.
    TBytes evt(sizeof(eventBaseFrame_t), 0);
    const TBytes head = Header("", 0);
    evt.insert(evt.end(), head.begin(), head.end());
    evt.insert(evt.end(), data + 1, data + size);
    ReadAll(evt, true);
    return 0;
}
