// The site: the html page of the model as its index, and a page of each script's source in
// which every call and every script named is a link. The run reads the texts and writes the
// files; this only reads the model and the texts handed to it.
#pragma once

#include "common/worker_pool.h"
#include "report/output.h"
#include "report/page_anchor.h"
#include "report/source_links.h"
#include "xref/cross_reference.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The file in a site's folder that says kobril wrote it: only such a folder, or an empty one,
// is replaced by a new site.
inline constexpr std::string_view SITE_MARKER = ".kobril-site";
inline constexpr std::string_view SITE_MARKER_TEXT = "A site written by kobril; a new run replaces "
                                                     "this folder whole.\n";
inline constexpr std::string_view SITE_INDEX = "index.html";
inline constexpr std::string_view SITE_STYLE_FILE = "site.css";
inline constexpr std::string_view SITE_SCRIPT_FILE = "site.js";

// A page of a script's source.
struct site_page {
    std::string file; // the script's file as the run found it, the path it reads it by
    std::string path; // the page in the site: "src/", the file made safe, ".html"
    std::string href; // path as a URL path
    std::string name; // the entry's name, or the unused script's
    std::uint32_t script = NO_NAME; // the script entry shown; NO_NAME for an unused script
    std::uint32_t unused = NO_NAME; // its place among the unused scripts; NO_NAME for an entry
};

// What every page is written from, made once before any is.
struct site_plan {
    const cross_reference& xref;
    entry_ids ids = {};
    std::vector<const script_entry*> scripts = {}; // by entry number
    std::vector<const proc_entry*> procs = {};
    std::vector<const unresolved_entry*> unresolved_scripts = {};
    std::vector<const unresolved_entry*> unresolved_procs = {};
    std::vector<site_page> pages = {};
    std::vector<std::string> folders = {};              // the pages' folders, each after its parent
    std::vector<std::uint32_t> page_of_script = {};     // by script entry number; NO_NAME: none
    std::vector<std::vector<std::uint32_t>> refs = {};  // by page: the references made in it
    std::vector<std::vector<std::uint32_t>> probs = {}; // by page: the problems in it
    // By page: the words of its READLIB and WRITELIB lists (of xref.mentions), in offset order.
    std::vector<std::vector<std::uint32_t>> mentions = {};
    // By page: the definitions in it, as procedure number and place among its definitions.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> defs = {};
    std::vector<std::vector<std::uint32_t>> callers = {};    // by procedure: the calls of it
    std::vector<std::vector<std::uint32_t>> played_by = {};  // by script entry: references of it
    std::vector<std::vector<std::uint32_t>> unresolved = {}; // by unresolved procedure: calls of it
    source_links links = {};                                 // filled in by measure_page
};

// The pages of the model's scripts that were read, then of the unused scripts, whose files
// (in the order of the model's unused scripts) unused_files names.
site_plan plan_site(const cross_reference& xref, const std::vector<std::string>& unused_files);

// The first pass over a page's text (a script's bytes up to its first Ctrl-Z): the line of
// each place in it. Different pages may be measured on different threads at once.
void measure_page(site_plan& plan, std::size_t page, std::string_view text);

// A page of source, once every page is measured. read_whole: false when the text could not be
// read to its end, which the page says.
void write_source_page(const site_plan& plan, std::size_t page, std::string_view text,
                       bool read_whole, output& out);

// The index: the html page, each file and line it names linking into the source; formatted in
// blocks on pool's threads.
void write_site_index(const site_plan& plan, output& out, worker_pool* pool = nullptr);

// The style sheet and script every page of source shares.
std::string_view site_style();
std::string_view site_script();
