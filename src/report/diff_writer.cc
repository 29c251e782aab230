// The changes between two models, each placed in the version that has it.
#include "report/diff_writer.h"

#include "common/name_field.h"
#include "common/version.h"
#include "report/text_encoding.h"
#include "xref/entries.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// The order changes of one place are written in.
enum class change_kind {
    script_added,
    script_removed,
    unused_added,
    unused_removed,
    procedure_added,
    procedure_removed,
    procedure_moved,
    call_added,
    call_removed,
    became_unresolved,
    unresolved_added,
    became_resolved,
    unresolved_removed,
    became_dead,
    became_live,
    problem_added,
    problem_removed,
};

std::string_view change_name(change_kind kind) {
    switch (kind) {
    case change_kind::script_added:
        return "script added";
    case change_kind::script_removed:
        return "script removed";
    case change_kind::unused_added:
        return "unused script file added";
    case change_kind::unused_removed:
        return "unused script file removed";
    case change_kind::procedure_added:
        return "procedure added";
    case change_kind::procedure_removed:
        return "procedure removed";
    case change_kind::procedure_moved:
        return "procedure moved";
    case change_kind::call_added:
        return "call added";
    case change_kind::call_removed:
        return "call removed";
    case change_kind::became_unresolved:
        return "became unresolved";
    case change_kind::unresolved_added:
        return "unresolved added";
    case change_kind::became_resolved:
        return "became resolved";
    case change_kind::unresolved_removed:
        return "unresolved removed";
    case change_kind::became_dead:
        return "became dead";
    case change_kind::became_live:
        return "became live";
    case change_kind::problem_added:
        return "problem added";
    case change_kind::problem_removed:
        return "problem removed";
    }
    return "";
}

// Where a change is, in the version that has it.
struct spot {
    std::string file{}; // after the version's folder
    int line = 1;
    int column = 1;
    std::string_view text{}; // the line, trimmed; empty when not kept
};

struct change {
    spot at{};
    change_kind kind = change_kind::script_added;
    bool in_new = true;
    std::string name{};           // what changed, as the report prints it
    std::string other{};          // the caller, the script it is in or moved from; or empty
    std::string to{};             // a procedure moved: the script it moved to
    std::string_view reference{}; // a call's kind, a problem's statement; or empty
    bool dead = false;            // an entry added: dead in its version
};

std::string key_of(std::string_view name) {
    std::string key(name);
    lowercase_name(key);
    return key;
}

std::string in_folder(const diff_version& v, std::string_view file) {
    if (!file.empty() && file.front() == '/')
        return std::string(file);
    return v.folder + std::string(file);
}

spot spot_at(const diff_version& v, const place& at) {
    const std::uint32_t script = v.xref.names.fold(at.script);
    const source_line found = find_line(v.sources, script, at.offset);
    spot s;
    s.file = in_folder(v, file_of(v.xref, v.sources, script));
    s.line = found.line > 0 ? found.line : std::max(at.line, 1);
    s.column = found.line > 0 ? found.column : 1;
    s.text = found.text;
    return s;
}

// Line 1 of a script of the model.
spot script_spot(const diff_version& v, std::string_view name) {
    const std::uint32_t fold = find_fold(v.xref.names, name);
    return spot_at(v, {fold, NO_NAME, 1, 0});
}

spot definition_spot(const diff_version& v, const proc_entry& proc) {
    if (proc.definitions.empty())
        return {};
    const definition_site& site = proc.definitions.front();
    return spot_at(v, {site.script, NO_NAME, site.line, site.offset});
}

// The entries of a registry by key.
template <typename Entry>
std::unordered_map<std::string, const Entry*> by_key(const registry<Entry>& reg) {
    std::unordered_map<std::string, const Entry*> keyed;
    keyed.reserve(reg.size());
    for (const auto& [id, entry] : reg)
        keyed.emplace(key_of(entry.name), &entry);
    return keyed;
}

// A statement of one version: the reference or problem, where it is, the text of its line.
struct statement_at {
    place at;
    std::string_view text;
};

// The statements of one version by what they link: "holder\0target\0kind".
using statement_groups = std::unordered_map<std::string, std::vector<statement_at>>;

std::string holder_name(const cross_reference& xref, const place& at) {
    return std::string(entry_name(xref, holder_of(xref, at)));
}

struct version_facts {
    statement_groups calls;
    statement_groups problems;
    // The first reference of each name it names, by key: where an unresolved name is.
    std::unordered_map<std::string, place> first_named;
};

