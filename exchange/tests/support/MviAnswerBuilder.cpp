/*
 * Plays a measuring device for tests: lays out configurations, channel maps and records as
 * big-endian bytes, turns them into the hex or escaped binary text of an answer, and runs a
 * TMviVal against such answers. The byte functions build single blocks, which the device classes
 * join into whole answers. TMviDeviceClass stores no records but computes them from its write
 * position, so WriteUpto decides what its later answers hold. TMviTestOwner passes the commands of
 * a TMviVal to that device, hands the answers back, and logs commands, states and SQL for a test
 * to compare; Configure comes before Step, as it sets up the channels and the table.
 */
#include "MviAnswerBuilder.h"

#include "MvDateTime.h"

#include <bit>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mv::test {

TMvVerNum MviVersion(const std::string& FW, const std::string& Kenn)
{
    TMvVerNum vn;
    vn.CalcVersion(Kenn + ";MVI-K;" + FW + ";01.02.2020");
    return vn;
}

void PutBE16(TBytes& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void PutBE32(TBytes& b, uint32_t v)
{
    PutBE16(b, uint16_t(v >> 16));
    PutBE16(b, uint16_t(v));
}

// Sends the bit pattern, not a rounded number: 1.0f becomes 3F 80 00 00.
void PutFloatBE(TBytes& b, float v) { PutBE32(b, std::bit_cast<uint32_t>(v)); }

std::string MviHexText(TByteSpan b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(b.size() * 2);
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

namespace {
// The bytes that may not stand in a binary answer as they are. MviBinText moves them up by 32
// behind a marker, so 0 goes out as 32 and 13 as 45.
bool Special(uint8_t c) { return c <= 3 || c == 10 || c == 13; }
} // namespace

std::string MviBinText(TByteSpan b)
{
    std::string s;
    s.reserve(b.size() + b.size() / 8);
    for (size_t i = 0; i < b.size();) {
        if (!Special(b[i])) {
            s += char(b[i++]);
            continue;
        }
        // Two or more special bytes in a row share one pair of brackets, a lone one gets the
        // single marker. The bytes 00 01 41 0A become open, 20, 21, close, 41, single, 2A.
        if (i + 1 < b.size() && Special(b[i + 1])) {
            s += char(CMviEscOpen);
            while (i < b.size() && Special(b[i])) s += char(b[i++] + 32);
            s += char(CMviEscClose);
        } else {
            s += char(CMviEscOne);
            s += char(b[i++] + 32);
        }
    }
    return s;
}

std::string MviAnswerText(TByteSpan b, bool Bin) { return Bin ? MviBinText(b) : MviHexText(b); }

// Eight bytes: seconds, fraction, zone, daylight flag. The seconds count from the start of 1990,
// which is 631152000 s after that of 1970, so 1700000000 is sent as 1068848000.
TBytes MviStampUTC(int64_t Secs1970, uint16_t Sub, int8_t Zone, uint8_t Dst)
{
    TBytes b;
    PutBE32(b, uint32_t(Secs1970 - 631152000));
    PutBE16(b, Sub);
    b.push_back(uint8_t(Zone));
    b.push_back(Dst);
    return b;
}

// Also eight bytes, so either kind of stamp fits the same place in a record. The year is one byte
// counted from 2000.
TBytes MviStampLocal(int Year, int Month, int Day, int Hour, int Min, int Sec, uint16_t Sub)
{
    TBytes b = {uint8_t(Year - 2000), uint8_t(Month), uint8_t(Day), uint8_t(Hour), uint8_t(Min), uint8_t(Sec)};
    PutBE16(b, Sub);
    return b;
}

// The order and widths here are the layout of the block; with two stamps of eight bytes it is 46
// bytes long. A field moved or widened shifts all that follow it.
TBytes MviConfBytes(const TMviConfRecB& r)
{
    TBytes b;
    PutBE16(b, r.StaHdl);
    PutBE16(b, r.ClsHdl);
    PutBE32(b, r.AbsIdx);
    PutBE32(b, uint32_t(r.IndexNumber));
    PutBE32(b, uint32_t(r.FstIdx));
    b.insert(b.end(), r.FstTS.begin(), r.FstTS.end());
    PutBE32(b, uint32_t(r.LastIdx));
    b.insert(b.end(), r.LastTS.begin(), r.LastTS.end());
    PutBE32(b, uint32_t(r.IndexSize));
    PutBE16(b, r.ChanNumber);
    PutBE16(b, uint16_t(r.Mode));
    PutBE16(b, uint16_t(r.State));
    return b;
}

// The type of each value decides its width: two bytes for vtUInt16, a stamp and a float for
// vtExtreme, four bytes otherwise. The values carry no tag, so the reader has to know the types
// from the channel map.
TBytes MviRecordBytes(uint16_t ClsHdl, uint32_t Status, const TBytes& Stamp, const std::vector<TMviChanVal>& Vals,
                      int32_t IndexSize)
{
    TBytes b;
    PutBE16(b, ClsHdl);
    PutBE32(b, Status);
    b.insert(b.end(), Stamp.begin(), Stamp.end());
    for (const auto& v : Vals) {
        switch (v.Typ) {
        case vtFloat32: PutFloatBE(b, v.Flt); break;
        case vtUInt16: PutBE16(b, uint16_t(v.UInt)); break;
        case vtExtreme:
            b.insert(b.end(), v.Stamp.begin(), v.Stamp.end());
            PutFloatBE(b, v.Flt);
            break;
        default: PutBE32(b, v.UInt); break;
        }
    }
    // Zeros fill a short record up to IndexSize, so that records joined in one answer start at
    // even distances. A longer record is not cut, and a size of 0 or less adds nothing.
    if (IndexSize > 0 && b.size() < size_t(IndexSize)) b.resize(size_t(IndexSize), 0);
    return b;
}

namespace {
void PadTo(TBytes& b, int32_t IndexSize)
{
    if (IndexSize > 0 && b.size() < size_t(IndexSize)) b.resize(size_t(IndexSize), 0);
}
} // namespace

// A header of 28 bytes with an eight-byte stamp, then N samples with the values of all Chn
// channels side by side. Channel BinChn carries an integer word in place of a float; a negative
// BinChn means there is no such channel.
TBytes MviRecABBytes(uint16_t ClsHdl, uint32_t Idx, uint32_t N, uint32_t Pre, uint16_t Trg, const TBytes& Stamp,
                     size_t Chn, int BinChn, int32_t IndexSize, float Ripple)
{
    TBytes b;
    PutBE16(b, ClsHdl);
    PutBE32(b, Idx);
    PutBE32(b, N);
    PutBE32(b, Pre);
    PutBE16(b, Trg);
    b.insert(b.end(), Stamp.begin(), Stamp.end());
    PutFloatBE(b, Ripple);
    for (uint32_t j = 0; j < N; ++j)
        for (size_t c = 0; c < Chn; ++c) {
            if (int(c) == BinChn)
                PutBE32(b, MviRecWord(Idx, j));
            else
                PutFloatBE(b, MviRecSample(Idx, j, c));
        }
    PadTo(b, IndexSize);
    return b;
}

// The header is as long as that of MviRecABBytes, with four zero bytes where that one has the
// ripple. The values go out row by row, though MviRecCValue takes the channel first.
TBytes MviRecCBytes(uint16_t ClsHdl, uint32_t Idx, uint32_t H, uint32_t First, uint16_t Trg, const TBytes& Stamp,
                    size_t Chn, int32_t IndexSize)
{
    TBytes b;
    PutBE16(b, ClsHdl);
    PutBE32(b, Idx);
    PutBE32(b, H);
    PutBE32(b, First);
    PutBE16(b, Trg);
    b.insert(b.end(), Stamp.begin(), Stamp.end());
    PutBE32(b, 0);
    for (uint32_t h = 0; h < H; ++h)
        for (size_t c = 0; c < Chn; ++c) PutFloatBE(b, MviRecCValue(c, h));
    PadTo(b, IndexSize);
    return b;
}

TBytes MviEvtBytes(uint16_t ClsHdl, uint16_t EvID, const TBytes& Stamp, uint32_t Word, int32_t IndexSize)
{
    TBytes b;
    PutBE16(b, ClsHdl);
    PutBE16(b, EvID);
    b.insert(b.end(), Stamp.begin(), Stamp.end());
    PutBE32(b, Word);
    PadTo(b, IndexSize);
    return b;
}

// The index line stays plain decimal text in both modes; only the records are encoded.
std::string MviDataText(uint32_t AbsIdx, TByteSpan Records, bool Bin)
{
    return std::to_string(AbsIdx) + "\r\n" + MviAnswerText(Records, Bin);
}

// VarLines goes in front unchanged and must bring its own line breaks.
std::string TMviRecDevice::Conf(const std::string& VarLines) const
{
    TMviConfRecB r;
    r.ClsHdl = Hdl;
    r.AbsIdx = AbsIdx;
    r.IndexNumber = Ring;
    // The newest record lies in slot AbsIdx modulo Ring, and the slot after it holds the oldest
    // one of a full ring: with Ring 10 and AbsIdx 23 these are slots 3 and 4. Ring must not be 0.
    r.LastIdx = int32_t(AbsIdx % uint32_t(Ring));
    r.FstIdx = int32_t((AbsIdx + 1) % uint32_t(Ring));
    r.FstTS = MviStampUTC(1700000000, 0, 4, 0);
    r.LastTS = MviStampUTC(1700000100, 0, 4, 0);
    r.IndexSize = IndexSize;
    r.ChanNumber = uint16_t(IDs.size());
    return VarLines + std::to_string(Fill) + "\r\n" + MviAnswerText(MviConfBytes(r), Bin);
}

std::string TMviRecDevice::Map() const
{
    TBytes b;
    PutBE16(b, Hdl);
    for (uint16_t id : IDs) PutBE16(b, id);
    return MviAnswerText(b, Bin);
}

std::string TMviRecDevice::Data(const std::vector<TBytes>& Recs) const
{
    TBytes b;
    for (const auto& r : Recs) b.insert(b.end(), r.begin(), r.end());
    return MviDataText(AbsIdx, b, Bin);
}

// Binary mode keeps the line breaks as they are in the file. A file that cannot be opened gives an
// empty text.
std::string MviReadFile(const std::string& Fn)
{
    std::ifstream in(Fn, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Only a semicolon at the end of a line closes a statement, so one inside a line does not split
// it. "A\nB;\nC" gives "A\nB" and "C\n": the unclosed rest is kept with its line break, unless it
// is blank.
std::vector<std::string> MviDumpStatements(const std::string& Text)
{
    std::vector<std::string> r;
    std::string cur;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) {
        cur += line + "\n";
        if (line.ends_with(";")) {
            cur.erase(cur.size() - 2);  // the closing ";" and line break
            r.push_back(cur);
            cur.clear();
        }
    }
    if (cur.find_first_not_of(" \r\n") != std::string::npos) r.push_back(cur);
    return r;
}

// ---------------------------------------------------------------------------------------------

TMviDeviceClass::TMviDeviceClass(bool Bin, int32_t RingLen, int32_t IndexSize, uint16_t ClsHdl,
                                 std::vector<uint16_t> IDs, std::vector<TMvValTyp> Types)
    : FBin(Bin), FRingLen(RingLen), FIndexSize(IndexSize), FClsHdl(ClsHdl), FIDs(std::move(IDs)),
      FTypes(std::move(Types))
{
}

void TMviDeviceClass::WriteUpto(uint32_t Upto, int64_t Start1970, int32_t StepSec)
{
    FAbsIdx = Upto;
    FStart = Start1970;
    FStep = StepSec;
}

TMviConfRecB TMviDeviceClass::Conf() const
{
    TMviConfRecB r;
    r.ClsHdl = FClsHdl;
    r.AbsIdx = FAbsIdx;
    r.IndexNumber = FRingLen;
    r.LastIdx = int32_t(FAbsIdx % uint32_t(FRingLen));
    // Until the ring has filled once, the oldest record is index 0 in slot 0. With a ring of 10,
    // position 4 gives slot 0, while position 23 gives slot 4, whose record has the absolute index
    // 14.
    r.FstIdx = FAbsIdx + 1 >= uint32_t(FRingLen) ? int32_t((FAbsIdx + 1) % uint32_t(FRingLen)) : 0;
    const uint32_t first = FAbsIdx + 1 >= uint32_t(FRingLen) ? FAbsIdx + 1 - uint32_t(FRingLen) : 0;
    r.FstTS = MviStampUTC(StampOf(first), 0, 4, 0);
    r.LastTS = MviStampUTC(StampOf(FAbsIdx), 0, 4, 0);
    r.IndexSize = FIndexSize;
    r.ChanNumber = uint16_t(FIDs.size());
    return r;
}

std::string TMviDeviceClass::ConfAnswer(int32_t Fill) const
{
    return std::to_string(Fill) + "\r\n" + MviAnswerText(MviConfBytes(Conf()), FBin);
}

std::string TMviDeviceClass::MapAnswer() const
{
    TBytes b;
    PutBE16(b, FClsHdl);
    for (uint16_t id : FIDs) PutBE16(b, id);
    return MviAnswerText(b, FBin);
}

// The same index gives the same record at each call, so a test can work out the expected values.
// Odd indices carry a status flag, even ones none.
TBytes TMviDeviceClass::Record(uint32_t AbsIdx) const
{
    std::vector<TMviChanVal> vals;
    for (size_t j = 0; j < FTypes.size(); ++j) {
        TMviChanVal v;
        v.Typ = FTypes[j];
        // Both forms are filled in, and MviRecordBytes picks the one that fits the type; the
        // integer form drops the fraction.
        v.Flt = ValueOf(AbsIdx, j);
        v.UInt = uint32_t(ValueOf(AbsIdx, j));
        // One second before the record's own stamp, so that a mix-up of the two shows.
        if (v.Typ == vtExtreme) v.Stamp = MviStampUTC(StampOf(AbsIdx) - 1, 5000, 4, 0);
        vals.push_back(v);
    }
    // Status: bus bar 1 flags in the low word.
    return MviRecordBytes(FClsHdl, AbsIdx & 1 ? 0x0001 : 0, MviStampUTC(StampOf(AbsIdx), 0, 4, 0), vals, FIndexSize);
}

std::string TMviDeviceClass::DataAnswer(const std::vector<uint32_t>& AbsIdxs) const
{
    TBytes b;
    for (uint32_t i : AbsIdxs) {
        const TBytes r = Record(i);
        b.insert(b.end(), r.begin(), r.end());
    }
    return std::to_string(FAbsIdx) + "\r\n" + MviAnswerText(b, FBin);
}

// Only the last two words of the command count: the slot times 32768, then "*" for all from there
// on or anything else for that slot alone. So 98304 asks for slot 3. A command of fewer than two
// words gets the index line without records.
std::string TMviDeviceClass::ReadAnswer(const std::string& Cmd) const
{
    std::istringstream in(Cmd);
    std::vector<std::string> tok;
    for (std::string t; in >> t;) tok.push_back(t);
    if (tok.size() < 2) return std::to_string(FAbsIdx) + "\r\n";
    const bool rest = tok.back() == "*";
    const uint32_t slot = uint32_t(std::atoi(tok[tok.size() - 2].c_str())) / 32768u;
    const uint32_t lastSlot = FAbsIdx % uint32_t(FRingLen);
    // The absolute index a slot holds: this lap up to the write position, the last lap behind it.
    auto held = [&](uint32_t s) -> int64_t {
        // With a ring of 10 at position 23 the last slot is 3: slot 2 holds 23 - 1 = 22, slot 7
        // holds 23 - 3 - 10 + 7 = 17. On the first lap a slot not yet written comes out negative
        // and is left out below.
        const int64_t v = s <= lastSlot ? int64_t(FAbsIdx) - (lastSlot - s) : int64_t(FAbsIdx) - lastSlot - FRingLen + s;
        return v;
    };
    std::vector<uint32_t> idx;
    // An open read ends at the write position or at the end of the ring and does not wrap. In the
    // example above, slot 7 onwards gives 17 to 19, and 20 to 23 need a second read from slot 0.
    const uint32_t end = rest ? (slot <= lastSlot ? lastSlot : uint32_t(FRingLen) - 1) : slot;
    for (uint32_t s = slot; s <= end && s < uint32_t(FRingLen); ++s)
        if (held(s) >= 0) idx.push_back(uint32_t(held(s)));
    return DataAnswer(idx);
}

} // namespace mv::test

namespace mv::test {

void TMviTestDict::Add(uint32_t ID, const std::string& Sym, TMvValTyp Typ, TMvValGrp Grp, const std::string& Unit)
{
    TMessRec r;
    r.Short = Sym;
    r.Syno = Sym;
    r.Unt = Unit;
    r.ValTyp = Typ;
    r.ValGrp = Grp;
    r.Design = "Design " + Sym;
    Recs[ID] = r;
}

// The callback holds a pointer to this dictionary, which must outlive it; entries added later are
// found too. The version is ignored, and an unknown ID leaves Rec untouched.
TGetMvMessPtr TMviTestDict::Callback()
{
    return [this](void*, uint32_t ID, TVirtuVer, TMessRec& Rec) {
        auto it = Recs.find(ID);
        if (it == Recs.end()) return false;
        Rec = it->second;
        return true;
    };
}

// The hook captures this object, so the owner must stay in place for as long as the TMviVal may
// report records. Empty SQL is logged too but not executed.
TMviTestOwner::TMviTestOwner(TMviVal& R, TMviDeviceClass& Dev) : FR(R), FDev(Dev)
{
    FR.OnMviOneRecord = [this](TMviVal* r) {
        const std::string sql = r->SQLInsTbl();
        Statements.push_back(sql);
        if (Exec && !sql.empty()) Exec(sql);
    };
}

// Ends early with false when AnalyseConfig returns false, before the map is asked for, and when
// the map, the symbols or the table fail. The logs then show how far it came.
bool TMviTestOwner::Configure(bool Curr)
{
    Commands.push_back(FR.ConfStr());
    const bool newHdl = FR.AnalyseConfig(FDev.ConfAnswer(), Curr);
    States.push_back(FR.NxtAction());
    if (!newHdl) return false;
    Commands.push_back(FR.MapStr());
    if (!FR.AnalyseChMap(FDev.MapAnswer()) || !FR.AllocSymByID()) return false;
    if (!FR.SQLTblExist()) {
        const std::string create = FR.SQLCreateTable();
        if (create.empty()) return false;
        // Logged before it runs, so a statement that fails is still in the list. Without Exec the
        // statements are only collected.
        Statements.push_back(create);
        if (Exec && !Exec(create)) return false;
        Statements.push_back(FR.SQLCreateTblIdx());
        if (Exec && !Exec(Statements.back())) return false;
    }
    const std::string q = FR.SQLMinMaxTime();
    // Without a MinMax function the TMviVal gets an empty text as the answer to its query.
    FR.SQLMinMaxVals(MinMax ? MinMax(q) : std::string());
    States.push_back(FR.NxtAction());
    return true;
}

// One read, from command to answer. The insert statements are logged by the hook set in the
// constructor, not here.
int32_t TMviTestOwner::Step()
{
    const std::string cmd = FR.ReadStr();
    Commands.push_back(cmd);
    const int32_t n = FR.AnalyseValues(FDev.ReadAnswer(cmd));
    States.push_back(FR.NxtAction());
    return n;
}

} // namespace mv::test
