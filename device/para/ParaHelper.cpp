#include "ParaHelper.h"

#include "MvColorsFonts.h"
#include "MvMessClass.h"
#include "MvNewFile.h"
#include "MvValueFormat.h"
#include "MvXmlDepth.h"
#include "NovaComTypes.h"

#include <fmt/compile.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

namespace mv {

namespace mv_parahelper_detail {

constexpr std::array<std::string_view, 10> CRowTypNames = {"grtText",     "grtFloat",    "grtInteger", "grtBoolean",
                                                           "grtProperty", "grtDatapoint", "grtUint32", "grtsecret",
                                                           "grtmeasId",   "grtipaddress"};

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

int32_t IntOrZero(std::string_view s)
{
    int32_t v = 0;
    return ParseInt32Text(s, v) ? v : 0;
}

// The text of a leaf as it stands in the document (valid while the document is).
std::string_view LeafText(const pugi::xml_node& n)
{
    // an empty node's child is empty and its value "": two library calls, not four
    return n.first_child().value();
}

std::string ChildText(const pugi::xml_node& n)
{
    const pugi::xml_node c = n.first_child();
    return c ? std::string(c.value()) : std::string();
}

// A truth text of `rec`: a number (non-zero is true) or true/false in any case.
bool RecTruth(const std::string& text)
{
    const std::string_view t = TrimBlanks(text);
    if (SameNoCase(t, "true")) return true;
    if (SameNoCase(t, "false")) return false;
    double d = 0;
    if (ParseFloatText(t, '.', d)) return d != 0;
    throw EParaConvertError(fmt::format("'{}' is not a valid boolean value", text));
}

// The walks below go without recursion: the depth of a set is not ours to choose.

// The leaves a grid row reads, by their place in the answer of ParaLeaves.
enum TParaLeaf { ndVisibility, ndEditability, ndType, ndValue, ndDefault, ndLow, ndHigh, ndRec, ndLeafCount };
static_assert(std::tuple_size_v<decltype(TParaRowLeaves::First)> == ndLeafCount);

// Inline, unlike the library's strcmp: the call alone cost more than the few letters compared.
// The literal's length is known, so the compare is unrolled; it reads no further into `name`
// than its first letter that differs (its end included).
template <size_t N>
[[gnu::always_inline]] inline bool ParaNameIs(const char* name, const char (&lit)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (name[i] != lit[i]) return false;
    return true;
}

[[gnu::always_inline]] inline int ParaLeafOf(const char* name)
{
    // one look at the first letter instead of a compare with every name
    switch (name[0]) {
    case 'v':
        return ParaNameIs(name, "visibility") ? ndVisibility : ParaNameIs(name, "value") ? ndValue : -1;
    case 'e': return ParaNameIs(name, "editability") ? ndEditability : -1;
    case 't': return ParaNameIs(name, "type") ? ndType : -1;
    case 'd': return ParaNameIs(name, "default") ? ndDefault : -1;
    case 'l': return ParaNameIs(name, "low") ? ndLow : -1;
    case 'h': return ParaNameIs(name, "high") ? ndHigh : -1;
    case 'r': return ParaNameIs(name, "rec") ? ndRec : -1;
    default: return -1;
    }
}

// The first descendant element of each wanted leaf name in document order, as FirstDescendant
// finds it, in one walk of the element's subtree (pugixml's own loop) that ends once all wanted
// ones are found.
class TParaLeafWalker : public pugi::xml_tree_walker {
public:
    explicit TParaLeafWalker(unsigned wanted) : FWanted(wanted) {}
    bool for_each(pugi::xml_node& n) override
    {
        const pugi::xml_node_type t = n.type();
        if (t != pugi::node_element) {
            if (t == pugi::node_pi) NoteRange(n, n.name());
            return true;
        }
        const char* const name = n.name();
        NoteRange(n, name);
        const int k = ParaLeafOf(name);
        if (k < 0 || !(FWanted & (1u << k))) return true;
        Found[static_cast<size_t>(k)] = n;
        FWanted &= ~(1u << k);
        return FWanted != 0;
    }
    std::array<pugi::xml_node, ndLeafCount> Found{};
    pugi::xml_node Range;

private:
    // the first child named "range", as xml_node::child finds it, on the way
    void NoteRange(const pugi::xml_node& n, const char* name)
    {
        if (name[0] == 'r' && !Range && ParaNameIs(name, "range") && depth() == 0) Range = n;
    }
    unsigned FWanted;
};

std::array<pugi::xml_node, ndLeafCount> ParaLeaves(pugi::xml_node node, unsigned wanted, pugi::xml_node* range = nullptr)
{
    TParaLeafWalker w(wanted);
    const bool whole = node.traverse(w);
    // a walk that ended at its last leaf may not have come to the range
    if (range) *range = w.Range || whole ? w.Range : node.child("range");
    return w.Found;
}

bool ParaRowKind(const char* name)
{
    return ParaNameIs(name, "parameter") || ParaNameIs(name, "property") || ParaNameIs(name, "datapoint");
}

// What an element's name is to the ID walk: one of the leaves a row reads (by TParaLeaf), a row
// element's range, a row element itself, or nothing of that; one look at the first letter first.
constexpr int ndRange = ndLeafCount, ndRowKind = ndLeafCount + 1, ndOther = ndLeafCount + 2;
[[gnu::always_inline]] inline int ParaNameKind(const char* name)
{
    switch (name[0]) {
    case 'v':
        return ParaNameIs(name, "visibility") ? ndVisibility : ParaNameIs(name, "value") ? ndValue : ndOther;
    case 'e': return ParaNameIs(name, "editability") ? ndEditability : ndOther;
    case 't': return ParaNameIs(name, "type") ? ndType : ndOther;
    case 'd': return ParaNameIs(name, "default") ? ndDefault : ParaNameIs(name, "datapoint") ? ndRowKind : ndOther;
    case 'l': return ParaNameIs(name, "low") ? ndLow : ndOther;
    case 'h': return ParaNameIs(name, "high") ? ndHigh : ndOther;
    case 'r': return ParaNameIs(name, "rec") ? ndRec : ParaNameIs(name, "range") ? ndRange : ndOther;
    case 'p': return ParaNameIs(name, "parameter") || ParaNameIs(name, "property") ? ndRowKind : ndOther;
    default: return ndOther;
    }
}

// The ID index and, in the same walk, the nesting check: false, and the index incomplete, where
// an element is nested deeper than `maxDepth` (counted as XmlElementDepth counts it). On the way it
// keeps what a row reads of each numbered row element: the first child of its first leaf of each
// name as ParaLeaves finds it, its first child named "range". A row that walked its element again
// touched each of its nodes a second time, long after this walk.
//
// Every node interface call is a call into the library, and a set of 20,000 parameters has some
// 340,000 nodes: the walk makes as few as it can. A node without a name (text, comment) has no
// children and no attributes and costs its name and its next sibling; an element's attributes are
// looked through once for "id", not searched by name; handles are tested and kept as the pointers
// they are; the ancestors are kept here rather than asked for.
class TParaIdWalker {
public:
    TParaIdWalker(TParaIdIndex& index, size_t maxDepth) : FIndex(index), FMaxDepth(maxDepth) { FPath.reserve(32); }
    // `top`, at depth `topDepth`, and every node below it in document order.
    bool Walk(const pugi::xml_node& top, const int topDepth)
    {
        pugi::xml_node n = top;
        int d = topDepth;
        FPath.clear();
        for (;;) {
            if (const char* const name = n.name(); name[0]) {
                const pugi::xml_node_type t = n.type();
                if (t == pugi::node_element) {
                    if (static_cast<size_t>(d) >= FMaxDepth) return false;
                    const pugi::xml_node kid = n.first_child();
                    Element(n, name, d, kid);
                    if (RawNode(kid)) {
                        FPath.push_back(n);
                        n = kid;
                        ++d;
                        continue;
                    }
                } else if (t == pugi::node_pi && !FOpen.empty()) {
                    // (a processing instruction's name counts for the range as xml_node::child finds it)
                    NoteRange(n, ParaNameKind(name), d);
                }
            }
            // the next node in document order below `top`: the next sibling of this node or of
            // its nearest ancestor that has one
            for (;;) {
                if (d == topDepth) return true;
                if (const pugi::xml_node s = n.next_sibling(); RawNode(s)) {
                    n = s;
                    break;
                }
                n = FPath.back();
                FPath.pop_back();
                --d;
            }
        }
    }
    // The node `n` alone, at depth `d`.
    bool VisitOne(const pugi::xml_node& n, int d)
    {
        const char* const name = n.name();
        if (!name[0]) return true;
        const pugi::xml_node_type t = n.type();
        if (t == pugi::node_element) {
            if (static_cast<size_t>(d) >= FMaxDepth) return false;
            Element(n, name, d, n.first_child());
        } else if (t == pugi::node_pi && !FOpen.empty()) {
            NoteRange(n, ParaNameKind(name), d);
        }
        return true;
    }

private:
    // An element at depth `d` within the limit, with its first child `kid`.
    [[gnu::always_inline]] void Element(const pugi::xml_node& n, const char* name, int d, const pugi::xml_node& kid)
    {
        const int kind = ParaNameKind(name);
        if (!FOpen.empty()) {
            NoteRange(n, kind, d);
            if (kind < ndLeafCount)
                for (TOpen& o : FOpen)
                    if (!(o.Found & (1u << kind))) {
                        o.Found |= 1u << kind;
                        FIndex.FLeaves[o.Leaves].First[static_cast<size_t>(kind)] = RawNode(kid);
                    }
        }
        // the first attribute named "id", as xml_node::attribute finds it
        for (pugi::xml_attribute a = n.first_attribute(); RawAttribute(a); a = a.next_attribute())
            if (ParaNameIs(a.name(), "id")) {
                const uint32_t leaves = FIndex.AddWithLeaves(a.value(), n, kind == ndRowKind);
                if (leaves != TParaIdIndex::CNoLeaves) FOpen.push_back({d, leaves, 0});
                break;
            }
    }
    static constexpr unsigned CRangeFound = 1u << ndLeafCount;
    struct TOpen {
        int Depth;
        uint32_t Leaves;
        unsigned Found;  // a bit for each leaf name kept, and CRangeFound
    };
    // The row elements above a node at depth `d` stay open, the others are done; a child named
    // "range" (`kind` ndRange) of the innermost is its range unless one came before.
    void NoteRange(const pugi::xml_node& n, int kind, int d)
    {
        while (!FOpen.empty() && FOpen.back().Depth >= d) FOpen.pop_back();
        if (kind != ndRange || FOpen.empty() || FOpen.back().Depth != d - 1 || (FOpen.back().Found & CRangeFound))
            return;
        FOpen.back().Found |= CRangeFound;
        FIndex.FLeaves[FOpen.back().Leaves].Range = RawNode(n);
    }
    TParaIdIndex& FIndex;
    size_t FMaxDepth;
    std::vector<TOpen> FOpen;           // the numbered row elements above the node, outermost first
    std::vector<pugi::xml_node> FPath;  // the ancestors of the node below the walk's top
};

// The children of the node at `kidDepth` from `from` to `to`, each with its subtree.
bool WalkKids(TParaIdWalker& w, const pugi::xml_node* from, const pugi::xml_node* to, int kidDepth)
{
    for (const pugi::xml_node* k = from; k != to; ++k)
        if (!w.Walk(*k, kidDepth)) return false;
    return true;
}

bool CollectById(const pugi::xml_node& root, TParaIdIndex& index, size_t maxDepth = SIZE_MAX)
{
    TParaIdWalker w(index, maxDepth);
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (!w.Walk(c, 0)) return false;
    return true;
}

// The later half of a document's walk, offered to a pooled thread; whichever thread takes it
// first walks it. Held by both, so a pooled thread that comes late finds it taken and leaves.
struct TParaLaterHalf {
    std::atomic<bool> Taken{false};
    std::vector<pugi::xml_node> Kids;
    TParaIdIndex Index;
    std::promise<bool> Walked;  // set by the pooled thread once it has walked the half
};

// The same walk of a whole document on two threads, when its text is large: the document's
// element path down to the first node with several children is walked here, and those children
// in two halves, the second half offered to a pooled thread; the halves' IDs and leaves are joined
// in document order. A node on that path that is a row element itself keeps the walk on one
// thread (its leaves may lie in both halves). A pooled thread that has not begun the second half
// by the time this one is through the first leaves it to this one: a busy machine gives a thread
// its processor late, and the load would wait for it with nothing left to do.
bool CollectByIdSplit(const pugi::xml_document& d, TParaIdIndex& index, size_t maxDepth, size_t textBytes)
{
    constexpr size_t CSplitBytes = 1u << 20;
    std::vector<pugi::xml_node> path;
    pugi::xml_node top = d;
    for (pugi::xml_node c = top.first_child(); c && !c.next_sibling(); c = c.first_child()) {
        if (c.type() == pugi::node_element && ParaRowKind(c.name())) return CollectById(d, index, maxDepth);
        path.push_back(c);
        top = c;
    }
    std::vector<pugi::xml_node> kids;
    for (pugi::xml_node c = top.first_child(); c; c = c.next_sibling()) kids.push_back(c);
    // room for the IDs a text of that size holds at most as a set writes them (a row with its
    // leaves takes some 128 bytes and more), so that the index is not moved while it grows
    constexpr size_t CRowBytes = 128;
    if (textBytes < CSplitBytes || kids.size() < 2) {
        index.Reserve(textBytes / CRowBytes);
        return CollectById(d, index, maxDepth);
    }
    const int kidDepth = static_cast<int>(path.size());
    const size_t half = kids.size() / 2;
    auto later = std::make_shared<TParaLaterHalf>();
    later->Kids.assign(kids.begin() + std::ptrdiff_t(half), kids.end());
    later->Index.Reserve(textBytes / CRowBytes / 2);
    // (the whole, so that the later half joins it without a move)
    index.Reserve(textBytes / CRowBytes);
    std::future<bool> walked = later->Walked.get_future();
    QThreadPool::globalInstance()->start([later, maxDepth, kidDepth] {
        if (later->Taken.exchange(true)) return;
        try {
            TParaIdWalker w(later->Index, maxDepth);
            later->Walked.set_value(WalkKids(w, later->Kids.data(), later->Kids.data() + later->Kids.size(), kidDepth));
        } catch (...) {
            later->Walked.set_exception(std::current_exception());
        }
    });
    TParaIdWalker w(index, maxDepth);
    bool ok = true;
    for (size_t i = 0; i < path.size() && ok; ++i) ok = w.VisitOne(path[i], static_cast<int>(i));
    ok = WalkKids(w, kids.data(), kids.data() + half, kidDepth) && ok;
    bool laterOk;
    if (!later->Taken.exchange(true)) {
        TParaIdWalker w2(later->Index, maxDepth);
        laterOk = WalkKids(w2, later->Kids.data(), later->Kids.data() + later->Kids.size(), kidDepth);
    } else {
        laterOk = walked.get();
    }
    if (!laterOk || !ok) return false;
    index.Join(std::move(later->Index));
    return true;
}

// A parsed set nested deeper than the walkers accept is refused with a text that says so;
// another is indexed.
bool ParaIndexAccepted(const pugi::xml_document& d, TParaIdIndex& index, std::string& error, size_t textBytes)
{
    if (CollectByIdSplit(d, index, CXmlMaxDepth, textBytes)) {
        index.Seal();
        return true;
    }
    error = fmt::format("Parameter set nested deeper than {} levels", CXmlMaxDepth);
    return false;
}

} // namespace mv_parahelper_detail

using namespace mv_parahelper_detail;

bool RecTruthText(const std::string& text) { return RecTruth(text); }

std::string_view GetGridRowTypNam(TGridRowTyp t)
{
    return t < CRowTypNames.size() ? CRowTypNames[t] : std::string_view("grtText");
}

// ---------------------------------------------------------------------------------------------
// Tagged values

std::string TagText(const TTagVal& v)
{
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    if (const auto* u = std::get_if<uint32_t>(&v)) return std::to_string(*u);
    if (const auto* d = std::get_if<double>(&v)) return FormatFloat5(*d);
    return {};
}

double TagFloat(const TTagVal& v)
{
    if (const auto* s = std::get_if<std::string>(&v)) return MyStrToFloatDef(*s, 0);
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* u = std::get_if<uint32_t>(&v)) return *u;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return 0;
}

