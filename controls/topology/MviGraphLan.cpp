// Stations, their text lines and files, the demonstration topology and the tree walk of the bus
// topology view.
#include "MviGraphLan.h"

#include "MvCodec.h"
#include "MvDisplayText.h"
#include "MvEnumWords.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "UnitLog.h"

#include <QImage>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace mv {

namespace mv_graphlan_detail {

// Indexed by TKringBus, so the order must match the enum: LanDirection turns the index into the
// enum value and LineFromFields goes the other way.
constexpr std::array<std::string_view, 6> CLanDirNames = {"Dum", "*", "L+", "L", "R+", "R"};

// An unknown word gives busDum, the same value as an empty route entry, so ParseLanLine can drop
// both with one test.
TKringBus LanDirection(std::string_view dir)
{
    for (size_t i = 0; i < CLanDirNames.size(); ++i)
        if (SameTextAZ(dir, CLanDirNames[i])) return static_cast<TKringBus>(i);
    return busDum;
}

// A station code without the ": " that NrToKenn appends ("A", "X1").
std::string LanCode(TStatKenn nr) { return NrToKennEmpty(nr, '\0'); }

// The file's lines as UTF-8: a byte-order mark names the encoding, else Windows-1252.
std::vector<std::string> LanFileLines(const std::string& bytes)
{
    std::string text;
    if (bytes.starts_with("\xEF\xBB\xBF")) text = ToValidUtf8(std::string_view(bytes).substr(3));
    else if (bytes.starts_with("\xFF\xFE")) text = Utf16LEToUtf8(bytes);
    else if (bytes.starts_with("\xFE\xFF")) {
        std::string le = bytes.substr(2);
        // Swapping each byte pair turns big-endian text into the little-endian form the decoder
        // takes; the bound leaves an odd last byte alone.
        for (size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
        text = Utf16LEToUtf8(le);
    } else text = AnsiToUtf8(bytes);
    return TextLines(text);
}

} // namespace mv_graphlan_detail

using namespace mv_graphlan_detail;

// --- stations ---

std::string TLANRec::InfoStr() const
{
    return MyFormat("%s[%s] %s:%s %s:%s", NrToKenn(StKen), StNam, "Links", LanL, "Rechts", LanR);
}

// Builds name|code;type;version|left port|right port|routes, for example
// "UW1|A;MviK;1.50|2W+/62K5|2W+/62K5|B:L+;F:R+". ParseLanLine takes the fields off in this order,
// so the two must change together.
std::string TLANRec::LineFromFields() const
{
    std::string s = StNam + "|" + LanCode(StKen) + ";" + DevTyp + ";" + VeNum + "|" + LanL + "|" + LanR + "|";
    bool first = true;
    for (int j = 1; j < 256; ++j) {
        const TKringBus b = Kenn[static_cast<size_t>(j)];
        // The station's own entry ("*") would restate its code; an empty one is not written.
        if (b == busDum || b == busRS232) continue;
        if (!first) s += ";";
        s += LanCode(static_cast<TStatKenn>(j)) + ":" + std::string(CLanDirNames[b]);
        first = false;
    }
    return s;
}

T2or4Wire LanWireKind(std::string_view port)
{
    if (port.starts_with('2')) return wi2Wire;
    if (port.starts_with('4')) return wi4Wire;
    return wiNoth;
}

// A plus sign anywhere in the port text counts: "2W+/62K5" is terminated, "4W-/62K5" is not.
bool LanTerminated(std::string_view port) { return port.find('+') != std::string_view::npos; }

// Takes field after field off the front of the line. Routes are only added to LR.Kenn, never
// cleared, so callers pass a fresh record for each line.
bool ParseLanLine(std::string_view line, TLANRec& LR)
{
    std::string rest = Trim(line);
    if (rest.empty()) return false;
    LR.Origi = rest;
    LR.StNam = ExtractToChar(rest, '|');
    std::string group = ExtractToChar(rest, '|');
    LR.StKen = KennToNr(ExtractToChar(group, ';'));
    LR.DevTyp = ExtractToChar(group, ';');
    LR.VeNum = group;
    LR.LanL = ExtractToChar(rest, '|');
    LR.LanR = ExtractToChar(rest, '|');
    // Bounded by the line: every pass takes at least its separator off.
    while (!rest.empty()) {
        std::string entry = ExtractToChar(rest, ';');
        const std::string code = Trim(ExtractToChar(entry, ':'));
        const TKringBus dir = LanDirection(Trim(entry));
        const TStatKenn nr = KennToNr(code);
        // An entry with an unknown direction or station is left out and the rest of the line still
        // counts.
        if (dir == busDum || nr == 0) continue;
        // The "*" entry names the station itself: it replaces the number read from the second
        // field and is not stored as a route.
        if (dir == busRS232) LR.StKen = nr;
        else LR.Kenn[nr] = dir;
    }
    return true;
}

// Stores a copy owned by the list and returns a pointer to it. Wire kinds and terminations are
// worked out from the port texts, so whatever LR holds in those fields is ignored, and the grid
// position starts at 0,0.
TLANRec* TLanList::ADDItem(const TLANRec& LR)
{
    auto r = std::make_unique<TLANRec>();
    r->Origi = LR.Origi;
    r->StKen = LR.StKen;
    r->StNam = LR.StNam;
    r->VeNum = LR.VeNum;
    r->LanL = LR.LanL;
    r->LanR = LR.LanR;
    r->DevTyp = LR.DevTyp;
    r->Kenn = LR.Kenn;
    r->Netz = LR.Netz;
    r->LftCon = LanWireKind(LR.LanL);
    r->RigCon = LanWireKind(LR.LanR);
    r->LftTrm = LanTerminated(LR.LanL);
    r->RigTrm = LanTerminated(LR.LanR);
    return Add(std::move(r));
}

void TLanList::SortByStat()
{
    // Stations with equal numbers keep their order of arrival. Only the owning pointers move, so
    // TLANRec addresses held elsewhere stay valid.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const std::unique_ptr<TLANRec>& a, const std::unique_ptr<TLANRec>& b) { return a->StKen < b->StKen; });
}

// Binary search, so SortByStat must have run since the last addition. On a miss Ind is the place
// to insert: in 1, 3, 5 a search for 4 moves lo to 2, then hi to 1, and gives Ind 2. Among equal
// numbers it may hit any of them.
bool TLanList::FindByStat(TStatKenn Stat, int& Ind) const
{
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const TStatKenn k = FItems[static_cast<size_t>(mid)]->StKen;
        if (k == Stat) {
            Ind = mid;
            return true;
        }
        if (k < Stat) lo = mid + 1;
        else hi = mid - 1;
    }
    Ind = lo;
    return false;
}

