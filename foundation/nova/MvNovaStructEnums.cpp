/*
 * Supplies the default settings, the process-wide default login password, the logic of the small
 * records and the conversions between enumeration values, their words and stored trigger masks.
 * The word routines work on the enumerators' own names, so a text is cut from a name and matched
 * against the names again on the way back. A trigger mask goes from hexadecimal text through
 * GetNovaTrgSet into a set, from which the first trigger or the list of words is taken. The
 * password is the one piece of shared state that can change, and each access to it holds its
 * mutex.
 */
#include "MvNovaStructEnums.h"

#include <fmt/printf.h>

#include <mutex>

namespace mv {

// ---------------------------------------------------------------------------------------------
// Default settings
// ---------------------------------------------------------------------------------------------

namespace {
// Fields not assigned here (address, analog names and units) keep the empty values from the
// struct; the numeric members default to 0 there, so usable limits come from this routine.
TBasicSetup MakeBasicSetup()
{
    TBasicSetup s;
    s.FLtrSys = ls4Ltr;
    s.FMvHWID = "VN";  // hardware code of the Nova family: its table prefix in upper case
    s.FSerialNo = "123";
    s.FFirmWare = "V4";
    s.TmShiftMin = 0;
    s.FFNom = 50;
    s.FTFCL = 49.5f;
    s.FTFCU = 50.5f;
    s.FFN = 0.05f;
    s.FUCLL = 400;
    s.FINom = 100;
    s.FUS = 168;
    s.UPri.fill(100);
    s.USek.fill(100);
    s.IPri.fill(1);
    s.ISek.fill(1);
    s.tvs_le = 106;
    s.tvd_le = 94;
    s.tvs_ll = 106;
    s.tvd_ll = 94;
    s.TFVC = 6;
    s.tint = 10;
    s.TOV = 200;
    s.TNE = 30;
    s.TSVCL = 90;
    s.TSVCU = 110;
    s.FSVC = 5;
    s.tuu = 2;
    s.FUU = 5;
    s.tthd = 8;
    s.FHD = 5;
    s.tplt = 1;
    s.FPLT = 5;
    s.tus = 3;
    s.DSI = 180;
    return s;
}

// Built-in default of the device's default account; only the setting below hands it out.
constexpr std::string_view CNovaDefPasswordDefault = "kadnef";

// Configured records that a password was set, not that it differs: setting the built-in text again
// still counts as configured.
struct TDefPassword {
    std::mutex Lock;
    std::string Value{CNovaDefPasswordDefault};
    bool Configured = false;
};

// The function-local static is created on first call, which C++ makes thread-safe, so the password
// can be used even while other globals are being initialised.
TDefPassword& DefPassword()
{
    static TDefPassword p;
    return p;
}
}  // namespace

// Filled by a run-time call at program start. A global in another source file must not read it in
// its own initialiser, because the order between source files is unspecified.
const TBasicSetup CBasicSetup = MakeBasicSetup();

// The returned copy is made before the guard releases the lock, so a concurrent change cannot tear
// the text.
std::string GetNovaDefPassword()
{
    auto& p = DefPassword();
    std::lock_guard g(p.Lock);
    return p.Value;
}

void SetNovaDefPassword(std::string_view password)
{
    auto& p = DefPassword();
    std::lock_guard g(p.Lock);
    p.Value = password;
    p.Configured = true;
}

void ResetNovaDefPassword()
{
    auto& p = DefPassword();
    std::lock_guard g(p.Lock);
    p.Value = CNovaDefPasswordDefault;
    p.Configured = false;
}

std::string NovaDefLoginLogText()
{
    auto& p = DefPassword();
    std::lock_guard g(p.Lock);
    return fmt::format("user {}, {} password", CNovaDefUser, p.Configured ? "configured" : "built-in");
}

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

std::string TBasicSetup::GetLSInfo() const
{
    auto info = FLtrSys < CLeiterSysInfo.size() ? CLeiterSysInfo[FLtrSys] : std::string_view{};
    return fmt::sprintf(std::string(_SMainsInfo), std::string(info));
}

// The wiring matters for repU1 to repU3 alone. Quantities without a case of their own, currents
// and powers included, fall to nsHrmTHD.
TNrmStatThresh TRepVari::GetNrmStat(bool threeWire) const
{
    switch (rm) {
    case repF: return nsFrq;
    case repUU:
    case repPlt1:
    case repPlt2:
    case repPlt3: return nsUUFlick;
    case repU1:
    case repU2:
    case repU3: return threeWire ? nsVolt3W : nsVolt4W;
    default: return nsHrmTHD;
    }
}

TVSEXMLPhase TRepVari::GetVSEPhase(bool threeWire) const
{
    return rm < EnumCount<TRepMeasure> ? CVSEXMLPhase[threeWire ? 1 : 0][rm] : xpN;
}

TVSEXMLInterData TRepVari::GetVSEInterData() const
{
    return rm < EnumCount<TRepMeasure> ? CVSEXMLInterData[rm] : inDum;
}

// Setting bit 9 in a list of 4 grows it to 10 with bits 4 to 8 clear; clearing bit 9 there changes
// nothing, since a missing bit already reads as clear.
void TExtBits::SetBits(size_t idx, bool on)
{
    if (idx >= FBits.size()) {
        if (!on) return;
        FBits.resize(idx + 1, false);
    }
    FBits[idx] = on;
}

bool TExtBits::IsEmpty() const
{
    for (bool b : FBits)
        if (b) return false;
    return true;
}

void TExtBits::ResetItems() { FBits.assign(FBits.size(), false); }

// An empty list also gives -1. To go on, the caller sets bit Size(), which grows the list.
int TExtBits::NextFreeIdx() const
{
    for (size_t i = 0; i < FBits.size(); ++i)
        if (!FBits[i]) return int(i);
    return -1;
}

int TExtBits::CountItms() const
{
    int n = 0;
    for (bool b : FBits) n += b ? 1 : 0;
    return n;
}

// Repeated calls drain the list in ascending order: with bits 1 and 3 set the results are 1, 3,
// -1.
int TExtBits::FirstIdx()
{
    for (size_t i = 0; i < FBits.size(); ++i)
        if (FBits[i]) {
            FBits[i] = false;
            return int(i);
        }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Values and their words
// ---------------------------------------------------------------------------------------------

std::string GetMvValTypNam(TMvValTyp v) { return std::string(EnumWord(v, "vt")); }
TMvValTyp GetMvValTypTyp(std::string_view word) { return EnumFindWord<TMvValTyp>(word, "vt"); }

std::string GetMorvaneCtxNam(TMorvaneCtx v) { return std::string(EnumWord(v, "sc")); }

// The exact match runs first, so a name that merely begins like one of the three numbered families
// would still find its own value. For "thn5" the number is dropped; the caller must take it from
// the key.
TMorvaneCtx GetMorvaneCtxTyp(std::string_view key)
{
    auto v = EnumLookup<TMorvaneCtx>(key, "sc");
    if (v && *v != scDum) return *v;
    if (StartsTextAZ(key, "thn")) return scthn;
    if (StartsTextAZ(key, "recorr")) return screcorr;
    if (StartsTextAZ(key, "imcorr")) return scimcorr;
    return scDum;
}

std::string GetDBDataTypeNam(TDBDataType v) { return std::string(EnumWord(v, "db")); }
TDBDataType GetDBDataTypeTyp(std::string_view word) { return EnumFindWord<TDBDataType>(word, "db"); }

std::string GetLanguNam(TLangu v) { return std::string(EnumWord(v, "la")); }
TLangu GetLanguTyp(std::string_view word) { return EnumFindWord<TLangu>(word, "la"); }

std::string GetImportErrCodeNam(TImportErrCode v) { return std::string(EnumWord(v, "se")); }
std::string GetGrpMeasureNam(TGrpMeasure v) { return std::string(EnumWord(v, "mea")); }
std::string GetRepMeasureNam(TRepMeasure v) { return std::string(EnumWord(v, "rep")); }
std::string GetNovaClassNam(TNovaClass v) { return std::string(EnumName(v)); }

std::string GetTornetRecABTriggerNam(TTornetRecABTrg v) { return std::string(EnumName(v)); }
TTornetRecABTrg GetTornetRecABTriggerTyp(std::string_view word) { return EnumFind<TTornetRecABTrg>(word); }
std::string GetTornetRecSTriggerNam(TTornetRecSTrg v) { return std::string(EnumName(v)); }
TTornetRecSTrg GetTornetRecSTriggerTyp(std::string_view word) { return EnumFind<TTornetRecSTrg>(word); }

// The cut is by position, so names with "trgmsk" lose their "msk" too: "trgmski1_uv_a" gives
// "trgi1_uv_a". The length test keeps substr(6) from throwing on a shorter name.
std::string GetNovaTrgDENam(TNovaTrgDE v)
{
    auto n = EnumName(v);  // "trgMsk" + rest; the word drops "Msk"
    if (n.size() < 6) return std::string(n);
    return std::string(n.substr(0, 3)) + std::string(n.substr(6));
}

// An unknown word gives ordinal 0, the same result as trgMsku1_uv_a, so a caller cannot tell the
// two apart.
TNovaTrgDE GetNovaTrgDETyp(std::string_view word)
{
    if (auto v = EnumLookup<TNovaTrgDE>(word)) return *v;
    // The short word of GetNovaTrgDENam finds its value again.
    auto names = EnumNames<TNovaTrgDE>();
    for (size_t i = 0; i < names.size(); ++i) {
        auto n = names[i];
        if (StartsTextAZ(word, n.substr(0, 3)) && SameTextAZ(word.substr(3), n.substr(6)))
            return TNovaTrgDE(i);
    }
    return TNovaTrgDE(0);
}

std::string GetDataObjNam(TDataObj v)
{
    // Three characters go in front and two behind: "tc_10min_t" has 10, leaving 5 from position 3.
    // For names under 5 characters the unsigned size() - 5 would wrap, hence the test.
    auto n = EnumName(v);
    return n.size() > 5 ? std::string(n.substr(3, n.size() - 5)) : std::string();
}

TDataObj GetDataObjTyp(std::string_view word)
{
    // "tc" + word + "_t" as stored, and "tc_" + word + "_t" so that the name word finds its value.
    std::string full = "tc" + std::string(word) + "_t";
    if (auto v = EnumLookup<TDataObj>(full)) return *v;
    return EnumFind<TDataObj>("tc_" + std::string(word) + "_t");
}

// ---------------------------------------------------------------------------------------------
// Small routines
// ---------------------------------------------------------------------------------------------

TVoltLevel GetVoltLevel(float uc)
{
    // Both limits are inclusive, so exactly 1000 V is still vlLV. NaN fails both comparisons and
    // ends as vlHV.
    if (uc <= 1000) return vlLV;
    if (uc <= 40000) return vlMV;
    return vlHV;
}

// A group found in no set, such as valbin or valunknown, gives mgS, whose own set is empty.
TMainGrp MGrpFromVGrp(TMvValGrp grp)
{
    for (size_t g = 0; g < CMainNode.size(); ++g)
        if (CMainNode[g].Contains(grp)) return TMainGrp(g);
    return mgS;
}

// Largest power of two not above x, held within the limits: 5000 gives 4096, 10 gives 1024, 65535
// gives 32768.
uint16_t NumPowerOfTwo(uint16_t x)
{
    uint16_t p = 1024;
    while (p < 32768 && uint32_t(p) * 2 <= x) p = uint16_t(p * 2);
    return p;
}

int32_t CalcFBFrequency(int32_t fb) { return fb * 200 + 1900; }
int32_t CalcIHrmFrequency(int32_t ih) { return ih * 50 + 25; }

TRepMeasureSet GetRepMeasureSet(TGrpMeasure grp)
{
    return grp < CMeasure.size() ? CMeasure[grp] : TRepMeasureSet{};
}

namespace {
// Value of up to eight hexadecimal digits; 0 when empty or not hexadecimal.
uint32_t HexGroup(std::string_view s)
{
    if (s.empty()) return 0;
    uint32_t v = 0;
    for (char c : s) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            return 0;
        // Each digit moves the earlier ones up four bits: "1F" goes 1, then 16 + 15 = 31. Eight
        // digits fill the word exactly, so the caller must not pass more.
        v = v << 4 | d;
    }
    return v;
}
}  // namespace

// A short text leaves the remaining words 0, and a group with a bad digit counts as 0 without
// affecting the others. "00000002" as the second group sets bit 1 of word 1, trigger 33. Bits are
// copied one by one, so the result does not rest on how the set stores them.
TNovaTrgDESet GetNovaTrgSet(std::string_view sym)
{
    TNovaTrgVar var;
    for (size_t k = 0; k < 8; ++k) {
        size_t pos = 8 * k;
        var.Trg1[k] = pos < sym.size() ? HexGroup(sym.substr(pos, 8)) : 0;
    }
    TNovaTrgDESet set;
    for (size_t b = 0; b < 256; ++b) set.Set(b, (var.Trg1[b / 32] >> (b % 32)) & 1u);
    return set;
}

// A result of 0 stands both for an empty mask and for trigger 0 being set.
int GetNovaFstTrg(std::string_view sym)
{
    auto set = GetNovaTrgSet(sym);
    for (auto t : set) return int(t);
    return 0;
}

// Without nova the text is passed through unparsed as the single entry, even when it is empty.
void GetNovaTrgLst(std::vector<std::string>& lst, std::string_view sym, bool nova)
{
    lst.clear();
    if (!nova) {
        lst.emplace_back(sym);
        return;
    }
    for (auto t : GetNovaTrgSet(sym)) lst.push_back(GetNovaTrgDENam(t));
}

}  // namespace mv
