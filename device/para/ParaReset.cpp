/*
 * Puts the parameters and data points of the set's modules back to their default texts.
 * ResetToDefaults picks the modules, ResetNode descends through their groups, and SetDefVal
 * rewrites one leaf and keeps the change list in step. Only existing text nodes are rewritten.
 */
#include "ParaReset.h"

#include <strings.h>

namespace mv {

namespace mv_parareset_detail {

bool SameTextReset(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The text child of an element, or none.
pugi::xml_node TextChild(const pugi::xml_node& n)
{
    const pugi::xml_node c = n.first_child();
    return c && (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) ? c : pugi::xml_node();
}

} // namespace mv_parareset_detail

using namespace mv_parareset_detail;

void ResetToDefaults(pugi::xml_document& doc, TChangeList& changes)
{
    const pugi::xml_node sys = FindSysNode(doc);
    if (!sys) return;
    for (pugi::xml_node m = sys.first_child(); m; m = m.next_sibling()) {
        const char* id = m.attribute("id").value();
        if (!*id || std::string_view(m.name()) != "swmodule" || SameTextReset(id, CNetworkModuleID)) continue;
        ResetNode(id, m, changes);
    }
}

// `parentID` is the id of the module or group directly above; a nested group passes its own id
// down, as it is part of the change list key.
void ResetNode(const std::string& parentID, pugi::xml_node element, TChangeList& changes)
{
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (SameTextReset(c.name(), "datapoint"))
            SetDefVal(parentID, c, c.child("default"), c.child("rec"), changes);
        else if (SameTextReset(c.name(), "parameter"))
            SetDefVal(parentID, c, c.child("default"), c.child("value"), changes);
        else if (SameTextReset(c.name(), "group"))
            ResetNode(c.attribute("id").value(), c, changes);
    }
}

void SetDefVal(const std::string& parentID, const pugi::xml_node& element, const pugi::xml_node& def,
               pugi::xml_node target, TChangeList& changes)
{
    const pugi::xml_node d = TextChild(def);
    pugi::xml_node t = TextChild(target);
    // A leaf lacking either text is left as it is, with no entry made.
    if (!d || !t) return;
    if (SameTextReset(t.value(), d.value())) return;
    const std::string id = element.attribute("id").value();
    const auto it = changes.find(id + parentID);
    if (it != changes.end()) {
        // With 5 changed to 7, the entry holds 5: a default of 5 removes it, a default of 9 leaves
        // it holding 5.
        if (SameTextReset(d.value(), it->second.OriVal.c_str())) changes.erase(it);
    } else {
        changes[id + parentID] = ChangeListRec(id, parentID, t.value());
    }
    // Comes last because the new entry above takes the old text from `t`.
    t.set_value(d.value());
}

} // namespace mv