// Also needs the sorted list, but steps from the front and so finds the first of equal numbers.
// The result tells whether the number is present; Ind is set either way and equals Count() when
// all are smaller.
bool TLanList::InsertPos(TStatKenn Stat, int& Ind) const
{
    Ind = 0;
    while (Ind < Count() && FItems[static_cast<size_t>(Ind)]->StKen < Stat) ++Ind;
    return Ind < Count() && FItems[static_cast<size_t>(Ind)]->StKen == Stat;
}

// Gives the line as it was read; demonstration stations have none and yield empty text.
std::string TLanList::GetString(int Ind) const
{
    const TLANRec* r = Items(Ind);
    return r ? r->Origi : std::string();
}

// --- the view: text and files ---

TMviGraphLan::TMviGraphLan(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    setCursor(Qt::PointingHandCursor);
    OnMouseUpPnt = [this](TSender Sender, const TPoint& Pnt) { MouseUpPoint(Sender, Pnt); };
    FText = QStringLiteral("DEMO");
    resize(250, 200);
}

TMviGraphLan::~TMviGraphLan()
{
    FRS232 = nullptr;
}

void TMviGraphLan::LoadFromFile(const std::string& FN)
{
    // FRS232 points into the list, so it is cleared before the stations are freed. Both happen
    // before the file is opened: after a failed read the view has no stations.
    FRS232 = nullptr;
    FLanLst.FreeItems();
    // Binary mode keeps the bytes unchanged, which the byte-order mark test and UTF-16 text need.
    std::ifstream in(FN, std::ios::binary);
    if (!in) throw std::runtime_error("Die Datei " + FN + " kann nicht gelesen werden.");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("Die Datei " + FN + " kann nicht gelesen werden.");
    const std::vector<std::string> lines = LanFileLines(bytes);
    // The first line names the local station and each later one describes a station. With fewer
    // than two lines FStatKenn keeps its old value and the list stays empty.
    if (lines.size() > 1) {
        for (size_t i = 1; i < lines.size(); ++i) {
            TLANRec LR;
            if (ParseLanLine(lines[i], LR)) FLanLst.ADDItem(LR);
        }
        FLanLst.SortByStat();
        FStatKenn = KennToNr(lines[0]);
    }
    RechneExtention();
}

