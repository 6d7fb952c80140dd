/*
 * Finds where an imported parameter set differs from the window's and builds a tree of the
 * differences. ReadXMLParaFile must first run on the import with Compare false, which fills
 * FCompareDictImp, then on the window's document with Compare true, where CompareValue looks
 * values up and Differs judges them. Walk serves both passes, so the keys are formed alike.
 * Nothing here empties the results, so another comparison should start with a fresh object. The
 * window's document must outlive the records, which hold nodes of it.
 */
#include "ParaCompare.h"

#include "MvSettingStr.h"
#include "ParaHelper.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <cmath>
#include <strings.h>

namespace mv {

namespace mv_paracompare_detail {

constexpr const char* SStandard = "Standard";

// Comparing sizes first keeps a mere prefix from matching, and the bounded compare needs no
// terminating zero in the views.
bool IEquals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// CEmpty is the internal mark for an empty value, so people see nothing in its place.
std::string Shown(const std::string& v) { return v == CEmpty ? std::string() : v; }

// The visibility level reduced to a signed 8-bit number; false when the element has none.
bool ImportLevel(const pugi::xml_node& child, int8_t& level)
{
    const pugi::xml_node vis = FirstDescendant(child, "visibility");
    if (!vis) return false;
    const char* const t = vis.text().get();
    int32_t v = 0;
    // Text that is no number counts as level 0, so the element still takes part.
    if (t[0] >= '0' && t[0] <= '9' && t[1] == '\0') v = t[0] - '0';  // the usual one digit
    else if (!ParseInt32Text(t, v)) v = 0;
    // The limit is tested after the narrowing: 300 becomes 44 and is left out.
    level = static_cast<int8_t>(v);
    return level <= 2;
}

// The last three IDs on the way down, one after the other.
void PathKey(const std::vector<std::string_view>& path, std::string& key)
{
    // The path "1", "2", "3", "4" gives the key "234"; shorter paths are used whole.
    const size_t from = path.size() > 3 ? path.size() - 3 : 0;
    size_t n = 0;
    for (size_t i = from; i < path.size(); ++i) n += path[i].size();
    key.resize(n);
    char* at = key.data();
    for (size_t i = from; i < path.size(); ++i) at = std::copy(path[i].begin(), path[i].end(), at);
}

// "%.15g" as printf writes it, without the cost of a formatting library's precision path.
std::string FloatText(double v)
{
    // Fifteen digits with sign, point and exponent need well under 64 characters, so the
    // conversion cannot run out of room.
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

// A non-empty minimum above the value, or a maximum (empty: the type's largest) below it, makes
// it inadmissible; texts that are no numbers read as 0.
template <class T>
bool IntegerInRange(const std::string& I, const std::string& min, const std::string& max,
                    bool (*parse)(std::string_view, T&))
{
    // With "7" and the limits "1" and "5", lo = 1 passes and hi = 5 fails, so the result is false.
    // The limits themselves are admissible.
    T v = 0, lo = 0, hi = std::numeric_limits<T>::max();
    if (!parse(I, v)) v = 0;
    if (!min.empty()) {
        if (!parse(min, lo)) lo = 0;
        if (lo > v) return false;
    }
    // hi starts at the type's largest, so an unreadable maximum has to be set to 0 explicitly.
    if (!max.empty() && !parse(max, hi)) hi = 0;
    return !(hi < v);
}

double DotFloat(std::string_view s)
{
    double v = 0;
    return ParseFloatText(s, '.', v) ? v : 0;
}

// Values that need no word: the same text, or floats within the comparison's tolerance.
bool SameValue(bool isFloat, std::string_view O, std::string_view I)
{
    // The tolerance is absolute, whatever the size of the numbers: "1.0" and "1.000001" count as
    // equal, "1.0" and "1.0001" do not.
    return isFloat ? !(std::fabs(DotFloat(O) - DotFloat(I)) > 0.00001) : O == I;
}

} // namespace mv_paracompare_detail

using namespace mv_paracompare_detail;

void TParaCompare::ReadXMLParaFile(const pugi::xml_document& Doc, bool Compare)
{
    const pugi::xml_node sys = FindSysNode(Doc);
    if (!sys) return;
    std::vector<std::string_view> path;  // the documents outlive the walk: their ID texts stay put
    Walk(sys, -1, Compare, path);
}

// Steps on from the hash's home slot to the next free one. It does not look for duplicates and
// relies on Add keeping free slots, without which the loop would not end.
void TParaImportDict::Place(size_t hash, uint32_t entry)
{
    // Works as a modulo because the slot count is a power of two: 64 at first, then doubled.
    const size_t mask = FSlots.size() - 1;
    size_t i = hash & mask;
    while (FSlots[i] != 0) i = (i + 1) & mask;
    FSlots[i] = (uint64_t(hash) >> 32 << 32) | (uint64_t(entry) + 1);
}

const std::string_view* TParaImportDict::Find(std::string_view key, size_t hash) const
{
    // An empty table would make the mask wrap round and the first access go out of bounds.
    if (FSlots.empty()) return nullptr;
    const uint64_t upper = uint64_t(hash) >> 32 << 32;
    const size_t mask = FSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = FSlots[i];
        if (slot == 0) return nullptr;
        // A different upper half proves a different key without touching the entry; equal halves
        // prove nothing, so the texts are compared below.
        if ((slot & 0xFFFFFFFF00000000ull) != upper) continue;
        const TEntry& e = FEntries[(slot & 0xFFFFFFFFull) - 1];
        // The pointer leads into FEntries and holds only until the next Add, which may move the
        // entries.
        if (e.Key == key) return &e.Value;
    }
}

const std::string_view* TParaImportDict::Find(std::string_view key) const
{
    return Find(key, std::hash<std::string_view>{}(key));
}

bool TParaImportDict::Add(std::string_view key, std::string_view value)
{
    const size_t hash = std::hash<std::string_view>{}(key);
    if (Find(key, hash)) return false;
    // The entry number plus 1 must fit the lower 32 bits of a slot.
    if (FEntries.size() >= std::numeric_limits<uint32_t>::max() - 1)
        throw EParaCompareError("Zu viele Werte in der Importdatei");
    // at most half of the slots taken, so that a search ends soon at a free one
    if ((FEntries.size() + 1) * 2 > FSlots.size()) {
        // A new size changes the home slots, so all entries are placed again, from stored hashes.
        // The 33rd entry triggers this at 64 slots, since 33 * 2 = 66.
        FSlots.assign(std::max<size_t>(64, FSlots.size() * 2), 0);
        for (size_t e = 0; e < FEntries.size(); ++e) Place(FEntries[e].Hash, static_cast<uint32_t>(e));
    }
    // Stores views only, so the caller must keep the texts alive; KeepImported does that.
    FEntries.push_back({key, value, hash});
    Place(hash, static_cast<uint32_t>(FEntries.size() - 1));
    return true;
}

std::string_view TParaCompare::KeepImported(std::string_view s)
{
    // The rest of the old block is given up. A text longer than 64 KiB gets a block of its own
    // size.
    if (s.size() > FImpLeft) {
        constexpr size_t block = 64 * 1024;
        const size_t n = std::max(block, s.size());
        FImpText.push_back(std::make_unique<char[]>(n));
        FImpAt = FImpText.back().get();
        FImpLeft = n;
    }
    char* const at = FImpAt;
    // An empty text may arrive before the first block exists, when the target is still null.
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    FImpAt += s.size();
    FImpLeft -= s.size();
    return {at, s.size()};
}

std::string TParaCompare::NameOf(const char* idText) const
{
    return Designation && idText ? Designation(idText) : std::string();
}

// Descends only through modules and groups; values below other elements are not seen in either
// pass. Each child pushes its ID before the descent and pops it afterwards, so siblings start from
// the same path.
void TParaCompare::Walk(const pugi::xml_node& element, int parentItem, bool compare,
                        std::vector<std::string_view>& path)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const pugi::xml_attribute idAttr = child.attribute("id");
        const char* const idText = idAttr ? idAttr.value() : nullptr;
        if (idText) path.push_back(idText);
        const char* const kind = child.name();
        const bool param = std::strcmp(kind, "parameter") == 0;
        const bool dp = !param && std::strcmp(kind, "datapoint") == 0;
        if (param || dp) {
            int8_t level = 0;
            if (ImportLevel(child, level)) {
                const pugi::xml_node valNode = child.child(dp ? "rec" : "value");
                const char* const text = valNode.text().get();
                // An empty or missing parameter value becomes CEmpty and can be compared. A
                // datapoint keeps its empty text, which CompareValue skips on the import side.
                const std::string_view value = *text || dp ? std::string_view(text) : std::string_view(CEmpty);
                PathKey(path, FKey);
                // When collecting, key and value are both copied, because FKey is overwritten by
                // the next value and the dictionary must not depend on the imported document.
                if (compare) {
                    CompareValue(child, valNode, FKey, idText, value, level, dp, parentItem);
                } else if (!FCompareDictImp.Add(KeepImported(FKey), KeepImported(value))) {
                    throw EParaCompareError(fmt::format("Doppelter Schlüssel {} in der Importdatei", FKey));
                }
            }
        } else if (const bool module = std::strcmp(kind, "swmodule") == 0; module || std::strcmp(kind, "group") == 0) {
            int item = -1;
            if (compare) {
                TCompareItem it;
                it.Text = NameOf(idText);
                if (module) {
                    it.Module = idText ? idText : "";
                } else {
                    it.Parent = parentItem;
                }
                // The index is taken before the push, so it names the new item. Links are indexes
                // because a growing vector moves its items. A group is added before its values are
                // known and stays even without differences.
                item = static_cast<int>(Items.size());
                Items.push_back(std::move(it));
                if (module) FSWModulTVList.push_back(item);
            }
            Walk(child, item, compare, path);
        }
        if (idText) path.pop_back();
    }
}

