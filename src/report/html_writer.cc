// The html view: one self-contained page of the model, entries linked, with a filter box.
#include "report/html_writer.h"

#include "report/text_encoding.h"
#include "xref/reference_index.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Short class names keep the page of a large application small: g a group of entries, e an
// entry (the filter's unit), f its file or definitions, x unresolved, u unused, d dead. A hidden
// entry or group keeps its boxes (content-visibility, not display), so showing it again costs
// little.
constexpr char STYLE_TEXT[] = R"(
:root{color-scheme:light dark;--m:#6b6b6b;--x:#b3261e;--r:#d8d8d8;--t:#fff6c4}
@media (prefers-color-scheme:dark){:root{--m:#a0a0a0;--x:#ff8a80;--r:#444;--t:#4a4420}}
[hidden]:not(.e,.g){display:none!important}
.e[hidden],.g[hidden]{content-visibility:hidden;contain-intrinsic-size:0;padding:0;border:0}
.g[hidden]{display:block}
li.e[hidden]{display:list-item}
body{margin:0;font:15px/1.45 system-ui,sans-serif;overflow-wrap:anywhere}
main,header{max-width:80em;margin:0 auto;padding:0 1em}
h1{font-size:1.4em;margin:.8em 0 .3em}
h2{font-size:1.15em;margin:1.6em 0 .2em;padding-bottom:.2em;border-bottom:2px solid var(--r)}
h2 small{color:var(--m);font-weight:normal}
.s{display:flex;flex-wrap:wrap;align-items:baseline;gap:.4em 1.4em;margin:0;padding:0;list-style:none}
.s b{font-size:1.2em}
#b{position:sticky;top:0;z-index:1;background:Canvas;margin:.6em auto 0;padding:.5em 1em;border-bottom:1px solid var(--r);max-width:80em}
#q{font:inherit;width:min(22em,70vw);padding:.2em .4em}
#n{color:var(--m);margin-left:.6em}
.k{color:var(--m);font-size:.85em;margin:.4em 0 0}
code,h3,dd{font-family:ui-monospace,Menlo,Consolas,monospace;font-size:.93em}
.g{content-visibility:auto;contain-intrinsic-size:auto 450em}
div.e{display:grid;grid-template-columns:minmax(9em,17em) 1fr;column-gap:1.5em;padding:.45em 0;border-bottom:1px solid var(--r);scroll-margin-top:3.5em;content-visibility:auto;contain-intrinsic-size:auto 4.5em}
div.e:target,li.e:target{background:var(--t)}
h3{margin:0;font-weight:600}
.f{grid-column:1;margin:0;color:var(--m);font-size:.85em}
dl{grid-column:2;grid-row:1/span 9;margin:0;display:grid;grid-template-columns:5.8em 1fr;gap:0 .6em}
dt{color:var(--m);font-size:.85em;padding-top:.1em}
dd{margin:0;color:var(--m)}
dd a{margin-left:.6em}
dd a:first-child{margin-left:0}
em{color:var(--m)}
a{color:LinkText;text-decoration:none}
a:hover{text-decoration:underline}
.x,.x a{color:var(--x)}
a.x::after,h3.x::after{content:"?";font-size:.75em;vertical-align:super;font-weight:bold}
.d h3,.d .f{color:var(--m);font-style:italic}
.d h3::after{content:" dead";font-size:.75em;font-weight:normal}
#v{margin-left:1.2em}
.u{columns:12em;padding:0;list-style:none}
.u li{color:var(--m)}
.u li::before{content:"\2218 "}
.p{padding-left:1.2em}
@media (max-width:44em){div.e{display:block}dl{grid-template-columns:5.2em 1fr;margin-top:.2em}body{font-size:14px}}
)";

// Filters names lowercased once, at most once a frame. A group left with no match is hidden
// whole and its entries are brought up to date only once it shows again: a large application
// has a hundred thousand entries. An off-screen group is sized by its matches meanwhile.
constexpr char SCRIPT_TEXT[] = R"(
(()=>{const d=document,q=d.getElementById('q'),n=d.getElementById('n'),v=d.getElementById('v'),
es=[...d.querySelectorAll('.e')],ns=es.map(e=>e.firstChild.textContent.toLowerCase()),gs=[],
dd=es.map(e=>e.classList.contains('d')),
gi=es.map(e=>{const g=e.parentNode;if(gs[gs.length-1]!==g)gs.push(g);return gs.length-1}),
hs=new Uint8Array(es.length),ds=new Uint8Array(es.length),gh=new Uint8Array(gs.length),
gc=new Int32Array(gs.length),gk=gs.map(()=>-1);let w=false;
function f(){w=false;const t=q.value.toLowerCase(),o=v.checked;let c=0;gc.fill(0);
for(let i=0;i<es.length;i++){const h=(t!==''&&!ns[i].includes(t))||(o&&!dd[i])?1:0;hs[i]=h;if(!h){c++;gc[gi[i]]++}}
for(let j=0;j<gs.length;j++){const h=gc[j]?0:1;if(h!==gh[j]){gh[j]=h;gs[j].hidden=h===1}
const k=(t||o)&&gc[j]?gc[j]:-1;if(k!==gk[j]){gk[j]=k;gs[j].style.containIntrinsicSize=k<0?'':k*4.5+'em'}}
for(let i=0;i<es.length;i++)if(hs[i]!==ds[i]&&!gh[gi[i]]){ds[i]=hs[i];es[i].hidden=hs[i]===1}
n.textContent=t||o?c+' of '+es.length+' entries':''}
const r=()=>{if(!w){w=true;requestAnimationFrame(f)}};q.addEventListener('input',r);v.addEventListener('change',r);
d.addEventListener('click',e=>{const a=e.target.closest('a[href^="#"]');
if(!a||!(q.value||v.checked))return;const t=d.getElementById(a.hash.slice(1));
if(t&&t.closest('[hidden]')){q.value='';v.checked=false;f()}});
d.addEventListener('keydown',e=>{if(e.key==='/'&&d.activeElement!==q){e.preventDefault();q.focus()}});
d.getElementById('b').hidden=false;if(q.value||v.checked)f()})();
)";

// Views made where they are used: a view kept in the program would be data the loader writes.
std::string_view style_text() { return {STYLE_TEXT, sizeof STYLE_TEXT - 1}; }
std::string_view script_text() { return {SCRIPT_TEXT, sizeof SCRIPT_TEXT - 1}; }

constexpr std::array<std::uint32_t, 64> SHA256_ROUNDS = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t rotate_right(std::uint32_t x, int n) { return x >> n | x << (32 - n); }

std::array<unsigned char, 32> sha256(std::string_view text) {
    std::string message(text);
    message += '\x80';
    while (message.size() % 64 != 56)
        message += '\0';
    const std::uint64_t bits = std::uint64_t{text.size()} * 8;
    for (int shift = 56; shift >= 0; shift -= 8)
        message += static_cast<char>(bits >> shift & 0xff);

    std::array<std::uint32_t, 8> hash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::array<std::uint32_t, 64> w{};
        for (int i = 0; i < 16; ++i) {
            for (int j = 0; j < 4; ++j)
                w[i] = w[i] << 8 | static_cast<unsigned char>(message[block + 4 * i + j]);
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 =
                rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ w[i - 15] >> 3;
            const std::uint32_t s1 =
                rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ w[i - 2] >> 10;
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::array<std::uint32_t, 8> v = hash;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 =
                rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^ rotate_right(v[4], 25);
            const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t t1 = v[7] + s1 + choice + SHA256_ROUNDS[i] + w[i];
            const std::uint32_t s0 =
                rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^ rotate_right(v[0], 22);
            const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            std::copy_backward(v.begin(), v.end() - 1, v.end());
            v[4] += t1;
            v[0] = t1 + s0 + majority;
        }
        for (int i = 0; i < 8; ++i)
            hash[i] += v[i];
    }
    std::array<unsigned char, 32> digest{};
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<unsigned char>(hash[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// The policy names the inline script and style by the base64 of their SHA-256.
void put_hash_source(output& out, std::string_view text) {
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::array<unsigned char, 32> digest = sha256(text);
    out.put("'sha256-");
    std::size_t i = 0;
    for (; i + 3 <= digest.size(); i += 3) {
        const std::uint32_t group = digest[i] << 16 | digest[i + 1] << 8 | digest[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out.put(digits[group >> shift & 63]);
    }
    // 32 bytes leave two: three digits and one pad.
    const std::uint32_t group = digest[i] << 16 | digest[i + 1] << 8;
    out.put(digits[group >> 18 & 63]);
    out.put(digits[group >> 12 & 63]);
    out.put(digits[group >> 6 & 63]);
    out.put("='");
}

enum class entry_kind : unsigned char { none, script, proc, unresolved_script, unresolved_proc };

// Ids are a kind and a number, never a name: any byte may be in a name.
constexpr std::string_view id_prefix(entry_kind kind) {
    switch (kind) {
    case entry_kind::none:
        return "";
    case entry_kind::script:
        return "s-";
    case entry_kind::proc:
        return "p-";
    case entry_kind::unresolved_script:
        return "us-";
    case entry_kind::unresolved_proc:
        return "up-";
    }
    return "";
}

struct target {
    entry_kind kind = entry_kind::none;
    std::uint32_t number = 0;
};

// By caller fold, the numbers of the references or problems it made, in reading order.
using by_caller = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct page {
    const cross_reference& xref;
    output& out;
    reference_index index;
    // The entry number of each fold in each registry; NO_NAME where it has none.
    std::vector<std::uint32_t> scripts, procs, unresolved_scripts, unresolved_procs;
    by_caller unresolved_made; // references that found no script or procedure
    by_caller problems_made;
    int in_group; // entries written in the open group; 0 when none is open
};

template <typename Entry>
std::vector<std::uint32_t> number_entries(const name_table& names, const registry<Entry>& reg) {
    std::vector<std::uint32_t> numbers(names.size(), NO_NAME);
    std::uint32_t number = 0;
    for (const auto& [key, entry] : reg) {
        const std::uint32_t fold = find_fold(names, entry.name);
        if (fold != NO_FOLD)
            numbers[fold] = number;
        ++number;
    }
    return numbers;
}

void add_caller(by_caller& list, const name_table& names, const place& at, std::size_t number) {
    const auto n = static_cast<std::uint32_t>(number);
    list.emplace_back(names.fold(at.script), n);
    if (at.proc != NO_NAME)
        list.emplace_back(names.fold(at.proc), n);
}

void sort_by_caller(by_caller& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::span<const std::pair<std::uint32_t, std::uint32_t>>
made_by(const page& p, const by_caller& list, std::string_view caller) {
    const std::uint32_t fold = find_fold(p.xref.names, caller);
    if (fold == NO_FOLD)
        return {};
    const auto range =
        std::equal_range(list.begin(), list.end(), std::make_pair(fold, 0u),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return {range.first, range.second};
}

target pick(const std::vector<std::uint32_t>& numbers, entry_kind kind, std::uint32_t fold) {
    if (fold < numbers.size() && numbers[fold] != NO_NAME)
        return {kind, numbers[fold]};
    return {};
}

// The entry a name of a list stands for. A script may be named with "(", and then the link
// pass took it for a procedure too, so such a name is a procedure first.
target target_of(const page& p, std::uint32_t fold, std::string_view name) {
    const bool call_form = name.find('(') != std::string_view::npos;
    const std::pair<const std::vector<std::uint32_t>*, entry_kind> order[] = {
        {call_form ? &p.procs : &p.scripts, call_form ? entry_kind::proc : entry_kind::script},
        {call_form ? &p.scripts : &p.procs, call_form ? entry_kind::script : entry_kind::proc},
        {&p.unresolved_scripts, entry_kind::unresolved_script},
        {&p.unresolved_procs, entry_kind::unresolved_proc},
    };
    for (const auto& [numbers, kind] : order) {
        const target t = pick(*numbers, kind, fold);
        if (t.kind != entry_kind::none)
            return t;
    }
    return {};
}

bool is_unresolved(entry_kind kind) {
    return kind == entry_kind::unresolved_script || kind == entry_kind::unresolved_proc;
}

void put_id(page& p, target t) {
    p.out.put(id_prefix(t.kind));
    p.out.put_number(t.number);
}

// A name as a link to its entry; one without an entry, such as *USER*, as plain text.
void put_name(page& p, target t, std::string_view name) {
    if (t.kind == entry_kind::none) {
        p.out.put("<span>");
        put_html_text(p.out, name);
        p.out.put("</span>");
        return;
    }
    p.out.put(is_unresolved(t.kind) ? "<a class=x href=#" : "<a href=#");
    put_id(p, t);
    p.out.put('>');
    put_html_text(p.out, name);
    p.out.put("</a>");
}

void put_named(page& p, std::uint32_t id) {
    const std::string_view name = p.xref.names.text(id);
    put_name(p, target_of(p, p.xref.names.fold(id), name), name);
}

// The kind and line of each reference, as "play 3,9; readlib 12"; repeats on a line once. A
// procedure call, the most frequent reference by far, shows its lines alone.
template <typename Numbers> void put_places(page& p, const Numbers& numbers) {
    bool first = true;
    reference_kind kind{};
    int line = 0;
    for (const auto& [key, number] : numbers) {
        const reference& ref = p.xref.references[number];
        if (!first && ref.kind == kind && ref.from.line == line)
            continue;
        p.out.put(first ? " " : ref.kind == kind ? "," : "; ");
        if ((first || ref.kind != kind) && ref.kind != reference_kind::proc_call) {
            p.out.put(reference_kind_name(ref.kind));
            p.out.put(' ');
        }
        p.out.put_number(ref.from.line);
        first = false;
        kind = ref.kind;
        line = ref.from.line;
    }
}

// The names of a list, each with where entry_name reads it or is read by it.
void put_name_list(page& p, const name_set& set, std::string_view entry_name, bool callers) {
    const name_table& names = p.xref.names;
    bool any = false;
    name_set_walk(names, set, [&](const name_node& node) {
        if (is_blank(names, node))
            return;
        if (any)
            p.out.put(' ');
        any = true;
        const std::string_view name = names.text(node.id);
        put_name(p, target_of(p, node.fold, name), name);
        put_places(p, callers ? references_between(p.index, p.xref, name, entry_name)
                              : references_between(p.index, p.xref, entry_name, name));
    });
    if (!any)
        p.out.put("<em>none</em>");
}

// The references of an entry that found nothing, grouped by what they name.
void put_unresolved_made(page& p, std::string_view caller) {
    const auto made = made_by(p, p.unresolved_made, caller);
    if (made.empty())
        return;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> refs(made.begin(), made.end());
    const name_table& names = p.xref.names;
    const auto target_of_ref = [&](const auto& r) { return p.xref.references[r.second].target; };
    std::stable_sort(refs.begin(), refs.end(), [&](const auto& a, const auto& b) {
        return name_compare(names.text(target_of_ref(a)), names.text(target_of_ref(b))) < 0;
    });
    p.out.put("<dt>unresolved<dd class=x>");
    for (auto it = refs.begin(); it != refs.end();) {
        const std::uint32_t fold = names.fold(target_of_ref(*it));
        auto end = std::find_if(
            it, refs.end(), [&](const auto& r) { return names.fold(target_of_ref(r)) != fold; });
        if (it != refs.begin())
            p.out.put(' ');
        const std::uint32_t id = target_of_ref(*it);
        const bool call = p.xref.references[it->second].kind == reference_kind::proc_call;
        target t = pick(call ? p.unresolved_procs : p.unresolved_scripts,
                        call ? entry_kind::unresolved_proc : entry_kind::unresolved_script, fold);
        put_name(p, t, names.text(id));
        put_places(p, std::span(it, end));
        it = end;
    }
}

void put_problem_text(page& p, const problem& pr) {
    p.out.put(statement_name(pr.statement));
    p.out.put(pr.statement == statement_kind::autolib ? " statement" : " expression");
}

void put_problems_made(page& p, std::string_view caller) {
    const auto made = made_by(p, p.problems_made, caller);
    if (made.empty())
        return;
    p.out.put("<dt>problems<dd class=x>");
    bool first = true;
    for (const auto& [fold, number] : made) {
        const problem& pr = p.xref.problems[number];
        if (!first)
            p.out.put("; ");
        first = false;
        put_problem_text(p, pr);
        p.out.put(" line ");
        p.out.put_number(pr.at.line);
    }
}

// The browser skips an off-screen group whole, so what a frame costs follows the number of
// groups, not of entries.
constexpr int GROUP_SIZE = 100;

void close_group(page& p) {
    if (p.in_group > 0)
        p.out.put("</div>\n");
    p.in_group = 0;
}

void open_entry(page& p, target t, std::string_view name, bool dead = false) {
    if (p.in_group == GROUP_SIZE)
        close_group(p);
    if (p.in_group++ == 0)
        p.out.put("<div class=g>\n");
    const bool unresolved = is_unresolved(t.kind);
    p.out.put(unresolved ? "<div class=\"e x\" id="
              : dead     ? "<div class=\"e d\" id="
                         : "<div class=e id=");
    put_id(p, t);
    p.out.put(unresolved ? "><h3 class=x>" : "><h3>");
    put_html_text(p.out, name);
    p.out.put("</h3>");
}

void put_script(page& p, const script_entry& entry, std::uint32_t number) {
    open_entry(p, {entry_kind::script, number}, entry.name, entry.dead);
    p.out.put("<p class=f>");
    if (entry.file.empty()) {
        p.out.put("not read");
    } else {
        put_html_text(p.out, entry.file);
        if (entry.read_failed) {
            p.out.put(" · read failed");
        } else {
            p.out.put(" · ");
            p.out.put_number(entry.lines);
            p.out.put(entry.lines == 1 ? " line" : " lines");
        }
    }
    p.out.put("</p><dl><dt>called by<dd>");
    put_name_list(p, entry.called_by, entry.name, true);
    p.out.put("<dt>calls<dd>");
    put_name_list(p, entry.calls, entry.name, false);
    put_unresolved_made(p, entry.name);
    put_problems_made(p, entry.name);
    p.out.put("</dl></div>\n");
}

void put_definitions(page& p, const proc_entry& entry) {
    p.out.put("<p class=f>");
    if (entry.definitions.empty()) {
        p.out.put("defined in ");
        put_name(p, pick(p.scripts, entry_kind::script, find_fold(p.xref.names, entry.found_in)),
                 entry.found_in);
    }
    for (std::size_t i = 0; i < entry.definitions.size(); ++i) {
        const definition_site& site = entry.definitions[i];
        p.out.put(i == 0 ? "defined in " : i == 1 ? "; redefined in " : ", ");
        put_named(p, site.script);
        p.out.put(" line ");
        p.out.put_number(site.line);
    }
    p.out.put("</p>");
}

void put_proc(page& p, const proc_entry& entry, std::uint32_t number) {
    open_entry(p, {entry_kind::proc, number}, entry.name, entry.dead);
    put_definitions(p, entry);
    p.out.put("<dl><dt>called by<dd>");
    put_name_list(p, entry.called_by, entry.name, true);
    p.out.put("<dt>calls<dd>");
    put_name_list(p, entry.calls, entry.name, false);
    put_unresolved_made(p, entry.name);
    put_problems_made(p, entry.name);
    p.out.put("</dl></div>\n");
}

void put_unresolved(page& p, const unresolved_entry& entry, target t) {
    open_entry(p, t, entry.name);
    p.out.put(t.kind == entry_kind::unresolved_script ? "<p class=f>no script file"
                                                      : "<p class=f>defined nowhere");
    p.out.put("</p><dl><dt>called by<dd>");
    put_name_list(p, entry.called_by, entry.name, true);
    p.out.put("</dl></div>\n");
}

void put_section_head(page& p, std::string_view id, std::string_view title, std::size_t count) {
    p.out.put("<section id=");
    p.out.put(id);
    p.out.put("><h2>");
    p.out.put(title);
    p.out.put(" <small>");
    p.out.put_number(static_cast<long long>(count));
    p.out.put("</small></h2>\n");
}

void put_count(page& p, std::string_view href, std::size_t count, std::string_view what) {
    p.out.put("<li><a href=#");
    p.out.put(href);
    p.out.put("><b>");
    p.out.put_number(static_cast<long long>(count));
    p.out.put("</b> ");
    p.out.put(what);
    p.out.put("</a>");
}

void put_head(page& p) {
    p.out.put("<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>\n"
              "<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; "
              "script-src ");
    put_hash_source(p.out, script_text());
    p.out.put("; style-src ");
    put_hash_source(p.out, style_text());
    p.out.put("; base-uri 'none'; form-action 'none'\">\n"
              "<meta name=viewport content=\"width=device-width,initial-scale=1\">\n"
              "<title>Module cross reference: ");
    put_html_text(p.out, p.xref.first_script);
    p.out.put("</title>\n<style>");
    p.out.put(style_text());
    p.out.put("</style></head>\n<body>\n");
}

void put_summary(page& p) {
    const cross_reference& xref = p.xref;
    p.out.put("<header><h1>Module cross reference</h1>\n<ul class=s>");
    put_count(p, "scripts", xref.scripts.size(), "scripts");
    put_count(p, "procedures", xref.procs.size(), "procedures");
    put_count(p, "unresolved", xref.unresolved_scripts.size() + xref.unresolved_procs.size(),
              "unresolved references");
    put_count(p, "unused", xref.unused_scripts.size(), "unused scripts");
    put_count(p, "problems", xref.problems.size(), "problems");
    p.out.put("<li>first script: ");
    const target first =
        pick(p.scripts, entry_kind::script, find_fold(xref.names, xref.first_script));
    put_name(p, first, xref.first_script);
    p.out.put("</ul>\n"
              "<p class=k>Beside each name, the lines where the reference is made: with the "
              "statement for play, readlib, autolib and the additional scripts file, alone for a "
              "procedure call.</p></header>\n"
              "<p id=b hidden><label>Filter names <input id=q type=search autocomplete=off "
              "spellcheck=false placeholder=\"part of a name\"></label><label><input id=v "
              "type=checkbox> dead only</label><output id=n></output></p>"
              "\n<main>\n");
}

void put_problems(page& p) {
    put_section_head(p, "problems", "Problems", p.xref.problems.size());
    if (p.xref.problems.empty()) {
        p.out.put("<p><em>none</em></p>");
    } else {
        p.out.put("<ul class=p>");
        for (const problem& pr : p.xref.problems) {
            p.out.put("<li class=x>");
            put_named(p, pr.at.script);
            p.out.put(" line ");
            p.out.put_number(pr.at.line);
            if (pr.at.proc != NO_NAME) {
                p.out.put(" in ");
                put_named(p, pr.at.proc);
            }
            p.out.put(": problems with ");
            put_problem_text(p, pr);
        }
        p.out.put("</ul>");
    }
    p.out.put("</section>\n");
}

void put_unused(page& p) {
    const cross_reference& xref = p.xref;
    put_section_head(p, "unused", "Unused scripts", xref.unused_scripts.size());
    if (xref.directory_unknown)
        p.out.put("<p class=x>cannot get current directory</p>");
    if (xref.unused_scripts.empty()) {
        p.out.put("<p><em>none</em></p>");
    } else {
        p.out.put("<ul class=u>");
        for (std::size_t i = 0; i < xref.unused_scripts.size(); ++i) {
            p.out.put("<li class=e id=u-");
            p.out.put_number(static_cast<long long>(i));
            p.out.put('>');
            put_html_text(p.out, xref.unused_scripts[i]);
            p.out.put("</li>\n");
        }
        p.out.put("</ul>");
    }
    p.out.put("</section>\n");
}

} // namespace

void write_html(const cross_reference& xref, output& out) {
    const name_table& names = xref.names;
    page p{xref,
           out,
           index_references(xref),
           number_entries(names, xref.scripts),
           number_entries(names, xref.procs),
           number_entries(names, xref.unresolved_scripts),
           number_entries(names, xref.unresolved_procs),
           {},
           {},
           0};
    for (std::size_t i = 0; i < xref.references.size(); ++i) {
        if (!xref.references[i].resolved)
            add_caller(p.unresolved_made, names, xref.references[i].from, i);
    }
    for (std::size_t i = 0; i < xref.problems.size(); ++i)
        add_caller(p.problems_made, names, xref.problems[i].at, i);
    sort_by_caller(p.unresolved_made);
    sort_by_caller(p.problems_made);

    put_head(p);
    put_summary(p);

    put_section_head(p, "scripts", "Scripts", xref.scripts.size());
    std::uint32_t number = 0;
    for (const auto& [key, entry] : xref.scripts)
        put_script(p, entry, number++);
    close_group(p);
    out.put("</section>\n");

    put_section_head(p, "procedures", "Procedures", xref.procs.size());
    if (xref.procs.empty())
        out.put("<p><em>none</em></p>");
    number = 0;
    for (const auto& [key, entry] : xref.procs)
        put_proc(p, entry, number++);
    close_group(p);
    out.put("</section>\n");

    put_section_head(p, "unresolved", "Unresolved references",
                     xref.unresolved_scripts.size() + xref.unresolved_procs.size());
    if (xref.unresolved_scripts.empty() && xref.unresolved_procs.empty())
        out.put("<p><em>none</em></p>");
    number = 0;
    for (const auto& [key, entry] : xref.unresolved_scripts)
        put_unresolved(p, entry, {entry_kind::unresolved_script, number++});
    number = 0;
    for (const auto& [key, entry] : xref.unresolved_procs)
        put_unresolved(p, entry, {entry_kind::unresolved_proc, number++});
    close_group(p);
    out.put("</section>\n");

    put_unused(p);
    put_problems(p);

    out.put("</main>\n<script>");
    out.put(script_text());
    out.put("</script>\n</body></html>\n");
    out.flush();
}