void TMviGraphLan::SaveToFile(const std::string& FN)
{
    // Every station from its fields: a station made in code (the demonstration) has no line text.
    std::string out = Utf8ToAnsi(NrToKenn(FStatKenn)) + "\r\n";
    for (int i = 0; i < FLanLst.Count(); ++i) out += Utf8ToAnsi(FLanLst[i]->LineFromFields()) + "\r\n";
    if (int err = 0; !ReplaceFileBytes(FN, out, 0666, nullptr, &err)) throw std::runtime_error(WriteFailureText(FN, err));
}

// Takes one station line per call, with Num counting from 0 to Cnt - 1: for Cnt 3 the calls carry
// 0, 1 and 2. The first empties the list, and only the last sorts, lays out and repaints. An empty
// line adds no station but still counts. The local station number is not touched here.
void TMviGraphLan::AddLanItms(const std::string& Itm, int32_t Num, int32_t Cnt)
{
    if (Num == 0) {
        FRS232 = nullptr;
        FLanLst.FreeItems();
    }
    TLANRec LR;
    if (ParseLanLine(CopyToCrLf(Itm), LR)) FLanLst.ADDItem(LR);
    if (Cnt == Num + 1) {
        FLanLst.SortByStat();
        FText = QStringLiteral("K-RING");
        RechneExtention();
        BildToMonitor();
    }
}

