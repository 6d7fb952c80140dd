// Answers of the older devices: any bytes go through the answer decoders, the stamp and
// configuration decoders, the context answers of the configuration checker, and the data step
// of a reader whose class the first bytes set up (data, recorder or event class, ring length,
// record size, channels and their types), with the reader's statements built after every answer
// and every record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MviAnswerBuilder.h"
#include "MviClassConfig.h"
#include "MviClassReader.h"
#include "MviClassRecEvt.h"
#include "MvGlobalInfo.h"

#include <filesystem>
#include <memory>

using namespace mv;
using namespace mv::test;

namespace {

constexpr TMvValTyp CTypes[] = {vtFloat32, vtUInt16, vtUInt32, vtBit32, vtExtreme, vtFloat64};

// The reader of the class that the top bits of the first byte choose.
std::unique_ptr<TMviVal> MakeReader(uint8_t Sel, bool Bin, const TMvVerNum& Ver)
{
    const bool b = Sel & 2;
    switch (Sel >> 5) {
    case 4: return std::make_unique<TMviValRecAB>(Bin, b ? mv_RecB_1 : mv_RecA_1, Ver);
    case 5: return b ? std::unique_ptr<TMviVal>(std::make_unique<TMviValRecAB>(Bin, mv_RecS_2, Ver))
                     : std::unique_ptr<TMviVal>(std::make_unique<TMviValRecC>(Bin, mv_RecC_1, Ver));
    case 6: return std::make_unique<TMviValEvt>(Bin, mv_Evt_1, Ver);
    case 7: return std::make_unique<TMviValEvtDura>(Bin, mv_Evt_2, Ver);
    default: return std::make_unique<TMviVal>(Bin, b ? mv_3s_1 : mv_10m_1, Ver);
    }
}

// What an owner takes of a record inside its notification.
void TakeRecord(TMviVal* v)
{
    const std::string sql = v->SQLInsTbl();
    if (auto* rec = dynamic_cast<TMviValRecEvt*>(v)) {
        if (dynamic_cast<TMviValRecAB*>(v) && !sql.empty()) std::filesystem::remove(sql);
        (void)rec->GetSQLReTrgRecord();
        (void)rec->GetReTriggerInfo();
        (void)v->SQLInsRecABCD();
        (void)v->SQLUpdateEvt();
        (void)v->SQLInsDaZudez();
        (void)v->SQLInsMsgFile();
        (void)v->DataAsString();
        std::vector<std::string> col(5);
        for (int32_t c = 0; c < 4; ++c) v->FillColumn(c, col);
        for (int32_t n = 0; n < 12; ++n) (void)v->StringAt(n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        CreateSQLSyntax("MySQL");
        FGlobal.UniLoad = true;  // bulk blocks stay in memory: nothing is written to files
        FGlobal.MessageFile = true;
        SetMviEmptyAnswerPause(false);
        return true;
    }();
    (void)init;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The decoders on the whole input.
    (void)TMviConvertHex().Convert(text);
    const TBytes raw = TMviConvertBin().Convert(text);
    for (size_t p = 0; p + 8 <= raw.size() && p < 64; p += 8) {
        TConvertTimeStamp local;
        TConvertTimeStampUTCLocal utc;
        (void)local.ConvertTimeStamp(TByteSpan(raw).subspan(p, 8), true);
        (void)utc.ConvertTimeStamp(TByteSpan(raw).subspan(p, 8), false);
    }
    TMvVerNum vn;
    vn.CalcVersion(text.substr(0, 64));
    (void)KonvertNumeri(text.substr(0, 32), -10, 10);
    (void)KonvertHexa(text.substr(0, 16));
    (void)GetStatIDName(text.substr(0, 16));
    (void)StrToTriggerGrp(text.substr(0, 8));

    if (size < 12) return 0;
    // The class: flags, ring length, record size, channels and types, absolute index.
    const bool bin = data[0] & 1;
    const int32_t ring = (data[1] << 8 | data[2]) % 2000 + 1;
    const int32_t recSize = data[3];
    const size_t chans = data[4] % 8;
    size_t pos = 5;
    std::vector<TMvValTyp> types;
    for (size_t i = 0; i < chans && pos < size; ++i) types.push_back(CTypes[data[pos++] % 6]);
    uint32_t ai = 0;
    for (int i = 0; i < 4 && pos < size; ++i) ai = ai << 8 | data[pos++];

    TMvVerNum ver;
    ver.CalcVersion((data[0] & 4) ? "A;MVI-K;2.0.5;x" : "A;MVI-K;7.1.2;x");
    const std::unique_ptr<TMviVal> reader = MakeReader(data[0], bin, ver);
    TMviVal& r = *reader;
    static const std::string dir = [] {
        const auto d = std::filesystem::temp_directory_path() / "mv_fuzz_mvi";
        std::filesystem::create_directories(d);
        return d.string() + "/";
    }();
    r.SetDataDir(dir);
    r.OnGetMessPtr = [&](void*, uint32_t ID, TVirtuVer, TMessRec& rec) {
        if (ID == 0) return false;
        if (ID > types.size()) {
            // event and trigger texts: every group, stop messages, binary inputs
            if (ID < 256 || ID % 5 == 0) return false;
            rec.Short = ID % 7 == 0 ? "bininput" : "e" + std::to_string(ID % 64);
            rec.Syno = rec.Short;
            rec.ValTyp = CTypes[ID % 6];
            rec.Temp = GetMvEvtGrpNam(TMvEvtGrp(ID % EnumCount<TMvEvtGrp>));
            rec.FreeUse = uint8_t(ID & 1);
            rec.Design = "d;t";
            return true;
        }
        rec.Short = "c" + std::to_string(ID);
        rec.Syno = rec.Short;
        rec.ValTyp = types[ID - 1];
        return true;
    };
    r.OnMviOneRecord = TakeRecord;
    if (data[0] & 8) r.SetBulkLoader(3);

    TMviConfRecB conf;
    conf.AbsIdx = ai;
    conf.IndexNumber = ring;
    conf.LastIdx = int32_t(ai % uint32_t(ring));
    conf.IndexSize = recSize;
    conf.ChanNumber = uint16_t(types.size());
    (void)r.AnalyseConfig("1\r\n" + MviAnswerText(MviConfBytes(conf), bin), data[0] & 16);
    TBytes map;
    PutBE16(map, 17);
    for (size_t i = 0; i < types.size(); ++i) PutBE16(map, uint16_t(i + 1));
    (void)r.AnalyseChMap(MviAnswerText(map, bin));
    (void)r.AllocSymByID();
    (void)r.SQLCreateTable();
    r.SQLMinMaxVals("");

    // The rest: answers separated by 0x1E, each fed to the data step, the raw answer forms and the
    // configuration checker.
    TMviConfig cfg(ver);
    cfg.SetStaBinNum(data[0] >> 4);
    std::string_view rest = text.substr(pos);
    for (int n = 0; n < 64 && !rest.empty(); ++n) {
        const size_t cut = rest.find('\x1E');
        const std::string part(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        (void)r.ReadStr();
        (void)r.AnalyseValues(part);
        (void)r.DataAsString();
        (void)r.StatusString();
        (void)r.SQLInsTbl();
        if (n % 8 == 7) {
            (void)r.AnalyseConfig(part, false);
            (void)r.AnalyseChMap(part);
            bool first = false;
            (void)r.AnalyseBB_UC(part, first);
            (void)r.AnalyseAbsIdx(part);
            r.ResetSQLTime();
            r.SQLMinMaxVals(part);
        }
        bool done = false;
        std::string err;
        (void)cfg.SetCtxVal(part, done, err);
        cfg.SetStaBinChn(part);
        (void)cfg.SetSQLBinChn(part);
    }
    return 0;
}
