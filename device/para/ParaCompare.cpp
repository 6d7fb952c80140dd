#include "ParaCompare.h"

#include "MvSettingStr.h"
#include "ParaHelper.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <climits>
#include <limits>
#include <cmath>
#include <strings.h>

namespace mv {

namespace mv_paracompare_detail {

constexpr const char* SStandard = "Standard";

bool IEquals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Shown(const std::string& v) { return v == CEmpty ? std::string() : v; }

// The visibility level reduced to a signed 8-bit number; false when the element has none.
bool ImportLevel(const pugi::xml_node& child, int8_t& level)
{
    const pugi::xml_node vis = FirstDescendant(child, "visibility");
    if (!vis) return false;
    int32_t v = 0;
    if (!ParseInt32Text(vis.text().get(), v)) v = 0;
    level = static_cast<int8_t>(v);
    return level <= 2;
}

std::string PathKey(const std::vector<std::string>& path)
{
    std::string key;
    for (size_t i = path.size() > 3 ? path.size() - 3 : 0; i < path.size(); ++i) key += path[i];
    return key;
}

std::string FloatText(double v) { return fmt::format("{:.15g}", v); }

// A non-empty minimum above the value, or a maximum (empty: the type's largest) below it, makes
// it inadmissible; texts that are no numbers read as 0.
template <class T>
bool IntegerInRange(const std::string& I, const std::string& min, const std::string& max,
                    bool (*parse)(std::string_view, T&))
{
    T v = 0, lo = 0, hi = std::numeric_limits<T>::max();
    if (!parse(I, v)) v = 0;
    if (!min.empty()) {
        if (!parse(min, lo)) lo = 0;
        if (lo > v) return false;
    }
    if (!max.empty() && !parse(max, hi)) hi = 0;
    return !(hi < v);
}

double DotFloat(const std::string& s)
{
    double v = 0;
    return ParseFloatText(s, '.', v) ? v : 0;
}

} // namespace mv_paracompare_detail

using namespace mv_paracompare_detail;

void TParaCompare::ReadXMLParaFile(const pugi::xml_document& Doc, bool Compare)
{
    const pugi::xml_node sys = FindSysNode(Doc);
    if (!sys) return;
    std::vector<std::string> path;
    Walk(sys, -1, Compare, path);
}

void TParaCompare::Walk(const pugi::xml_node& element, int parentItem, bool compare, std::vector<std::string>& path)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const pugi::xml_attribute idAttr = child.attribute("id");
        std::string idText, name;
        if (idAttr) {
            idText = idAttr.value();
            path.push_back(idText);
            if (Designation) name = Designation(idText);
        }
        const auto pop = [&] {
            if (idAttr && !path.empty()) path.pop_back();
        };
        const std::string_view kind = child.name();
        if (kind == "parameter" || kind == "datapoint") {
            const bool dp = kind == "datapoint";
            int8_t level = 0;
            if (ImportLevel(child, level)) {
                const pugi::xml_node valNode = child.child(dp ? "rec" : "value");
                std::string value = valNode.text().get();
                if (value.empty() && !dp) value = std::string(CEmpty);
                const std::string key = PathKey(path);
                if (compare) {
                    const bool isFloat = !dp && IEquals(child.child("type").text().get(), "float");
                    CompareValue(child, valNode, name, key, idText, value, level, dp, isFloat, parentItem);
                } else if (!FCompareDictImp.emplace(key, value).second) {
                    throw EParaCompareError(fmt::format("Doppelter Schlüssel {} in der Importdatei", key));
                }
            }
        } else if (kind == "group" || kind == "swmodule") {
            int item = -1;
            if (compare) {
                TCompareItem it;
                it.Text = name;
                if (kind == "group") {
                    it.Parent = parentItem;
                } else {
                    it.Module = idText;
                }
                item = static_cast<int>(Items.size());
                Items.push_back(std::move(it));
                if (kind == "swmodule") FSWModulTVList.push_back(item);
            }
            Walk(child, item, compare, path);
        }
        pop();
    }
}

void TParaCompare::CompareValue(const pugi::xml_node& element, const pugi::xml_node& valNode, const std::string& name,
                                const std::string& key, const std::string& idText, const std::string& value,
                                int8_t level, bool isDataPoint, bool isFloat, int parentItem)
{
    const auto imp = FCompareDictImp.find(key);
    if (imp == FCompareDictImp.end() || imp->second.empty()) return;
    TCompareRec rec;
    rec.ValNode = valNode;
    rec.NodeName = name;
    rec.OriVal = value;
    rec.ImportVal = imp->second;
    rec.ID = idText;
    rec.Visibility = level;
    rec.IsFloatVal = isFloat;
    std::string text = name;
    if (!Differs(element, isDataPoint, isFloat, rec.OriVal, rec.ImportVal, text)) return;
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

bool TParaCompare::Differs(const pugi::xml_node& element, bool isDataPoint, bool isFloat, std::string& O,
                           std::string& I, std::string& N)
{
    bool diff = false, valid = false;
    std::string min, max;
    if (isFloat) {
        const double o = DotFloat(O), i = DotFloat(I);
        if (std::fabs(o - i) > 0.00001) {
            diff = true;
            I = FloatText(i);
            O = FloatText(o);
            valid = Admissible(element, I, min, max);
        }
    } else if (O != I) {
        diff = true;
        if (isDataPoint) {
            int32_t v = 0;
            if (!ParseInt32Text(I, v))
                throw EParaCompareError(fmt::format("'{}' ist keine ganze Zahl ({})", I, N));
            valid = v == 0 || v == 1;
        } else {
            valid = Admissible(element, I, min, max);
        }
    }
    // the same value: nothing to say (the caller drops the texts)
    if (!diff) return false;
    // A secret is never shown, in the dialog or the message.
    const bool secret = GetXTRecTyp(element.child("type").text().get()) == grtsecret;
    const auto show = [secret](const std::string& v) { return secret ? std::string(v.empty() ? 0 : 4, '*') : Shown(v); };
    if (valid) {
        N = fmt::sprintf("%s: %s [%s]", N, show(I), show(O));
        return diff;
    }
    const std::string def = element.child("default").text().get();
    if (diff && !isDataPoint)
        FInvalidImportList.push_back(fmt::sprintf("%s = %s [%s - min: %s / max: %s]", N, show(def), show(I), min, max));
    N = fmt::sprintf("(%s) - %s: %s  [%s]", SStandard, N, show(def), secret ? show(O) : O);
    I = def;
    return diff;
}

bool TParaCompare::Admissible(const pugi::xml_node& element, const std::string& I, std::string& min, std::string& max)
{
    const pugi::xml_node range = element.child("range");
    if (!range) return true;
    if (IEquals(range.attribute("list").value(), "true")) {
        for (pugi::xml_node item = range.child("item"); item; item = item.next_sibling("item")) {
            std::string t = item.text().get();
            if (t.empty()) t = std::string(CEmpty);
            if (IEquals(t, I)) return true;
        }
        return false;
    }
    const pugi::xml_node low = range.child("low"), high = range.child("high");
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
    case grtUint32: return IntegerInRange<uint32_t>(I, min, max, ParseUInt32Text);
    default: return true;
    }
}

} // namespace mv