void TMviGraphLan::SpecialDemoList()
{
    struct TDemoStat {
        const char* Code;
        const char* Nam;
        const char* Typ;
        const char* Ver;
        const char* Left;
        const char* Right;
        std::vector<std::pair<const char*, TKringBus>> Routes;
    };
    const TKringBus L = busDirLeft, R = busDirRight;
    const std::vector<TDemoStat> demo = {
        {"A", "UW1", "MviK", "1.50", "2W+/62K5", "2W+/62K5", {{"B", L}, {"C", L}, {"D", L}, {"F", R}}},
        {"B", "UW2", "Solm", "1.50", "2W-/62K5", "2W+/62K5", {{"A", L}, {"C", L}, {"D", L}}},
        {"C", "UW3", "Vitk", "1.50", "2W-/62K5", "2W+/62K5", {{"A", L}, {"B", L}, {"D", L}, {"E", R}, {"H", R}, {"I", R}}},
        {"D", "UW4", "MviK", "1.50", "2W+/62K5", "4W-/62K5", {{"A", L}, {"B", L}, {"C", L}, {"K", R}}},
        {"K", "UW5", "MviK", "1.50", "4W-/62K5", "4W-/62K5", {{"D", R}, {"X1", L}}},
        {"X1", "UW6", "MviK", "1.65", "4W-/62K5", "4W-/62K5", {{"K", R}}},
        {"E", "UW7", "MviK", "1.50", "2W+/62K5", "2W-/62K5", {{"C", R}, {"H", R}, {"I", R}}},
        {"F", "UW8", "MviK", "1.50", "2W+/62K5", "2W-/62K5", {{"A", R}, {"G", L}}},
        {"G", "UW9", "MviK", "1.50", "2W+/62K5", "2W-/62K5", {{"F", L}, {"J", R}}},
        {"H", "UW0", "MviK", "1.50", "2W+/62K5", "2W-/62K5", {{"C", R}, {"E", R}, {"I", R}}},
        {"I", "UW1", "MviK", "1.50", "2W+/62K5", "2W+/62K5", {{"C", R}, {"E", R}, {"H", R}}},
        {"J", "UW2", "MviK", "1.50", "2W+/62K5", "2W+/62K5", {{"G", R}}},
    };
    FRS232 = nullptr;
    FLanLst.FreeItems();
    std::mt19937 rnd(std::random_device{}());
    TLANRec LR;
    for (const TDemoStat& d : demo) {
        // LR is reused for all stations; without this the routes of the previous one would carry
        // over.
        LR.Kenn.fill(busDum);
        LR.StKen = KennToNr(d.Code);
        LR.StNam = d.Nam;
        LR.DevTyp = d.Typ;
        LR.VeNum = d.Ver;
        LR.LanL = d.Left;
        LR.LanR = d.Right;
        for (const auto& [code, dir] : d.Routes) LR.Kenn[KennToNr(code)] = dir;
        FLanLst.ADDItem(LR);
    }
    FLanLst.SortByStat();
    std::uniform_int_distribution<int> pick(0, FLanLst.Count() - 2);
    // The local station is the root of the walk, so the demonstration can show a different tree on
    // each call.
    FStatKenn = FLanLst[pick(rnd)]->StKen;
    RechneExtention();
}

// --- the tree walk ---

TLANRec* TMviGraphLan::StationByNr(TStatKenn Nr) const
{
    // A plain scan that works in any list order and returns the first match.
    for (int i = 0; i < FLanLst.Count(); ++i)
        if (FLanLst[i]->StKen == Nr) return FLanLst[i];
    return nullptr;
}

// Picks the lowest-numbered station that Cur lists directly on this port and that is not yet used
// there. A port that already has a successor yields nullptr, which lets the walk come back to a
// station without descending twice.
TLANRec* TMviGraphLan::NextStation(TLANRec* Cur, TConnect Port, const std::array<std::array<bool, 256>, 2>& Used) const
{
    if (Cur->Netz[riNext][Port]) return nullptr;
    const TKringBus want = Port == BusL ? busDirLeft : busDirRight;
    for (int j = 1; j < 256; ++j) {
        if (Cur->Kenn[static_cast<size_t>(j)] != want || Used[Port][static_cast<size_t>(j)]) continue;
        TLANRec* S = StationByNr(static_cast<TStatKenn>(j));
        if (!S) return nullptr;
        // The port of S that looks back at Cur. Anything but a direct left route counts as right,
        // also when S has no route to Cur at all.
        const TConnect facing = S->Kenn[Cur->StKen] == busDirLeft ? BusL : BusR;
        if (S->Netz[riNext][facing]) continue;
        return S;
    }
    return nullptr;
}

void TMviGraphLan::NoteLimit(const char* What)
{
    // The stored message is also a flag: RechneExtention keeps the widget size while it is set.
    FLimitMsg = MyFormat("%s: nach %d Schritten abgebrochen, Routen widersprüchlich", What, CMaxSteps);
    WriteLogFile(FLimitMsg);
}

