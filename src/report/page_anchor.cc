// Entry ids made from names.
#include "report/page_anchor.h"

namespace {

// Leaves out '_' and '~', which anchor_id and unique_anchor put in themselves: a name holding
// either is escaped and can't imitate an escape or a numbered suffix.
bool is_kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

} // namespace

std::string anchor_id(std::string_view kind, std::string_view name) {
    constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(kind.size() + 1 + name.size());
    id += kind;
    id += '-';
    for (const char ch : name) {
        // Unsigned, so that a byte from 0x80 up gives digit indexes of 0 to 15 rather than
        // negative ones.
        const auto c = static_cast<unsigned char>(ch);
        if (is_kept(c)) {
            id += ch;
        } else {
            // Two digits for each byte: "a_b" of kind "proc" becomes "proc-a_5fb".
            id += '_';
            id += digits[c >> 4];
            id += digits[c & 15];
        }
    }
    return id;
}

std::string unique_anchor(anchor_set& anchors, std::string_view kind, std::string_view name) {
    const std::string id = anchor_id(kind, name);
    if (anchors.used.insert(id).second)
        return id;
    // The first holder keeps the plain id; later ones get "~2", "~3" and so on, until an insert
    // succeeds.
    for (int n = 2;; ++n) {
        std::string numbered = id + '~' + std::to_string(n);
        if (anchors.used.insert(numbered).second)
            return numbered;
    }
}

template <typename Entry>
static std::vector<std::string> ids_of(anchor_set& anchors, const registry<Entry>& reg,
                                       std::string_view kind, bool procedure) {
    std::vector<std::string> ids;
    ids.reserve(reg.size());
    for (const auto& [key, entry] : reg) {
        std::string_view name = entry.name;
        // Without the suffix, "init()" and "init" both ask for "proc-init", and the second gets
        // "proc-init~2".
        if (procedure && name.ends_with("()"))
            name.remove_suffix(2);
        ids.push_back(unique_anchor(anchors, kind, name));
    }
    return ids;
}

// One set serves all the lists, so no id repeats between them. Each list follows its registry's
// iteration order, and that order decides which duplicate is numbered.
entry_ids name_entries(const cross_reference& xref) {
    anchor_set anchors;
    entry_ids ids;
    ids.scripts = ids_of(anchors, xref.scripts, "script", false);
    ids.procs = ids_of(anchors, xref.procs, "proc", true);
    ids.unresolved_scripts = ids_of(anchors, xref.unresolved_scripts, "unresolved-script", false);
    ids.unresolved_procs = ids_of(anchors, xref.unresolved_procs, "unresolved-proc", true);
    for (const std::string& name : xref.unused_scripts)
        ids.unused.push_back(unique_anchor(anchors, "unused", name));
    return ids;
}