version_facts facts_of(const diff_version& v) {
    version_facts facts;
    const cross_reference& xref = v.xref;
    for (const reference& ref : xref.references) {
        const std::string target = key_of(xref.names.text(ref.target));
        facts.first_named.emplace(target, ref.from);
        std::string key = key_of(holder_name(xref, ref.from));
        key += '\0';
        key += target;
        key += '\0';
        key += reference_kind_name(ref.kind);
        const std::uint32_t script = xref.names.fold(ref.from.script);
        facts.calls[key].push_back({ref.from, find_line(v.sources, script, ref.from.offset).text});
    }
    for (const problem& p : xref.problems) {
        std::string key = key_of(holder_name(xref, p.at));
        key += '\0';
        key += statement_name(p.statement);
        const std::uint32_t script = xref.names.fold(p.at.script);
        facts.problems[key].push_back({p.at, find_line(v.sources, script, p.at.offset).text});
    }
    return facts;
}

// The statements of a group that the other version has not: those of the same line text
// first match each other, then the rest pair in reading order. What is left over is returned.
std::vector<const statement_at*> unmatched(const std::vector<statement_at>& mine,
                                           const std::vector<statement_at>* theirs) {
    std::vector<const statement_at*> left;
    if (theirs == nullptr) {
        for (const statement_at& s : mine)
            left.push_back(&s);
        return left;
    }
    std::unordered_map<std::string_view, int> texts;
    for (const statement_at& s : *theirs)
        ++texts[s.text];
    std::vector<const statement_at*> unpaired;
    for (const statement_at& s : mine) {
        int& count = texts[s.text];
        if (count > 0)
            --count;
        else
            unpaired.push_back(&s);
    }
    std::size_t their_unpaired = 0;
    for (const auto& [text, count] : texts)
        their_unpaired += static_cast<std::size_t>(count);
    // The surplus is the last of them: a statement added below the others.
    for (std::size_t i = their_unpaired; i < unpaired.size(); ++i)
        left.push_back(unpaired[i]);
    return left;
}

// Splits a statement group's key back into its parts.
std::vector<std::string_view> key_parts(std::string_view key) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t zero = key.find('\0');
        parts.push_back(key.substr(0, zero));
        if (zero == std::string_view::npos)
            return parts;
        key.remove_prefix(zero + 1);
    }
}

struct differ {
    const diff_version& old_v;
    const diff_version& new_v;
    std::vector<change> changes;

    const diff_version& side(bool in_new) const { return in_new ? new_v : old_v; }

    void scripts() {
        const auto old_scripts = by_key(old_v.xref.scripts);
        const auto new_scripts = by_key(new_v.xref.scripts);
        for (const bool in_new : {true, false}) {
            const auto& mine = in_new ? new_scripts : old_scripts;
            const auto& theirs = in_new ? old_scripts : new_scripts;
            for (const auto& [key, script] : mine) {
                const auto other = theirs.find(key);
                if (other == theirs.end()) {
                    change c{script_spot(side(in_new), script->name),
                             in_new ? change_kind::script_added : change_kind::script_removed,
                             in_new, std::string(script->name)};
                    c.dead = script->dead;
                    changes.push_back(std::move(c));
                } else if (in_new && script->dead != other->second->dead) {
                    changes.push_back(
                        {script_spot(new_v, script->name),
                         script->dead ? change_kind::became_dead : change_kind::became_live, true,
                         std::string(script->name)});
                }
            }
        }
    }

    void unused() {
        for (const bool in_new : {true, false}) {
            const cross_reference& mine = side(in_new).xref;
            const cross_reference& theirs = side(!in_new).xref;
            std::unordered_map<std::string, bool> known;
            for (const std::string& name : theirs.unused_scripts)
                known.emplace(key_of(name), true);
            for (std::size_t i = 0; i < mine.unused_scripts.size(); ++i) {
                if (known.contains(key_of(mine.unused_scripts[i])))
                    continue;
                spot at;
                at.file = in_folder(side(in_new), i < mine.unused_files.size()
                                                      ? mine.unused_files[i]
                                                      : mine.unused_scripts[i] + ".sc");
                changes.push_back({std::move(at),
                                   in_new ? change_kind::unused_added : change_kind::unused_removed,
                                   in_new, mine.unused_scripts[i]});
            }
        }
    }