int64_t TagInt(const TTagVal& v)
{
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* u = std::get_if<uint32_t>(&v)) return *u;
    const double d = TagFloat(v);
    if (!std::isfinite(d)) return 0;
    return RoundEven(std::clamp(d, -9.2e18, 9.2e18));
}

TChangeListRec ChangeListRec(const std::string& ID, const std::string& ParentID, const std::string& OriVal)
{
    return TChangeListRec{ID, ParentID, OriVal};
}

bool CheckChangeList(const TChangeList& list, const std::string& ID, const std::string& ParentID)
{
    return list.count(ID + ParentID) != 0;
}

// ---------------------------------------------------------------------------------------------
// Text and number helpers

// A text of nine digits at most, nothing else, is its number in any of the whole-number kinds;
// the levels, flags and small values of a set are such texts, 20,000 and more a set.
static bool ParseShortDigits(std::string_view text, uint32_t& out)
{
    if (text.empty() || text.size() > 9) return false;
    uint32_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    out = v;
    return true;
}

TGridRowTyp GetXTRecTyp(std::string_view word)
{
    // A word without dashes, as a set writes them all, compared with the names of its length
    // alone (none but Text has four letters, and what matches no name is Text too).
    const auto is = [word](std::string_view lower) {
        for (size_t i = 0; i < lower.size(); ++i) {
            const char c = word[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
        }
        return true;
    };
    if (std::none_of(word.begin(), word.end(), [](char c) { return c == '-'; })) {
        switch (word.size()) {
        case 5: return is("float") ? grtFloat : grtText;
        case 6: return is("uint32") ? grtUint32 : is("secret") ? grtsecret : is("measid") ? grtmeasId : grtText;
        case 7: return is("integer") ? grtInteger : is("boolean") ? grtBoolean : grtText;
        case 8: return is("property") ? grtProperty : grtText;
        case 9: return is("datapoint") ? grtDatapoint : is("ipaddress") ? grtipaddress : grtText;
        default: return grtText;
        }
    }
    // "grt" and the word without its dashes, compared without case, with no text built
    const auto same = [word](std::string_view name) {
        size_t j = 0;
        for (const char c : word) {
            if (c == '-') continue;
            if (j == name.size()) return false;
            char x = c, y = name[j++];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return j == name.size();
    };
    // a word without dashes matches only a name of its own length: the others are not compared
    const bool dashes = word.find('-') != std::string_view::npos;
    for (size_t i = 0; i < CRowTypNames.size(); ++i)
        if ((dashes || CRowTypNames[i].size() - 3 == word.size()) && same(CRowTypNames[i].substr(3)))
            return static_cast<TGridRowTyp>(i);
    return grtText;
}

std::string CheckAsciiChar(std::string_view text, bool& changed)
{
    std::string out;
    changed = false;
    for (char c : text) {
        const bool ok = c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z');
        if (ok)
            out += c;
        else
            changed = true;
    }
    return out;
}

bool IsDashCodePoint(char32_t c)
{
    return (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xFE63 || c == 0xFF0D;
}

std::string AsciiDashes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // All of these are three bytes long in UTF-8.
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) >= 0xE0 && static_cast<unsigned char>(text[i]) < 0xF0) {
            const char32_t c = (char32_t(static_cast<unsigned char>(text[i]) & 0x0F) << 12) |
                               (char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                               char32_t(static_cast<unsigned char>(text[i + 2]) & 0x3F);
            if ((static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 &&
                (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80 && IsDashCodePoint(c)) {
                out += '-';
                i += 3;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool ParseFloatText(std::string_view text, char sep, double& out)
{
    // digits alone (the limits, levels and most values of a set) are their whole number
    if (uint32_t u = 0; ParseShortDigits(text, u)) {
        out = u;
        return true;
    }
    const std::string_view t = TrimBlanks(text);
    if (t.empty()) return false;
    std::string s(t);
    const char other = sep == '.' ? ',' : '.';
    if (s.find(other) != std::string::npos) return false;
    if (sep != '.') std::replace(s.begin(), s.end(), sep, '.');
    // Only digits, one point, a sign and an exponent: no "inf", "nan" or hexadecimal.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    const char* b = s.data();
    if (*b == '+') ++b;
    // One sign at most: "+-333" is no number, not -333.
    if (b != s.data() && (*b == '-' || *b == '+')) return false;
    double v = 0;
    const auto r = std::from_chars(b, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool BelowDeviceFloat(double v) { return v != 0 && std::fabs(v) < std::numeric_limits<float>::min(); }

TTypedNumberKind TypedKindOf(const TGridRow& row)
{
    return IsWholeNumberRow(row) ? TTypedNumberKind::Whole : TTypedNumberKind::Decimal;
}

bool ReadTypedNumber(std::string_view text, char decimalSep, double& out, TTypedNumberKind kind)
{
    const TTypedNumber r = ReadTypedNumber(text, decimalSep, kind);
    if (!r.IsNumber()) return false;
    out = r.Value;
    return true;
}

std::string TypedNumberText(std::string_view text, char decimalSep, TTypedNumberKind kind)
{
    TTypedNumber r = ReadTypedNumber(text, decimalSep, kind);
    return r.IsNumber() ? std::move(r.Plain) : std::string(text);
}

bool IsWholeNumberRow(const TGridRow& row)
{
    return !row.IsList && (row.RowTyp == grtInteger || row.RowTyp == grtUint32);
}

bool IsNumberRow(const TGridRow& row) { return IsWholeNumberRow(row) || (!row.IsList && row.RowTyp == grtFloat); }

std::string TypedValueText(const TGridRow& row, std::string_view typed, char decimalSep)
{
    if (!IsNumberRow(row)) return std::string(typed);
    TTypedNumber r = ReadTypedNumber(typed, decimalSep, TypedKindOf(row));
    if (!r.IsNumber()) return std::string(typed);
    if (IsWholeNumberRow(row) && r.Value == std::trunc(r.Value))
        return r.Value == 0 ? std::string("0") : fmt::format("{:.0f}", r.Value);
    return std::move(r.Plain);
}

bool SameNumberText(const std::string& a, const std::string& b)
{
    double x = 0, y = 0;
    const bool nx = ParseFloatText(a, ',', x) || ParseFloatText(a, '.', x);
    const bool ny = ParseFloatText(b, ',', y) || ParseFloatText(b, '.', y);
    if (!nx || !ny) return a == b;
    // A number that became 0 is another number, however small it was ("1e-30" kept as "0").
    if ((x == 0) != (y == 0)) return false;
    return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

double MyStrToFloatDef(std::string_view text, double def)
{
    double v = 0;
    if (ParseFloatText(text, ',', v)) return v;
    if (ParseFloatText(text, '.', v)) return v;
    return def;
}

bool ParseInt32Text(std::string_view text, int32_t& out)
{
    if (uint32_t u = 0; ParseShortDigits(text, u)) {
        out = static_cast<int32_t>(u);
        return true;
    }
    std::string_view t = TrimBlanks(text);
    const bool plus = !t.empty() && t.front() == '+';
    if (plus) t.remove_prefix(1);
    // One sign at most: "+-333" is no number, not -333.
    if (t.empty() || t.front() == '+' || (plus && t.front() == '-')) return false;
    int64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ParseUInt32Text(std::string_view text, uint32_t& out)
{
    if (ParseShortDigits(text, out)) return true;
    std::string_view t = TrimBlanks(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '-') return false;
    uint64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

namespace mv_parahelper_detail {

std::string FormatFloatDecimals(double v, int decimals, char sep)
{
    if (!std::isfinite(v)) v = 0;
    std::string s = fmt::format("{:.{}f}", v, decimals);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    if (sep != '.') std::replace(s.begin(), s.end(), '.', sep);
    return s;
}

} // namespace mv_parahelper_detail

std::string FormatFloat5(double v, char decimalSep)
{
    // Values are 32-bit on the device: the float's shortest text avoids showing binary noise
    // (1000.1 as 1000.09998); five decimals stay the most any field shows.
    const float f = static_cast<float>(v);
    // a whole number (the most common value): its digits, as the fixed form below writes them
    if (std::fabs(f) < 1e9f && f == std::trunc(f)) return std::to_string(static_cast<long long>(f));
    // Beyond what a float holds (a limit of 1e308): the general number format's exponent form,
    // not a text of hundreds of digits.
    if (std::isfinite(v) && !std::isfinite(f)) {
        char buf[CFloatCharsMax];
        return std::string(buf, FloatToChars(buf, v, decimalSep));
    }
    if (std::isfinite(v)) {
        std::array<char, 64> buf{};
        const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), f, std::chars_format::fixed);
        if (r.ec == std::errc()) {
            std::string s(buf.data(), r.ptr);
            const size_t dot = s.find('.');
            if (dot == std::string::npos || s.size() - dot - 1 <= 5) {
                if (s == "-0") s = "0";
                if (decimalSep != '.') std::replace(s.begin(), s.end(), '.', decimalSep);
                return s;
            }
        }
    }
    return FormatFloatDecimals(v, 5, decimalSep);
}

double FloatDigitsRound(double v)
{
    if (!std::isfinite(v) || v == 0) return v;
    const std::string s = fmt::format("{:.{}e}", v, std::numeric_limits<float>::digits10 - 1);
    double out = v;
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out;
}
std::string FormatFloat1(double v, char decimalSep) { return FormatFloatDecimals(v, 1, decimalSep); }

std::string ShortFloatText(float v, char decimalSep)
{
    if (!std::isfinite(v)) v = 0;
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    std::string s(buf.data(), r.ptr);
    if (decimalSep != '.') std::replace(s.begin(), s.end(), '.', decimalSep);
    return s;
}

int64_t RoundEven(double v)
{
    if (!std::isfinite(v)) return 0;
    return static_cast<int64_t>(std::nearbyint(std::clamp(v, -9.2e18, 9.2e18)));
}

std::string ParaCaption(const TMessClassNova* dict, uint32_t id)
{
    if (dict) {
        TMessRec r;
        if (dict->GetMessRec(id, r) && !r.Design.empty()) return r.Design;
    }
    return fmt::format(FMT_COMPILE("{} ({:X})"), id, id);
}

bool IsIPv4Text(std::string_view text)
{
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        const size_t len = j - i;
        if (len == 0 || len > 3 || (len > 1 && text[i] == '0')) return false;
        int v = 0;
        for (size_t k = i; k < j; ++k) v = v * 10 + (text[k] - '0');
        if (v > 255) return false;
        ++parts;
        if (j == text.size()) return parts == 4;
        if (text[j] != '.' || parts == 4) return false;
        i = j + 1;
        if (i == text.size()) return false;
    }
}

bool IsGpsPosText(const std::string& text)
{
    static const std::regex re(
        R"(^(N|S)([0-9]|[0-8][0-9]|[9][0])((\.)(\d{1,8}))?(E|W)([0-9]|[0-9][0-9]|[1][0-7][0-9]|[1][8][0])((\.)(\d{1,8}))?$)");
    return std::regex_match(text, re);
}

// ---------------------------------------------------------------------------------------------
// Node helpers

std::string GetNodeValue(const pugi::xml_node& node, const char* xpath)
{
    if (!node) return {};
    try {
        const pugi::xpath_node x = node.select_node(xpath);
        return x.node() ? ChildText(x.node()) : std::string();
    } catch (const pugi::xpath_exception&) {
        return {};
    }
}

std::string GetNodeValue(const pugi::xml_node& node) { return node ? ChildText(node) : std::string(); }

bool SetNodeValue(const pugi::xml_node& node, const char* xpath, const std::string& value)
{
    pugi::xml_node n;
    if (!GetSubNode(node, xpath, n)) return false;
    pugi::xml_node c = n.first_child();
    if (!c) return false;
    return c.set_value(value.c_str());
}

bool GetSubNode(const pugi::xml_node& node, const char* xpath, pugi::xml_node& out)
{
    out = pugi::xml_node();
    if (!node) return false;
    try {
        out = node.select_node(xpath).node();
    } catch (const pugi::xpath_exception&) {
        return false;
    }
    return static_cast<bool>(out);
}

bool GetAndCheckAttribute(const pugi::xml_node& node, pugi::xml_attribute& attr, const char* name, std::string& text)
{
    attr = node ? node.attribute(name) : pugi::xml_attribute();
    text = attr ? attr.value() : "";
    return static_cast<bool>(attr);
}

pugi::xml_node FirstDescendant(const pugi::xml_node& node, std::string_view name)
{
    // Depth first in document order, without the cost of an XPath query per call.
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char* const n = c.name();
        if (std::strncmp(n, name.data(), name.size()) == 0 && n[name.size()] == '\0') return c;
        if (pugi::xml_node d = FirstDescendant(c, name)) return d;
    }
    return {};
}

pugi::xml_node FindSysNode(const pugi::xml_node& node)
{
    // The node sits a few levels below the root: a walk in document order stops there, where the
    // XPath query visits all of a set's hundreds of thousands of nodes.
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
            if (std::string_view(a.name()) == "name" && std::string_view(a.value()) == "sys") return c;
        if (pugi::xml_node d = FindSysNode(c)) return d;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Mandatory rule

namespace mv_parahelper_detail {

struct TMandatoryMain {
    pugi::xml_node Main;
    std::vector<uint32_t> IDs;
};

bool IdIn(const pugi::xml_node& n, const std::vector<uint32_t>& ids)
{
    uint32_t v = 0;
    const pugi::xml_attribute a = n.attribute("id");
    return a && ParseUInt32Text(a.value(), v) && std::find(ids.begin(), ids.end(), v) != ids.end();
}

bool RecOf(const pugi::xml_node& dp) { return RecTruth(GetNodeValue(FirstDescendant(dp, CRec))); }

bool GroupRecorded(const pugi::xml_node& group, const std::vector<uint32_t>& ids)
{
    for (pugi::xml_node c = group.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string_view(c.name()) == CDataPoint) {
            if (c.attribute("id") && !IdIn(c, ids) && RecOf(c)) return true;
        } else if (std::string_view(c.name()) == CGroup) {
            if (GroupRecorded(c, ids)) return true;
        }
    }
    return false;
}

pugi::xml_node FindIdInside(const pugi::xml_node& n, uint32_t id)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        uint32_t v = 0;
        if (const pugi::xml_attribute a = c.attribute("id"); a && ParseUInt32Text(a.value(), v) && v == id) return c;
        if (pugi::xml_node d = FindIdInside(c, id)) return d;
    }
    return {};
}

void SetRec(const pugi::xml_node& dp, const char* value)
{
    pugi::xml_node rec = FirstDescendant(dp, CRec);
    if (rec && rec.first_child()) rec.first_child().set_value(value);
}

void SetGroupRecs(const pugi::xml_node& g, const char* value)
{
    for (pugi::xml_node c = g.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string_view(c.name()) == CDataPoint)
            SetRec(c, value);
        else
            SetGroupRecs(c, value);
    }
}

} // namespace mv_parahelper_detail

void CheckAllMandatoryNodes(pugi::xml_document& doc)
{
    std::vector<TMandatoryMain> mains;
    std::map<std::string, size_t> byParent;
    for (const pugi::xpath_node& x : doc.select_nodes("//mandatory")) {
        const pugi::xml_node m = x.node();
        const pugi::xml_node p = m.parent();
        if (!p || p.type() != pugi::node_element || SameNoCase(p.name(), CDataPoint)) continue;
        const pugi::xml_attribute pid = p.attribute("id");
        if (!pid) continue;
        // Only a number selects a node; any other text would change what the query means.
        uint32_t id = 0;
        if (!ParseUInt32Text(ChildText(m), id)) continue;
        auto [it, fresh] = byParent.emplace(pid.value(), mains.size());
        if (fresh) mains.push_back({p, {}});
        mains[it->second].IDs.push_back(id);
    }
    for (const TMandatoryMain& mm : mains) {
        bool recorded = false;
        for (pugi::xml_node c = mm.Main.first_child(); c && !recorded; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || IdIn(c, mm.IDs)) continue;
            if (std::string_view(c.name()) == CDataPoint)
                recorded = RecOf(c);
            else if (std::string_view(c.name()) == CGroup)
                recorded = GroupRecorded(c, mm.IDs);
        }
        const char* value = recorded ? "1" : "0";
        for (uint32_t id : mm.IDs) {
            const pugi::xml_node n = FindIdInside(mm.Main, id);
            if (!n) continue;
            if (std::string_view(n.name()) == CGroup)
                SetGroupRecs(n, value);
            else if (std::string_view(n.name()) == CDataPoint)
                SetRec(n, value);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Document

bool TParaDoc::LoadString(const std::string& text, std::string& error)
{
    auto d = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result r = d->load_buffer(text.data(), text.size());
    if (!r) {
        error = r.description();
        return false;
    }
    TParaIdIndex index;
    if (!ParaIndexAccepted(*d, index, error, text.size())) return false;
    FDoc = std::move(d);
    FIndex = std::move(index);
    FDerived = std::make_shared<TDerived>();
    FIndexWrites = 0;
    return true;
}

bool TParaDoc::LoadFile(const std::string& fn, std::string& error)
{
    auto d = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result r = d->load_file(fn.c_str());
    if (!r) {
        error = r.status == pugi::status_file_not_found ? "File not found: " + fn
                                                        : fmt::format("{} (offset {})", r.description(), r.offset);
        return false;
    }
    TParaIdIndex index;
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(fn, ec);
    if (!ParaIndexAccepted(*d, index, error, ec ? 0 : static_cast<size_t>(bytes))) {
        error += ": " + fn;
        return false;
    }
    FDoc = std::move(d);
    FIndex = std::move(index);
    FDerived = std::make_shared<TDerived>();
    FIndexWrites = 0;
    return true;
}

// A parameter set holds the device's secrets: a new file readable by the user only, renamed over
// whatever stands at the name (a link too).
bool TParaDoc::SaveFile(const std::string& fn, int* errNo) const
{
    if (errNo) *errNo = 0;
    if (!FDoc) return false;
    std::ostringstream out;
    FDoc->save(out, "  ", XmlSaveFormat(*FDoc), pugi::encoding_utf8);
    return ReplaceFileBytes(fn, out.str(), 0600, nullptr, errNo);
}

void TParaDoc::Reindex()
{
    Changed();
    FIndex.Clear();
    if (FDoc) CollectById(*FDoc, FIndex);
    FIndex.Seal();
    FIndexWrites = FDerived->Writes;
}

pugi::xml_node TParaDoc::Find(uint32_t id) const { return FIndex.Find(id); }

pugi::xml_node TParaDoc::FindText(const std::string& idText) const { return FIndex.FindText(idText); }

namespace mv_parahelper_detail {

// The number of an ID text that is its number's decimal text ("7", not "07", "+7" or " 7").
bool ParaIdNumber(std::string_view t, uint32_t& v)
{
    if (t.empty() || t.size() > 10 || (t.size() > 1 && t[0] == '0')) return false;
    uint64_t x = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return false;
        x = x * 10 + uint64_t(c - '0');
    }
    if (x > 0xFFFFFFFFull) return false;
    v = static_cast<uint32_t>(x);
    return true;
}

// The same of a text as the document holds it, read up to its end without measuring it first.
bool ParaIdNumber(const char* t, uint32_t& v)
{
    uint64_t x = 0;
    size_t i = 0;
    for (; t[i]; ++i) {
        const auto c = static_cast<unsigned>(static_cast<unsigned char>(t[i])) - '0';
        if (c > 9 || i == 10) return false;
        x = x * 10 + c;
    }
    if (i == 0 || (i > 1 && t[0] == '0') || x > 0xFFFFFFFFull) return false;
    v = static_cast<uint32_t>(x);
    return true;
}

constexpr auto ParaIdLess = [](const auto& a, const auto& b) { return a.Id < b.Id; };

} // namespace mv_parahelper_detail

void TParaIdIndex::Clear()
{
    FNum.clear();
    FText.clear();
    FLeaves.clear();
}

void TParaIdIndex::Reserve(size_t rows)
{
    FNum.reserve(rows);
    FLeaves.reserve(rows);
}

void TParaIdIndex::Add(const char* idText, const pugi::xml_node& n) { (void)AddWithLeaves(idText, n, false); }

uint32_t TParaIdIndex::AddWithLeaves(const char* idText, const pugi::xml_node& n, bool leaves)
{
    uint32_t v = 0;
    if (!ParaIdNumber(idText, v)) {
        FText.emplace(idText, n);
        return CNoLeaves;
    }
    const uint32_t at = leaves ? static_cast<uint32_t>(FLeaves.size()) : CNoLeaves;
    if (leaves) FLeaves.emplace_back();
    FNum.push_back({v, at, n});
    return at;
}

void TParaIdIndex::Seal()
{
    // Stable, so that of equal IDs the first in document order stays. A set lists its parameters
    // in order, the IDs of its groups and modules between them: sorted a byte of the ID at a time
    // (each pass keeps the order of equal bytes), four passes over 20,000 IDs where a sort by
    // comparison took some fifteen.
    if (!std::is_sorted(FNum.begin(), FNum.end(), ParaIdLess)) {
        std::vector<TNum> other(FNum);
        TNum* from = FNum.data();
        TNum* to = other.data();
        const size_t n = FNum.size();
        for (unsigned shift = 0; shift < 32; shift += 8) {
            std::array<size_t, 256> at{};
            for (size_t i = 0; i < n; ++i) ++at[(from[i].Id >> shift) & 0xFF];
            // a byte that all IDs share orders nothing
            if (std::find(at.begin(), at.end(), n) != at.end()) continue;
            size_t sum = 0;
            for (size_t& c : at) sum += std::exchange(c, sum);
            for (size_t i = 0; i < n; ++i) to[at[(from[i].Id >> shift) & 0xFF]++] = from[i];
            std::swap(from, to);
        }
        if (from != FNum.data()) std::copy(from, from + n, FNum.data());
    }
    FNum.erase(std::unique(FNum.begin(), FNum.end(), [](const auto& a, const auto& b) { return a.Id == b.Id; }),
               FNum.end());
}

// A set numbers most of its elements in steps of one from its smallest ID, so an ID is first
// looked for at its distance from that one; only an ID off that run is searched for. A row looks
// its element up twice (its node, then its leaves): a search each time touched some fifteen
// places of an index of 20,000 far apart.
const TParaIdIndex::TNum* TParaIdIndex::Place(uint32_t id) const
{
    if (FNum.empty() || id < FNum.front().Id) return nullptr;
    if (const uint64_t at = uint64_t(id) - FNum.front().Id; at < FNum.size() && FNum[size_t(at)].Id == id)
        return &FNum[size_t(at)];
    const auto it = std::lower_bound(FNum.begin(), FNum.end(), TNum{id, 0, {}}, ParaIdLess);
    return it != FNum.end() && it->Id == id ? &*it : nullptr;
}

pugi::xml_node TParaIdIndex::Find(uint32_t id) const
{
    const TNum* const e = Place(id);
    return e ? e->Node : pugi::xml_node();
}

void TParaIdIndex::Join(TParaIdIndex&& later)
{
    const auto shift = static_cast<uint32_t>(FLeaves.size());
    FNum.reserve(FNum.size() + later.FNum.size());
    for (const TNum& e : later.FNum) FNum.push_back({e.Id, e.Leaves == CNoLeaves ? CNoLeaves : e.Leaves + shift, e.Node});
    FLeaves.insert(FLeaves.end(), later.FLeaves.begin(), later.FLeaves.end());
    // (a text this part holds already came first)
    for (auto& [text, node] : later.FText) FText.emplace(text, node);
}

const TParaRowLeaves* TParaIdIndex::Leaves(uint32_t id, const pugi::xml_node& element) const
{
    const TNum* const e = Place(id);
    if (!e || RawNode(e->Node) != RawNode(element) || e->Leaves == CNoLeaves) return nullptr;
    return &FLeaves[e->Leaves];
}

pugi::xml_node TParaIdIndex::FindText(std::string_view idText) const
{
    uint32_t v = 0;
    if (ParaIdNumber(idText, v)) return Find(v);
    const auto it = FText.find(std::string(idText));
    return it == FText.end() ? pugi::xml_node() : it->second;
}

pugi::xml_node TParaDoc::SysNode() const
{
    if (!FDoc) return {};
    return FindSysNode(*FDoc);
}

std::shared_ptr<const TParaBranches> TParaDoc::Branches() const
{
    if (!FDerived->Branches) {
        const pugi::xml_node sys = SysNode();
        FDerived->Branches = std::make_shared<const TParaBranches>(sys ? ReadParaBranches(sys) : TParaBranches());
    }
    return FDerived->Branches;
}

namespace mv_parahelper_detail {

enum class ParaBranchKind { Other, Leaf, Point, Branch };

ParaBranchKind ParaBranchKindOf(const char* name)
{
    switch (name[0]) {
    case 'p':
        return ParaNameIs(name, "parameter") || ParaNameIs(name, "property") ? ParaBranchKind::Leaf
                                                                                          : ParaBranchKind::Other;
    case 'd':
        return ParaNameIs(name, "datapoint") ? ParaBranchKind::Point : ParaBranchKind::Other;
    case 'g':
        return ParaNameIs(name, "group") ? ParaBranchKind::Branch : ParaBranchKind::Other;
    case 's':
        return ParaNameIs(name, "swmodule") ? ParaBranchKind::Branch : ParaBranchKind::Other;
    default:
        return ParaBranchKind::Other;
    }
}

void ReadParaBranch(TParaBranches& out, uint32_t b)
{
    for (pugi::xml_node c = out[b].Node.first_child(); c; c = c.next_sibling()) {
        const char* const name = c.name();
        const ParaBranchKind kind = ParaBranchKindOf(name);
        if (kind == ParaBranchKind::Other || c.type() != pugi::node_element) continue;
        if (kind == ParaBranchKind::Branch) {
            const auto k = uint32_t(out.size());
            out.push_back({c, name[0] == 'g', 0, CParaNoLevel, {}});
            out[b].Kids.push_back(k);
            ReadParaBranch(out, k);
            continue;
        }
        out[b].ClickKind = kind == ParaBranchKind::Leaf ? 1 : 2;
        // A leaf without a level never shows; a level that is no number reads as 0.
        if (const pugi::xml_node v = FirstDescendant(c, "visibility")) {
            int32_t level = 0;
            if (!ParseInt32Text(GetNodeValue(v), level)) level = 0;
            out[b].LeafLevel = std::min<int64_t>(out[b].LeafLevel, level);
        }
    }
}

} // namespace mv_parahelper_detail

TParaBranches ReadParaBranches(const pugi::xml_node& sys)
{
    TParaBranches out;
    out.push_back({sys, false, 0, CParaNoLevel, {}});
    ReadParaBranch(out, 0);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Grid rows

namespace mv_parahelper_detail {

// `v` as the text of a value of that kind reads: each kind as its own alternative, written in
// place (a tagged value built and moved in cost as much again, three times a row).
void SetByTyp(TTagVal& v, TGridRowTyp t, std::string_view text)
{
    switch (t) {
    case grtText: case grtsecret: case grtipaddress: v.emplace<std::string>(text); break;
    case grtFloat: {
        double d = 0;
        v = ParseFloatText(text, '.', d) ? d : 0.0;
        break;
    }
    case grtInteger: case grtBoolean: v = IntOrZero(text); break;
    case grtUint32: case grtmeasId: {
        uint32_t u = 0;
        v = ParseUInt32Text(text, u) ? u : 0u;
        break;
    }
    default: v = std::monostate{}; break;
    }
}

// "(<ID text>/<hex>) <ID> (<hex>)", the caption of a row without a dictionary as the expert level
// shows it, written into `out`; `idIsDecimal`: the ID text is the ID's decimal text already.
// Built by hand in one piece, it is one of 20,000 rows of a set.
void ParaLevelCaption(std::string& out, const std::string& idText, uint32_t id, bool idIsDecimal)
{
    char hex[8];
    const auto nh = static_cast<size_t>(id ? (std::bit_width(id) + 3) / 4 : 1);
    for (size_t i = 0; i < nh; ++i) hex[i] = "0123456789ABCDEF"[(id >> (4 * (nh - 1 - i))) & 0xF];
    char decBuf[10];
    const char* dec = idText.data();
    size_t nd = idText.size();
    if (!idIsDecimal) {
        nd = 0;
        for (uint32_t v = id; nd == 0 || v; v /= 10) decBuf[sizeof decBuf - ++nd] = static_cast<char>('0' + v % 10);
        dec = decBuf + sizeof decBuf - nd;
    }
    out.resize(idText.size() + 2 * nh + nd + 7);
    char* p = out.data();
    const auto put = [&p](const char* t, size_t n) {
        for (size_t i = 0; i < n; ++i) *p++ = t[i];
    };
    *p++ = '(';
    put(idText.data(), idText.size());
    *p++ = '/';
    put(hex, nh);
    *p++ = ')';
    *p++ = ' ';
    put(dec, nd);
    *p++ = ' ';
    *p++ = '(';
    put(hex, nh);
    *p = ')';
}

} // namespace mv_parahelper_detail

namespace mv_parahelper_detail {

// The text of the first attribute of that name, as xml_node::attribute finds it ("" for none):
// the attributes looked through inline, not by the library's compare of each name.
template <size_t N>
const char* AttributeText(const pugi::xml_node& n, const char (&name)[N])
{
    for (pugi::xml_attribute a = n.first_attribute(); RawAttribute(a); a = a.next_attribute())
        if (ParaNameIs(a.name(), name)) return a.value();
    return "";
}

// A row as a new one is, the room of its texts and list kept: each field cleared where it is set
// (every field of TGridRow).
void ClearRow(TGridRow& row)
{
    row.RowTyp = grtText;
    row.RowCap.clear();
    const auto clear = [](TTagVal& v) {
        if (v.index() != 0) v = std::monostate{};
    };
    clear(row.RowPar);
    clear(row.RowVal);
    clear(row.RowDef);
    clear(row.RowMin);
    clear(row.RowMax);
    row.Equal = false;
    row.Node = AsNode(nullptr);
    row.Editable = false;
    row.IDStr.clear();
    row.ID = 0;
    row.IsList = false;
    row.List.clear();
}

// The row of `element`; its leaves walked for, or `known` as the document's walk kept them, and
// its `id` text when the caller has it.
bool GridRowOf(int level, const std::string& parentID, const pugi::xml_node& element, TGridRow& row,
               const TMessClassNova* dict, const TChangeList& changes, const TParaRowLeaves* known,
               const char* idText = nullptr, const uint32_t* idNumber = nullptr)
{
    ClearRow(row);
    if (element.type() != pugi::node_element) return false;
    const char* const nameText = element.name();
    enum { kParameter, kProperty, kDatapoint } kind;
    if (ParaNameIs(nameText, "parameter")) kind = kParameter;
    else if (ParaNameIs(nameText, "property")) kind = kProperty;
    else if (ParaNameIs(nameText, "datapoint")) kind = kDatapoint;
    else return false;
    row.Node = element;
    const unsigned wanted = kind == kProperty    ? (1u << ndVisibility | 1u << ndValue)
                            : kind == kDatapoint ? (1u << ndVisibility | 1u << ndEditability | 1u << ndDefault | 1u << ndRec)
                                                 : ((1u << ndRec) - 1);
    pugi::xml_node range;
    std::array<pugi::xml_node, ndLeafCount> leaf;
    if (known)
        range = AsNode(known->Range);
    else
        leaf = ParaLeaves(element, wanted, kind == kParameter ? &range : nullptr);
    // a leaf's text, as it stands in the document (valid while the document is), and as a copy
    const auto text = [&](TParaLeaf k) -> std::string_view {
        if (!known) return LeafText(leaf[k]);
        // (counted here: the texts are a few letters long, shorter than a call to measure them)
        const char* const t = AsNode(known->First[k]).value();
        size_t n = 0;
        while (t[n]) ++n;
        return {t, n};
    };
    const auto textCopy = [&](TParaLeaf k) { return std::string(text(k)); };
    if (level < IntOrZero(text(ndVisibility))) return false;
    row.IDStr = idText ? idText : AttributeText(element, "id");
    // (an ID the caller read as its number's decimal text is that number)
    if (idNumber)
        row.ID = *idNumber;
    else if (!ParseUInt32Text(row.IDStr, row.ID))
        throw EParaConvertError(fmt::format("'{}' is not a valid integer value", row.IDStr));
    if (level > 1 && !dict)
        ParaLevelCaption(row.RowCap, row.IDStr, row.ID, idNumber != nullptr);
    else if (level > 1)
        row.RowCap = fmt::format(FMT_COMPILE("({}/{:X}) {}"), row.IDStr, row.ID, ParaCaption(dict, row.ID));
    else
        row.RowCap = ParaCaption(dict, row.ID);

    if (kind == kProperty) {
        row.RowTyp = grtProperty;
        row.Editable = false;
        row.Equal = true;
        row.RowVal = textCopy(ndValue);
        row.RowPar = row.RowVal;
        return true;
    }
    const auto change = changes.empty() ? changes.end() : changes.find(row.IDStr + parentID);
    row.Equal = change == changes.end();
    row.Editable = level >= IntOrZero(text(ndEditability));
    if (kind == kDatapoint) {
        row.RowTyp = grtDatapoint;
        row.RowVal = IntOrZero(text(ndRec));
        row.RowPar = row.Equal ? row.RowVal : TTagVal(IntOrZero(change->second.OriVal));
        row.RowDef = IntOrZero(text(ndDefault));
        row.RowMin = int32_t(0);
        row.RowMax = int32_t(1);
        return true;
    }
    row.IsList = RawNode(range) && ParaNameIs(AttributeText(range, "list"), "true");
    const std::string_view typeText = text(ndType);
    row.RowTyp = typeText.empty() ? grtText : GetXTRecTyp(typeText);
    const std::string_view val = text(ndValue);
    const std::string_view def = text(ndDefault);
    const std::string_view low = text(ndLow);
    const std::string_view high = text(ndHigh);
    SetByTyp(row.RowVal, row.RowTyp, val);
    SetByTyp(row.RowDef, row.RowTyp, def);
    if (row.Equal)
        row.RowPar = row.RowVal;
    else
        SetByTyp(row.RowPar, row.RowTyp, change->second.OriVal);
    switch (row.RowTyp) {
    case grtText: case grtsecret: {
        int32_t v = 0;
        row.RowMin = ParseInt32Text(low, v) ? v : 0;
        row.RowMax = ParseInt32Text(high, v) ? v : 100;
        break;
    }
    case grtFloat: {
        double v = 0;
        // The lowest float, not the smallest positive one: 0 and negatives are valid unless
        // the set says otherwise.
        row.RowMin = ParseFloatText(low, '.', v) ? v : -3.4028234663852886e38;
        row.RowMax = ParseFloatText(high, '.', v) ? v : 3.4028234663852886e38;
        break;
    }
    case grtInteger: {
        int32_t v = 0;
        row.RowMin = ParseInt32Text(low, v) ? v : std::numeric_limits<int32_t>::min();
        row.RowMax = ParseInt32Text(high, v) ? v : std::numeric_limits<int32_t>::max();
        break;
    }
    case grtBoolean: row.RowMin = int32_t(0); row.RowMax = int32_t(1); break;
    case grtUint32: case grtmeasId: {
        uint32_t v = 0;
        row.RowMin = ParseUInt32Text(low, v) ? v : 0u;
        row.RowMax = ParseUInt32Text(high, v) ? v : 0xFFFFFFFFu;
        break;
    }
    case grtipaddress: row.RowMin = std::string(low); row.RowMax = std::string(high); break;
    default:
        row.RowVal = row.RowPar = row.RowDef = std::monostate{};
        break;
    }
    if (row.IsList) {
        row.RowMin = int32_t(0);
        row.RowMax = std::numeric_limits<int32_t>::max();
        const pugi::xml_node r = FirstDescendant(element, "range");
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            TChoice ch;
            ch.Name = ChildText(c);
            const std::string cid = c.attribute("id").value();
            uint32_t u = 0;
            if (cid.empty())
                ch.Text = ch.Name;
            else
                ch.Text = ParseUInt32Text(cid, u) ? ParaCaption(dict, u) : cid;
            row.List.push_back(std::move(ch));
        }
    }
    return true;
}

} // namespace mv_parahelper_detail

bool GetGridRow(int level, const std::string& parentID, const pugi::xml_node& element, TGridRow& row,
                const TMessClassNova* dict, const TChangeList& changes)
{
    return GridRowOf(level, parentID, element, row, dict, changes, nullptr);
}

bool TParaDoc::GridRow(int level, const std::string& parentID, const pugi::xml_node& element, TGridRow& row,
                       const TMessClassNova* dict, const TChangeList& changes) const
{
    // The kept leaves only while nothing was written: a write may have added or taken elements.
    if (FIndexWrites != FDerived->Writes) return GridRowOf(level, parentID, element, row, dict, changes, nullptr);
    const char* const idText = AttributeText(element, "id");
    uint32_t id = 0;
    if (!ParaIdNumber(idText, id)) return GridRowOf(level, parentID, element, row, dict, changes, nullptr, idText);
    const TParaRowLeaves* const known = FIndex.Leaves(id, element);
    // The leaves lie far apart from the rows read before them: asked for all at once here, their
    // texts are read when they have come, not one after the other.
    if (known) {
        for (pugi::xml_node_struct* const leaf : known->First) __builtin_prefetch(leaf);
        __builtin_prefetch(known->Range);
    }
    return GridRowOf(level, parentID, element, row, dict, changes, known, idText, &id);
}

std::string TGridRow::ChoiceText(const std::string& name) const
{
    const int i = ChoiceIndex(name);
    return i < 0 ? std::string() : List[static_cast<size_t>(i)].Text;
}

int TGridRow::ChoiceIndex(const std::string& name) const
{
    for (size_t i = 0; i < List.size(); ++i)
        if (List[i].Name == name) return static_cast<int>(i);
    return -1;
}

namespace mv_parahelper_detail {

// The integer kinds: unreadable gives the default, then the limits clamp (not for lists).
template <class T>
std::string CheckIntegerKind(TGridRow& r, std::string_view in, bool parsed, T v, bool& Invalid)
{
    if (!parsed) {
        v = static_cast<T>(std::clamp<int64_t>(TagInt(r.RowDef), std::numeric_limits<T>::min(),
                                               std::numeric_limits<T>::max()));
        // A whole number too long for the kind lies beyond its end, as a long one within it would:
        // taken at that end, not at the default.
        std::string_view t = TrimBlanks(in);
        const bool negative = !t.empty() && t.front() == '-';
        if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
        if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            v = negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        Invalid = true;
    }
    if (!r.IsList) {
        const int64_t lo = TagInt(r.RowMin), hi = std::max(lo, TagInt(r.RowMax));
        const T c = static_cast<T>(std::clamp<int64_t>(v, lo, hi));
        if (c != v) Invalid = true;
        v = c;
    }
    r.Equal = v == TagInt(r.RowPar);
    r.RowVal = v;
    return std::to_string(v);
}

} // namespace mv_parahelper_detail

std::string TGridRow::CheckValue(const TTagVal& Value, const TCheckErrorCallBack& CB, bool& Invalid, char decimalSep)
{
    Equal = true;
    Invalid = false;
    if (!std::holds_alternative<std::string>(Value) && !std::holds_alternative<std::monostate>(Value)) return {};
    const std::string in = std::holds_alternative<std::string>(Value) ? std::get<std::string>(Value) : std::string();
    std::string result;
    switch (RowTyp) {
    case grtText: case grtsecret: {
        std::string t = in;
        if (RowTyp == grtText) {
            if (!IsList) {
                bool changed = false;
                t = CheckAsciiChar(AsciiDashes(t), changed);
                Invalid = changed;
            }
        } else {
            t = EncodeForHTML(t);
        }
        const int64_t mx = TagInt(RowMax);
        if (mx >= 0 && static_cast<int64_t>(t.size()) > mx) {
            t.resize(static_cast<size_t>(mx));
            Invalid = true;
        }
        Equal = SameNoCase(t, TagText(RowPar));
        RowVal = t;
        result = t;
        break;
    }
    case grtFloat: {
        double v = 0;
        if (!ParseFloatText(in, '.', v) && !ParseFloatText(in, ',', v)) {
            v = TagFloat(RowDef);
            Invalid = true;
        }
        if (!IsList) {
            const double c = std::clamp(v, TagFloat(RowMin), std::max(TagFloat(RowMin), TagFloat(RowMax)));
            if (c != v) Invalid = true;
            v = c;
        }
        Equal = std::fabs(v - TagFloat(RowPar)) <= 0.00001 + 1e-12;
        RowVal = v;
        result = FormatFloat5(v);
        break;
    }
    case grtInteger: case grtBoolean: case grtDatapoint: {
        int32_t v = 0;
        const bool parsed = ParseInt32Text(in, v);
        result = CheckIntegerKind(*this, in, parsed, v, Invalid);
        break;
    }
    case grtUint32: case grtmeasId: {
        uint32_t v = 0;
        const bool parsed = ParseUInt32Text(in, v);
        result = CheckIntegerKind(*this, in, parsed, v, Invalid);
        break;
    }
    case grtipaddress: {
        // Every text that is no dotted IPv4 address is refused, "non" too.
        if (!IsIPv4Text(in) || SameNoCase(in, "non")) {
            Invalid = true;
            result = TagText(RowDef);
        } else {
            result = in;
        }
        Equal = SameNoCase(result, TagText(RowPar));
        RowVal = result;
        break;
    }
    default: return {};
    }
    if (Invalid && !IsList && CB) {
        // The limits as texts only for the message: a set of 20,000 rows is checked without them.
        std::string minT, maxT, defT, shownOut;  // shownOut: the kept value as the window shows it
        switch (RowTyp) {
        case grtText: case grtsecret:
            minT = std::to_string(TagInt(RowMin));
            maxT = std::to_string(TagInt(RowMax));
            defT = "-";
            break;
        case grtFloat:
            minT = FormatFloat5(TagFloat(RowMin), decimalSep);
            maxT = FormatFloat5(TagFloat(RowMax), decimalSep);
            defT = FormatFloat5(TagFloat(RowDef), decimalSep);
            shownOut = FormatFloat5(TagFloat(RowVal), decimalSep);
            break;
        case grtipaddress:
            minT = TagText(RowMin);
            maxT = TagText(RowMax);
            defT = TagText(RowDef);
            break;
        default:
            minT = std::to_string(TagInt(RowMin));
            maxT = std::to_string(TagInt(RowMax));
            defT = std::to_string(TagInt(RowDef));
            break;
        }
        // A secret is never handed on in clear, neither entered nor kept.
        if (RowTyp == grtsecret)
            CB(IDStr, minT, maxT, defT, std::string(result.size(), '*'), std::string(in.size(), '*'));
        else
            CB(IDStr, minT, maxT, defT, shownOut.empty() ? result : shownOut, in);
    }
    return result;
}

void WriteLeafValue(pugi::xml_node element, const std::string& text, bool equal, TGridRowTyp typ,
                    TChangeList& changes)
{
    if (!element) return;
    const std::string id = element.attribute("id").value();
    pugi::xml_node valueNode = FirstDescendant(element, typ == grtDatapoint ? "rec" : "value");
    if (!valueNode) return;
    const std::string old = ChildText(valueNode);
    const std::string parentID = element.parent().attribute("id").value();
    const std::string key = id + parentID;
    const auto it = changes.find(key);
    if (it != changes.end() && equal)
        changes.erase(it);
    else if (it == changes.end() && !equal)
        changes.emplace(key, ChangeListRec(id, parentID, old));
    if (pugi::xml_node c = valueNode.first_child())
        c.set_value(text.c_str());
    else
        valueNode.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// ---------------------------------------------------------------------------------------------
// Transformer block

namespace mv_parahelper_detail {

// Largest absolute factor; 0 when none is finite and non-zero.
double LargestAbs(std::initializer_list<float> f)
{
    double m = std::nan("");
    for (float x : f)
        if (std::isnan(m) || std::fabs(x) > std::fabs(m)) m = std::fabs(x);
    return std::isfinite(m) ? m : 0;
}

} // namespace mv_parahelper_detail

bool TWandlerRec::CalcInputs()
{
    const double u = LargestAbs({WFU1, WFU2, WFU3, WFU4});
    const double i = LargestAbs({WFI1, WFI2, WFI3, WFI4});
    // No ratio can be formed from factors that are all 0.
    if (u == 0 || i == 0) return false;
    WLFU = static_cast<float>(u);
    WLKFU1 = static_cast<float>(WFU1 / u);
    WLKFU2 = static_cast<float>(WFU2 / u);
    WLKFU3 = static_cast<float>(WFU3 / u);
    WLKFU4 = static_cast<float>(WFU4 / u);
    WLFI = static_cast<float>(i);
    WLKFI1 = static_cast<float>(WFI1 / i);
    WLKFI2 = static_cast<float>(WFI2 / i);
    WLKFI3 = static_cast<float>(WFI3 / i);
    WLKFI4 = static_cast<float>(WFI4 / i);
    return true;
}

void TWandlerRec::RoundShownFactors()
{
    // The stored form as the set holds it: five decimals each.
    for (float* v : {&WLFU, &WLKFU1, &WLKFU2, &WLKFU3, &WLKFU4, &WLFI, &WLKFI1, &WLKFI2, &WLKFI3, &WLKFI4}) {
        double d = *v;
        if (ParseFloatText(FormatFloat5(*v), '.', d)) *v = static_cast<float>(d);
    }
    const float nu = NennSpannungLL;
    CalcOutputs();
    NennSpannungLL = nu;
}

void TWandlerRec::CalcOutputs()
{
    WFU1 = static_cast<float>(FloatDigitsRound(double(WLFU) * WLKFU1));
    WFU2 = static_cast<float>(FloatDigitsRound(double(WLFU) * WLKFU2));
    WFU3 = static_cast<float>(FloatDigitsRound(double(WLFU) * WLKFU3));
    WFU4 = static_cast<float>(FloatDigitsRound(double(WLFU) * WLKFU4));
    WFI1 = static_cast<float>(FloatDigitsRound(double(WLFI) * WLKFI1));
    WFI2 = static_cast<float>(FloatDigitsRound(double(WLFI) * WLKFI2));
    WFI3 = static_cast<float>(FloatDigitsRound(double(WLFI) * WLKFI3));
    WFI4 = static_cast<float>(FloatDigitsRound(double(WLFI) * WLKFI4));
    const double base = double(SekNennSpannung) * NormLLSp * WLFU / 100.0;
    if (Netzform == nf4L3Pf || Netzform == nf4L1ph)
        NennSpannungLL = static_cast<float>(FloatDigitsRound(base * std::sqrt(3.0)));
    else if (Netzform == nf3L)
        NennSpannungLL = static_cast<float>(FloatDigitsRound(base));
}

bool TWandlerRec::NennspannungChange(double entered)
{
    const double d = double(SekNennSpannung) * WLFU;
    if (d == 0 || !std::isfinite(entered)) return false;
    if (Netzform == nf4L3Pf || Netzform == nf4L1ph) {
        NennSpannungLE = static_cast<float>(entered);
        NennSpannungLL = static_cast<float>(FloatDigitsRound(double(NennSpannungLE) * std::sqrt(3.0)));
        NormLLSp = static_cast<float>(double(NennSpannungLE) * 100.0 / d);
    } else if (Netzform == nf3L) {
        NennSpannungLL = static_cast<float>(entered);
        DeriveLE();
        NormLLSp = static_cast<float>(double(NennSpannungLL) * 100.0 / d);
    } else {
        return false;
    }
    return true;
}

bool TWandlerRec::ClampScale(double low, double high)
{
    const double scale = NormLLSp < low ? low : high;
    const double d = scale * WLFU;
    if (d == 0 || !std::isfinite(d)) return false;
    const double le = NennSpannungLE;
    NormLLSp = static_cast<float>(scale);
    SekNennSpannung = static_cast<float>(Netzform == nf3L ? le * std::sqrt(3.0) * 100 / d : le * 100 / d);
    return true;
}

void TWandlerRec::DeriveLE()
{
    NennSpannungLE = static_cast<float>(FloatDigitsRound(double(NennSpannungLL) / std::sqrt(3.0)));
}

void TWandlerRec::SwitchNetzform(uint8_t newForm)
{
    const uint8_t old = Netzform;
    Netzform = newForm;
    WFU1 = WFU2 = WFU3 = WFU4 = 1;
    WFI1 = WFI2 = WFI3 = WFI4 = 1;
    CalcInputs();
    if (old == nf3L && (newForm == nf4L3Pf || newForm == nf4L1ph)) {
        NennSpannungLE = 230;
        NennSpannungLL = static_cast<float>(FloatDigitsRound(230.0 * std::sqrt(3.0)));
        SekNennSpannung = 230;
        NormLLSp = 100;
    } else if ((old == nf4L3Pf || old == nf4L1ph) && newForm == nf3L) {
        NennSpannungLL = 100;
        DeriveLE();
        SekNennSpannung = 100;
        if (WLFU != 0) NormLLSp = static_cast<float>(double(NennSpannungLL) / WLFU);
    }
}

// ---------------------------------------------------------------------------------------------
// Display conversions

std::string OsciLenToMs(double stored, double rate)
{
    if (rate == 0 || !std::isfinite(rate)) return "Check ME";
    return std::to_string(RoundEven(stored * 1000.0 / rate));
}

std::string OsciMsToLen(const std::string& shown, double rate)
{
    if (rate == 0 || !std::isfinite(rate)) return {};
    int32_t ms = 0;
    if (!ParseInt32Text(shown, ms)) ms = 0;
    return std::to_string(RoundEven(ms / 1000.0 * rate));
}

std::string TrmsLenToMs(double stored, double freq)
{
    if (freq == 0 || !std::isfinite(freq)) return "Check ME";
    return std::to_string(RoundEven(stored / 2.0 / freq * 1000.0));
}

std::string TrmsMsToLen(const std::string& shown, double freq)
{
    if (freq == 0 || !std::isfinite(freq)) return {};
    int32_t ms = 0;
    if (!ParseInt32Text(shown, ms)) ms = 0;
    return std::to_string(RoundEven(ms * freq * 2.0 / 1000.0));
}

std::string PercentToAmp(double stored, double nennStrom, char decimalSep)
{
    return FormatFloat5(nennStrom * stored / 100.0, decimalSep);
}

std::string AmpToPercent(const std::string& shown, double nennStrom)
{
    if (nennStrom == 0 || !std::isfinite(nennStrom)) return {};
    // No number (empty, letters, a digit of another script) is no current: "" lets the check
    // answer it with its default and message instead of sending 1 A unseen.
    double a = 0;
    if (!ParseFloatText(shown, ',', a) && !ParseFloatText(shown, '.', a)) return {};
    // The field shows at most five decimals of ampere: those are what go. Where the percent is
    // finer than that, the unrounded current would give the device a value the field never showed.
    if (std::fabs(a) < 1e9) a = std::round(a * 1e5) / 1e5;
    return FormatFloat5(BeyondLimitsKept(a / nennStrom * 100.0));
}

double BeyondLimitsKept(double v)
{
    // 1e308, not the largest double: its text of fifteen digits rounds up past a double's range
    // and would read back as no number (the default), where 1E308 reads back beyond every limit.
    return std::fabs(v) > 1e308 ? std::copysign(1e308, v) : v;
}

} // namespace mv