void TParaCompare::CompareValue(const pugi::xml_node& element, const pugi::xml_node& valNode, const std::string& key,
                                const char* idText, std::string_view value, int8_t level, bool isDataPoint,
                                int parentItem)
{
    const std::string_view* const imp = FCompareDictImp.Find(key);
    // Values the import lacks are passed over, not reported as differences.
    if (!imp || imp->empty()) return;
    // most values of an imported set are the window's: nothing is looked up or built for them
    if (value == *imp) return;
    const bool isFloat = !isDataPoint && IEquals(element.child("type").text().get(), "float");
    TCompareRec rec;
    rec.ValNode = valNode;
    rec.NodeName = NameOf(idText);
    rec.OriVal = value;
    rec.ImportVal = *imp;
    rec.ID = idText ? idText : "";
    rec.Visibility = level;
    rec.IsFloatVal = isFloat;
    std::string text = rec.NodeName;
    // `text` starts as the name and comes back as the display line, while rec.NodeName stays
    // plain. ImportVal may come back changed too.
    if (!Differs(element, isDataPoint, isFloat, rec.OriVal, rec.ImportVal, text)) return;
    // Checked before Items is touched, so no item is left without its record.
    if (FCompareDictOri.count(key))
        throw EParaCompareError(fmt::format("Doppelter Schlüssel {} in der Parametrierung", key));
    TCompareItem it;
    it.Text = text;
    it.Parent = parentItem;
    it.Tag = 1;
    it.Enabled = level < 2;
    rec.TVI = static_cast<int>(Items.size());
    Items.push_back(std::move(it));
    FCompareDictOri.emplace(key, std::move(rec));
}