    void procedures() {
        const auto old_procs = by_key(old_v.xref.procs);
        const auto new_procs = by_key(new_v.xref.procs);
        for (const bool in_new : {true, false}) {
            const auto& mine = in_new ? new_procs : old_procs;
            const auto& theirs = in_new ? old_procs : new_procs;
            for (const auto& [key, proc] : mine) {
                const auto other = theirs.find(key);
                const spot at = definition_spot(side(in_new), *proc);
                if (other == theirs.end()) {
                    change c{at,
                             in_new ? change_kind::procedure_added : change_kind::procedure_removed,
                             in_new, std::string(proc->name), std::string(proc->found_in)};
                    c.dead = proc->dead;
                    changes.push_back(std::move(c));
                    continue;
                }
                if (!in_new)
                    continue;
                if (name_compare(proc->found_in, other->second->found_in) != 0) {
                    change c{at, change_kind::procedure_moved, true, std::string(proc->name),
                             std::string(other->second->found_in)};
                    c.to = std::string(proc->found_in);
                    changes.push_back(std::move(c));
                }
                if (proc->dead != other->second->dead)
                    changes.push_back(
                        {at, proc->dead ? change_kind::became_dead : change_kind::became_live, true,
                         std::string(proc->name)});
            }
        }
    }

    void statements(const version_facts& old_facts, const version_facts& new_facts, bool calls) {
        for (const bool in_new : {true, false}) {
            const statement_groups& mine = calls ? (in_new ? new_facts : old_facts).calls
                                                 : (in_new ? new_facts : old_facts).problems;
            const statement_groups& theirs = calls ? (in_new ? old_facts : new_facts).calls
                                                   : (in_new ? old_facts : new_facts).problems;
            for (const auto& [key, group] : mine) {
                const auto other = theirs.find(key);
                const auto left =
                    unmatched(group, other == theirs.end() ? nullptr : &other->second);
                if (left.empty())
                    continue;
                const diff_version& v = side(in_new);
                for (const statement_at* s : left) {
                    const std::vector<std::string_view> parts = key_parts(key);
                    change c{spot_at(v, s->at),
                             calls ? (in_new ? change_kind::call_added : change_kind::call_removed)
                                   : (in_new ? change_kind::problem_added
                                             : change_kind::problem_removed),
                             in_new,
                             {}};
                    c.other = holder_name(v.xref, s->at);
                    if (calls) {
                        c.name = std::string(named(v, parts[1]));
                        c.reference = parts[2];
                    } else {
                        c.name = c.other;
                        c.reference = parts[1];
                    }
                    changes.push_back(std::move(c));
                }
            }
        }
    }

    // The name of a key as the model keeps it; the key itself if none is kept.
    static std::string_view named(const diff_version& v, std::string_view key) {
        const std::uint32_t fold = find_fold(v.xref.names, key);
        return fold == NO_FOLD ? key : v.xref.names.text(fold);
    }

    void unresolved(const version_facts& old_facts, const version_facts& new_facts) {
        for (const bool in_new : {true, false}) {
            const diff_version& mine = side(in_new);
            const diff_version& theirs = side(!in_new);
            const version_facts& facts = in_new ? new_facts : old_facts;
            const auto each = [&](const registry<unresolved_entry>& reg,
                                  const registry<unresolved_entry>& other_reg, bool procedure) {
                for (const auto& [id, entry] : reg) {
                    const std::string key = key_of(entry.name);
                    const std::uint32_t fold = find_fold(theirs.xref.names, key);
                    if (fold != NO_FOLD && other_reg.lookup_fold(fold) != nullptr)
                        continue;
                    // Whether the other version has it as an entry: it was or became resolved.
                    const bool entry_there =
                        fold != NO_FOLD &&
                        (procedure ? theirs.xref.procs.lookup_fold(fold) != nullptr
                                   : theirs.xref.scripts.lookup_fold(fold) != nullptr);
                    change c{{},
                             in_new ? (entry_there ? change_kind::became_unresolved
                                                   : change_kind::unresolved_added)
                                    : (entry_there ? change_kind::became_resolved
                                                   : change_kind::unresolved_removed),
                             in_new,
                             std::string(entry.name)};
                    if (!in_new && entry_there) {
                        // Resolved: where the new version has it.
                        c.in_new = true;
                        if (procedure)
                            c.at = definition_spot(theirs, *theirs.xref.procs.lookup_fold(fold));
                        else
                            c.at = script_spot(theirs, entry.name);
                    } else if (const auto first = facts.first_named.find(key);
                               first != facts.first_named.end()) {
                        c.at = spot_at(mine, first->second);
                    }
                    changes.push_back(std::move(c));
                }
            };
            each(mine.xref.unresolved_scripts, theirs.xref.unresolved_scripts, false);
            each(mine.xref.unresolved_procs, theirs.xref.unresolved_procs, true);
        }
    }
};