// Depth-first walk that links the stations through Netz: left port first, then right, then back to
// the predecessor. Stations listed on one port become a chain, not a star: A lists B, C and D to
// the left, so with rising numbers A leads to B, B to C and C to D. It ends when the root has no
// predecessor left to return to.
bool TMviGraphLan::ErstelleTopologieList()
{
    std::array<std::array<bool, 256>, 2> used{};
    FRS232 = StationByNr(FStatKenn);
    // Without a known local station there is nothing to walk; that counts as success, since false
    // is kept for the step limit.
    if (!FRS232 || FStatKenn == 0) {
        FRS232 = nullptr;
        return true;
    }
    TLANRec* Cur = FRS232;
    TConnect port = BusL;
    // Marked on both ports, so the root can never be picked as a successor.
    used[BusL][FRS232->StKen] = used[BusR][FRS232->StKen] = true;
    int32_t steps = 0;
    while (steps < CMaxSteps && Cur) {
        ++steps;
        TLANRec* Next = NextStation(Cur, port, used);
        if (Next) {
            Cur->Netz[riNext][port] = Next;
            const TConnect back = Next->Kenn[Cur->StKen] == busDirLeft ? BusL : BusR;
            Next->Netz[riPrev][back] = Cur;
            // Both ends are marked, each on the port that carries the connection, so neither is
            // chosen again on that side.
            used[port][Next->StKen] = true;
            used[back][Cur->StKen] = true;
            Cur = Next;
            port = BusL;
        } else if (port == BusL) port = BusR;
        else Cur = Cur->Netz[riPrev][BusL] ? Cur->Netz[riPrev][BusL] : Cur->Netz[riPrev][BusR];
    }
    if (steps < CMaxSteps) return true;
    NoteLimit("Topologie");
    return false;
}

// Uses up the positions of the measuring pass: each is set back to 0 after reading, so a second
// call without a new pass gives only the minimum extents 1, 2 and -2.
void TMviGraphLan::SucheMaxWerte()
{
    FMaxX = 1;
    FPosY = 0;
    FNegY = 0;
    for (int i = 0; i < FLanLst.Count(); ++i) {
        TLANRec* r = FLanLst[i];
        FMaxX = std::max(FMaxX, r->xa);
        FPosY = std::max(FPosY, r->ya);
        FNegY = std::min(FNegY, r->ya);
        r->xa = r->ya = 0;
    }
    // At least two rows are kept on either side of the middle: rows from -1 to 4 give FPosY 4 and
    // FNegY -2.
    FPosY = std::clamp(FPosY, 2, 255);
    FNegY = std::clamp(FNegY, -255, -2);
}

// The order matters: the walk sets the links, the measuring pass places the stations by them,
// SucheMaxWerte reads the extents and only then is the size known.
void TMviGraphLan::RechneExtention()
{
    FLimitMsg.clear();
    ErstelleTopologieList();
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    QImage scratch(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    {
        TMvCanvas can(&scratch);
        PrepareCanvas(can);
        GraphBasics(can, false);
        TZeichneEnd end{FInZeichnen};
        // Provisional values for the measuring pass; SucheMaxWerte replaces them with the real
        // extents.
        FPosY = scratch.height() / 2;
        FNegY = scratch.height() / 4;
        StationenZeichnen(can, false, 2, scratch.height(), scratch.width(), 0);
    }
    SucheMaxWerte();
    // Rows pushed apart by a cycle would ask for a picture of thousands of pixels; the view keeps
    // its size and shows the message.
    if (!FLimitMsg.empty()) return;
    // Each column takes two box widths plus 30 percent and each row two box heights plus 10
    // percent, with two spare columns and rows. For FBoxWid 20 and FMaxX 5 that is 2 * 20 * 7 *
    // 1.3, about 364 pixels.
    resize(static_cast<int>(2.0 * FBoxWid * (FMaxX + 2) * 1.3), static_cast<int>(2.0 * FBoxHei * (FPosY - FNegY + 2) * 1.1));
}

} // namespace mv

#include "moc_MviGraphLan.cpp"