// On true, `I` holds the value to take over: the imported one, or the default if that is
// inadmissible.
bool TParaCompare::Differs(const pugi::xml_node& element, bool isDataPoint, bool isFloat, std::string& O,
                           std::string& I, std::string& N)
{
    // the same value: nothing to say (the caller drops the texts)
    if (SameValue(isFloat, O, I)) return false;
    bool valid = false;
    std::string min, max;
    if (isFloat) {
        // Both sides are rewritten alike, so "2.50" appears as "2.5".
        I = FloatText(DotFloat(I));
        O = FloatText(DotFloat(O));
        valid = Admissible(element, I, min, max);
    } else if (isDataPoint) {
        int32_t v = 0;
        if (!ParseInt32Text(I, v)) throw EParaCompareError(fmt::format("'{}' ist keine ganze Zahl ({})", I, N));
        // A number such as 2 is readable but inadmissible, so it leads to the default instead of
        // an exception.
        valid = v == 0 || v == 1;
    } else {
        valid = Admissible(element, I, min, max);
    }
    // A secret is never shown, in the dialog or the message.
    const bool secret = GetXTRecTyp(element.child("type").text().get()) == grtsecret;
    // Four stars whatever the length, so the length stays hidden as well; an empty secret shows as
    // nothing.
    const auto show = [secret](const std::string& v) { return secret ? std::string(v.empty() ? 0 : 4, '*') : Shown(v); };
    if (valid) {
        N = fmt::sprintf("%s: %s [%s]", N, show(I), show(O));
        return true;
    }
    // For "X" with import "7", limits 1 to 5, default "3" and window value "2", the message is "X
    // = 3 [7 - min: 1 / max: 5]" and the item "(Standard) - X: 3  [2]". The message must come
    // first, while N is still the bare name.
    const std::string def = element.child("default").text().get();
    if (!isDataPoint)
        FInvalidImportList.push_back(fmt::sprintf("%s = %s [%s - min: %s / max: %s]", N, show(def), show(I), min, max));
    N = fmt::sprintf("(%s) - %s: %s  [%s]", SStandard, N, show(def), secret ? show(O) : O);
    I = def;
    return true;
}

bool TParaCompare::Admissible(const pugi::xml_node& element, const std::string& I, std::string& min, std::string& max)
{
    const pugi::xml_node range = element.child("range");
    if (!range) return true;
    if (IEquals(range.attribute("list").value(), "true")) {
        for (pugi::xml_node item = range.child("item"); item; item = item.next_sibling("item")) {
            std::string t = item.text().get();
            // Empty list items take the same mark that Walk gives empty parameter values, so the
            // two can match.
            if (t.empty()) t = std::string(CEmpty);
            if (IEquals(t, I)) return true;
        }
        return false;
    }
    const pugi::xml_node low = range.child("low"), high = range.child("high");
    // Limits count only as a pair; with one missing, the value passes.
    if (!low || !high) return true;
    min = low.text().get();
    max = high.text().get();
    if (I == CEmpty) return true;
    switch (GetXTRecTyp(FirstDescendant(element, "type").text().get())) {
    case grtFloat: {
        const double v = DotFloat(I);
        return !(DotFloat(min) > v || DotFloat(max) < v);
    }
    case grtInteger:
    case grtBoolean: return IntegerInRange<int32_t>(I, min, max, ParseInt32Text);
    // Unsigned values need their own parser, since those above 2147483647 do not fit int32_t.
    case grtUint32: return IntegerInRange<uint32_t>(I, min, max, ParseUInt32Text);
    default: return true;
    }
}

} // namespace mv