std::string description(const change& c) {
    std::string text(change_name(c.kind));
    text += ": ";
    switch (c.kind) {
    case change_kind::procedure_added:
    case change_kind::procedure_removed:
        text += c.name + " in " + c.other;
        break;
    case change_kind::procedure_moved:
        text += c.name + " from " + c.other + " to " + c.to;
        break;
    case change_kind::call_added:
    case change_kind::call_removed:
        text += c.other + " -> " + c.name;
        if (c.reference != "call")
            text += " (" + std::string(c.reference) + ")";
        break;
    case change_kind::problem_added:
    case change_kind::problem_removed:
        text += std::string(c.reference) +
                (c.reference == "autolib" ? " statement in " : " expression in ") + c.name;
        break;
    default:
        text += c.name;
        break;
    }
    if (c.dead)
        text += " (dead)";
    return text;
}

void put_optional(output& out, std::string_view text) {
    if (text.empty())
        out.put("null");
    else
        put_json_string(out, text);
}

} // namespace

std::size_t write_diff(const diff_version& old_version, const diff_version& new_version,
                       const diff_options& options, output& out) {
    differ d{old_version, new_version, {}};
    d.scripts();
    d.unused();
    d.procedures();
    const version_facts old_facts = facts_of(old_version);
    const version_facts new_facts = facts_of(new_version);
    d.statements(old_facts, new_facts, true);
    d.unresolved(old_facts, new_facts);
    d.statements(old_facts, new_facts, false);
    std::vector<change>& changes = d.changes;
    std::stable_sort(changes.begin(), changes.end(), [](const change& a, const change& b) {
        if (const int c = name_compare(a.at.file, b.at.file); c != 0)
            return c < 0;
        return std::tie(a.at.file, a.at.line, a.at.column, a.kind, a.name) <
               std::tie(b.at.file, b.at.line, b.at.column, b.kind, b.name);
    });
    if (options.json) {
        out.put("{\n  \"format\": 1,\n  \"kobril\": ");
        put_json_string(out, kobril_version);
        out.put(",\n  \"old\": ");
        put_json_string(out, old_version.folder);
        out.put(",\n  \"new\": ");
        put_json_string(out, new_version.folder);
        out.put(",\n  \"names\": ");
        out.put(new_version.xref.naming == proc_naming::full ? "\"full\"" : "\"report\"");
        out.put(",\n  \"changes\": [");
        bool first = true;
        for (const change& c : changes) {
            out.put(first ? "\n    " : ",\n    ");
            first = false;
            out.put("{\"change\": ");
            put_json_string(out, change_name(c.kind));
            out.put(", \"version\": ");
            out.put(c.in_new ? "\"new\"" : "\"old\"");
            out.put(", \"file\": ");
            put_json_string(out, c.at.file);
            out.put(", \"line\": ");
            out.put_number(c.at.line);
            out.put(", \"column\": ");
            out.put_number(c.at.column);
            out.put(", \"name\": ");
            put_json_string(out, c.name);
            out.put(", \"key\": ");
            put_json_string(out, key_of(c.name));
            out.put(", \"other\": ");
            put_optional(out, c.other);
            out.put(", \"to\": ");
            put_optional(out, c.to);
            out.put(", \"kind\": ");
            put_optional(out, c.reference);
            out.put(", \"dead\": ");
            out.put(c.dead ? "true" : "false");
            out.put(", \"text\": ");
            put_json_string(out, c.at.text);
            out.put('}');
        }
        out.put(first ? "]\n}\n" : "\n  ]\n}\n");
        return changes.size();
    }
    for (const change& c : changes) {
        put_visible_text(out, c.at.file);
        out.put(':');
        out.put_number(c.at.line);
        out.put(':');
        out.put_number(c.at.column);
        out.put(": ");
        put_visible_text(out, description(c));
        if (!c.at.text.empty()) {
            out.put(": ");
            put_visible_text(out, c.at.text);
        }
        out.put('\n');
    }
    return changes.size();
}
