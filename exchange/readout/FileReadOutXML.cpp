/*
 * Loads an XML document and answers questions by id: single lookups that search the tree, a
 * dictionary of struct nodes, and text lists that a worker thread can fill. SetLangFile swaps in a
 * new document only after it has parsed, and calls DocChanged first so that nothing still uses the
 * old one. The dictionary holds nodes that point into the document, while the language lists copy
 * their strings, so FillLists can release it. FLstDone tells readers when those lists may be read.
 */
#include "FileReadOutXML.h"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>

#include "MvEnumWords.h"
#include "MvMessClass.h"

namespace mv {

namespace {

// Unsigned decimal as the attribute gives it, low 32 bits kept; 0 when it is no number.
uint32_t AttrUInt(const pugi::xml_attribute& a)
{
    std::string_view s = a.value();
    uint64_t v = 0;
    if (s.empty()) return 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be digits: "12a" gives 0. "4294967297" fits 64 bits and is then cut to
    // 1.
    if (ec != std::errc{} || p != s.data() + s.size()) return 0;
    return static_cast<uint32_t>(v);
}

int32_t ExtractVersion(const pugi::xml_document& doc)
{
    const pugi::xml_node rev = doc.select_node("//revision").node();
    if (!rev) return 0;
    std::string_view s = rev.first_child().value();
    const size_t b = s.find(' ');
    if (b == std::string_view::npos) return 0;
    s.remove_prefix(b + 1);
    // The number is the second word of the text: "Rev 123 x" gives 123.
    s = s.substr(0, s.find(' '));
    int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && p == s.data() + s.size() ? v : 0;
}

bool FindLine(const std::vector<std::string>& lst, const std::string& name, std::string* value)
{
    // The '=' must stand right behind the name, so that 1 does not match the line "12=abc".
    for (const auto& l : lst)
        if (l.size() > name.size() && l[name.size()] == '=' && l.compare(0, name.size(), name) == 0) {
            if (value) *value = l.substr(name.size() + 1);
            return true;
        }
    return false;
}

}  // namespace

void TBaseXML::SetLangFile(const std::string& FN, TReadResult* Res)
{
    TReadResult res;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FN, ec)) {
        PassResult(Res, std::move(res));
        return;
    }
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result pr = doc->load_file(FN.c_str());
    if (!pr) {
        res.Fail(roBad, fmt::format("{}: {} at byte {}", FN, pr.description(), pr.offset));
        PassResult(Res, std::move(res));
        return;
    }
    // Comes before FFN and FStructFile change: a running worker uses both, and stored struct nodes
    // would point into a freed document.
    DocChanged();
    FFN = FN;
    FStructFile = std::move(doc);
    FVerNum = ExtractVersion(*FStructFile);
    PassResult(Res, std::move(res));
}

pugi::xml_node TBaseXML::IdToNode(uint32_t id) const
{
    if (!FStructFile) return {};
    // The id is compared as text: an attribute "007" is not found for 7, though AttrUInt reads it
    // as 7.
    const std::string xpath = "//*[@id='" + std::to_string(id) + "']";
    return FStructFile->select_node(xpath.c_str()).node();
}

std::string TBaseXML::GetSubValue(pugi::xml_node IDNode, std::string_view NodeName) const
{
    if (!IDNode) return {};
    for (pugi::xml_node c = IDNode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && SameTextAZ(c.name(), NodeName) && c.first_child())
            return c.first_child().value();
    return {};
}

bool TBaseXML::GetMvClsSym(uint32_t id, std::vector<std::string>& MvLst) const
{
    const std::string key = std::to_string(id);
    std::string sym;
    if (FindLine(MvLst, key, &sym)) return !sym.empty();
    sym.clear();
    bool found = false;
    if (const pugi::xml_node node = IdToNode(id)) {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && SameTextAZ(c.name(), "short")) {
                sym = c.first_child().value();
                found = true;
                break;
            }
    }
    // A miss is stored too, as "7=", so the next call for 7 with this list returns false without
    // searching the document.
    MvLst.push_back(fmt::format("{}={}", id, sym));
    return found;
}

