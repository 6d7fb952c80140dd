/*
 * Prunes a parsed parameter tree for export, counts its recorded datapoints and quotes text for
 * CSV. Pruning and secret removal alter the caller's document in place, while counting only reads
 * it. The functions share no state.
 */
#include "ParaExport.h"

#include <strings.h>

#include <unordered_set>

namespace mv {

namespace mv_paraexport_detail {

// Separators may repeat, so 1.234,5 passes; a lone minus has no digit and fails, as does -1e5 for
// its letter.
bool IsNumberText(const std::string& t)
{
    if (t.empty()) return false;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    bool digit = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            digit = true;
        else if (t[i] != '.' && t[i] != ',')
            return false;
    }
    return digit;
}

int CountBelow(const pugi::xml_node& group, const std::unordered_set<std::string>& mandatory)
{
    int n = 0;
    for (pugi::xml_node c = group.first_child(); c; c = c.next_sibling()) {
        const std::string_view name = c.name();
        if (name == "group") {
            if (!mandatory.count(c.attribute("id").value())) n += CountBelow(c, mandatory);
        } else if (name == "datapoint") {
            // Text that is no truth value throws here and ends the whole count.
            for (pugi::xml_node r = c.child("rec"); r; r = r.next_sibling("rec")) n += RecTruthText(r.text().get());
        }
    }
    return n;
}

} // namespace mv_paraexport_detail

using namespace mv_paraexport_detail;

void PruneToChanges(pugi::xml_node element, const TChangeList& changes)
{
    for (pugi::xml_node c = element.last_child(); c;) {
        // Fetched first, because c may be removed below.
        pugi::xml_node prev = c.previous_sibling();
        const std::string key = std::string(c.attribute("id").value()) + element.attribute("id").value();
        if (!changes.count(key)) {
            if (c.first_child()) PruneToChanges(c, changes);
            // Checked after the recursion, so an unlisted parent survives only if something below
            // it did. Unlisted text nodes go too; a listed element keeps its whole subtree.
            if (!c.first_child()) element.remove_child(c);
        }
        c = prev;
    }
}

void RemoveSecrets(pugi::xml_node root)
{
    std::vector<pugi::xml_node> secrets;
    // The type word matches in any case and with dashes ignored.
    for (const pugi::xpath_node& x : root.select_nodes(".//parameter[type]"))
        if (GetXTRecTyp(x.node().child("type").text().get()) == grtsecret) secrets.push_back(x.node());
    for (pugi::xml_node n : secrets) n.parent().remove_child(n);
}

std::string CsvCell(const std::string& text)
{
    std::string t = text;
    // Prefixed before quoting, so =A;B becomes "'=A;B" while -5,3 stays unchanged.
    if (!t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@') && !IsNumberText(t)) t = "'" + t;
    if (t.find_first_of(";\"\r\n") == std::string::npos) return t;
    std::string q = "\"";
    for (char c : t) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

int CountRecordedDatapoints(const pugi::xml_node& group)
{
    std::unordered_set<std::string> mandatory;
    // Only this group's own mandatory children are read, yet the set applies at every depth.
    for (pugi::xml_node m = group.child("mandatory"); m; m = m.next_sibling("mandatory")) mandatory.insert(m.text().get());
    return CountBelow(group, mandatory);
}

} // namespace mv