void TBaseXML::FillTxtLst(uint32_t id, std::vector<std::string>& TxtLst) const
{
    const std::string key = std::to_string(id);
    if (FindLine(TxtLst, key, nullptr)) return;
    const std::string txt = GetSubValue(IdToNode(id), "TEXT");
    if (!txt.empty()) TxtLst.push_back(fmt::format("{}={}", id, txt));
}

void TStrucXML::CreateStrucList()
{
    ClearStrucList();
    auto lst = std::make_unique<TStrucList>();
    if (FStructFile) {
        const pugi::xml_node sys = FStructFile->child("system");
        for (pugi::xml_node n = sys.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element || std::string_view(n.name()) != "struct") continue;
            const uint32_t id = AttrUInt(n.attribute("id"));
            // A struct without a readable id counts as 0, so two of them also throw. The list
            // reaches FStrucList only when it is complete.
            if (!lst->emplace(id, n).second) throw EStrucXMLError(fmt::format("struct id {} given twice", id));
        }
    }
    FStrucList = std::move(lst);
}

// ---- language lists ----

void TXMLLangu::THashedList::Add(const std::string& name, const std::string& value)
{
    Lines.push_back(name + "=" + value);
    Index.emplace(name, value);
}

std::string TXMLLangu::THashedList::Value(const std::string& name) const
{
    auto it = Index.find(name);
    return it != Index.end() ? it->second : std::string();
}

TXMLLangu::~TXMLLangu()
{
    // Destroying a std::thread that is still joinable ends the program, and the worker still uses
    // the members.
    WaitLists();
}

void TXMLLangu::WaitLists()
{
    if (FWorker.joinable()) FWorker.join();
}

void TXMLLangu::FillLists(const std::string& TextNode)
{
    if (!FStructFile) {
        // the document was released by the previous call: it is read again from its file
        auto doc = std::make_unique<pugi::xml_document>();
        if (!doc->load_file(FFN.c_str())) {
            FLstDone.store(true, std::memory_order_release);  // the earlier lists stay
            return;
        }
        FStructFile = std::move(doc);
    }
    FLangLst.Clear();
    FShortLst.Clear();
    for (pugi::xml_node n = FStructFile->select_node("/lang/obj").node(); n; n = n.next_sibling()) {
        if (!n.first_attribute()) continue;
        const std::string id = n.attribute("id").value();
        // Searches all levels below the entry, and the name must match in case, unlike in
        // GetSubValue.
        const pugi::xml_node t = n.find_node([&TextNode](pugi::xml_node d) {
            return d.type() == pugi::node_element && TextNode == d.name();
        });
        if (t && t.first_child()) FLangLst.Add(id, t.first_child().value());
        pugi::xml_node s = n.find_node([](pugi::xml_node d) {
            return d.type() == pugi::node_element && std::string_view(d.name()) == "short";
        });
        if (s && s.first_child()) FShortLst.Add(id, s.first_child().value());
    }
    ReleaseDoc();
    // Set last: this store pairs with the acquire load in LstDone, so a reader that sees true also
    // sees the filled lists.
    FLstDone.store(true, std::memory_order_release);
}

void TXMLLangu::XMLtoLst(bool AsThread, const std::string& TextNode)
{
    // Assigning to a thread that is still joinable would end the program, and the worker may be
    // changing FStructFile, which is read next.
    WaitLists();
    if (!FStructFile && FFN.empty()) return;
    FLstDone.store(false, std::memory_order_release);
    // The worker gets its own copy of TextNode, because this call may return before the worker
    // reads it.
    if (AsThread)
        FWorker = std::thread([this, TextNode] { FillLists(TextNode); });
    else
        FillLists(TextNode);
}

std::string TXMLLangu::IdToText(std::string_view id) const
{
    if (LstDone()) {
        std::string v = FLangLst.Value(std::string(id));
        // An unknown id and one with an empty text look alike here; both fall through to
        // StrToHexToStr.
        if (!v.empty()) return v;
    }
    return StrToHexToStr(id);
}

std::string TXMLLangu::IdToShort(std::string_view id) const
{
    if (LstDone()) {
        std::string v = FShortLst.Value(std::string(id));
        if (!v.empty()) return v;
    }
    return StrToHexToStr(id);
}

std::string TXMLLangu::StrToHexToStr(std::string_view Input)
{
    return TMessClass::StrToHexToStr(Input);
}

}  // namespace mv
