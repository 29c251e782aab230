// DOS paths on a file system, with every directory listing read once.
#include "common/dos_files.h"

#include "common/dos_text.h"
#include "common/name_field.h"

#include <functional>
#include <mutex>
#include <string>

// Turns a DOS path into the POSIX path of something that exists, matching its components in turn
// against folder listings kept in dos_files. find_dos_path takes the lock and answers from
// found_paths when it can; otherwise it calls resolve, which gets its listings from listing_of.
// Neither of those two locks, so their callers must hold files.lock. read_dos_file looks a path up
// first and then reads with the lock released.
static bool is_separator(char c) { return c == '\\' || c == '/'; }

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

static std::string folded_name(std::string_view name) {
    std::string text(name);
    lowercase_name(text);
    return text;
}

// The map entry is made before the folder is read, so an unreadable folder is remembered too and
// not asked for again. The reference stays good when the map grows, since unordered_map does not
// move its elements.
static const directory_listing& listing_of(dos_files& files, const std::string& posix_dir) {
    auto [it, added] = files.listings.try_emplace(posix_dir);
    directory_listing& listing = it->second;
    if (!added)
        return listing;
    listing.readable = files.fs.list_folder(posix_dir, listing.entries);
    // The entries stay where they are from here on, so the indexes may view their names.
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const std::string& name = listing.entries[i].name;
        listing.exact.emplace(name, i);
        // With "Menu.sc" at 0 and "MENU.SC" at 1, both fold to "menu.sc"; the slot starts at 0 and
        // moves to 1, as "E" sorts before "e".
        auto [slot, fresh] = listing.folded.try_emplace(folded_name(name), i);
        // Two names that differ only in case: keep a fixed choice, not directory order.
        if (!fresh && name < listing.entries[slot->second].name)
            slot->second = i;
    }
    return listing;
}

std::size_t dos_name_start(std::string_view path) {
    std::size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
    for (std::size_t i = start; i < path.size(); ++i) {
        if (is_separator(path[i]))
            start = i + 1;
    }
    return start;
}

static std::optional<std::string> resolve(dos_files& files, std::string_view path) {
    // A zero byte would end the path early in a C call, so "main.sc\0.bak" could pass for
    // "main.sc".
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (path.size() >= 2 && path[1] == ':' && is_letter(path[0]))
        return std::nullopt;
    std::string posix = is_separator(path[0]) ? "/" : "";
    // What the listing says the last component is; a link or an unknown type is asked.
    entry_kind kind = entry_kind::unknown;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        const std::string_view component = path.substr(pos, end - pos);
        pos = end + 1;
        // Leading, doubled and trailing separators give empty components; skipping them leaves
        // kind as the last real component set it.
        if (component.empty())
            continue;
        std::string name(component);
        kind = entry_kind::unknown;
        if (name != "." && name != "..") {
            const directory_listing& listing = listing_of(files, posix.empty() ? "." : posix);
            // When the folder cannot be listed, the name goes on as written with its kind unknown,
            // and kind_of decides at the end: "main.sc\menu.sc" fails there.
            if (listing.readable) {
                auto exact = listing.exact.find(name);
                std::size_t index = 0;
                if (exact != listing.exact.end()) {
                    index = exact->second;
                } else {
                    auto match = listing.folded.find(folded_name(name));
                    if (match == listing.folded.end())
                        return std::nullopt;
                    index = match->second;
                }
                name = listing.entries[index].name;
                kind = listing.entries[index].kind;
            }
        }
        if (!posix.empty() && posix.back() != '/')
            posix += '/';
        posix += name;
    }
    if (posix.empty())
        return std::nullopt;
    if (kind == entry_kind::unknown && files.fs.kind_of(posix) == entry_kind::none)
        return std::nullopt;
    return posix;
}

const std::optional<std::string>& find_dos_path(dos_files& files, std::string_view path) {
    const std::size_t hash = std::hash<std::string_view>{}(path);
    // The high bits: the shard's index picks its slot by the low ones.
    found_paths_shard& shard = files.found[(hash >> 32) % dos_files::SHARDS];
    const auto path_of = [&shard](std::size_t i) -> std::string_view {
        return shard.paths[i].path;
    };
    {
        const std::lock_guard<std::mutex> held(shard.lock);
        if (const std::size_t* found = shard.index.find(path, path_of))
            return shard.paths[*found].posix;
    }
    std::optional<std::string> answer;
    {
        const std::lock_guard<std::mutex> held(files.lock);
        answer = resolve(files, path);
    }
    const std::lock_guard<std::mutex> held(shard.lock);
    // Another thread may have found it meanwhile: its answer is the same, and kept first.
    if (const std::size_t* found = shard.index.find(path, path_of))
        return shard.paths[*found].posix;
    shard.paths.push_back({std::string(path), std::move(answer)});
    shard.index.insert(shard.paths.size() - 1, path_of);
    return shard.paths.back().posix;
}

read_status read_dos_file(dos_files& files, std::string_view path, std::string& text,
                          std::string& found, text_form form) {
    found.clear();
    const auto& posix = find_dos_path(files, path);
    if (!posix) {
        text.clear();
        return read_status::unopened;
    }
    found = *posix;
    const read_status status = files.fs.read_file(*posix, text);
    // A whole pass that moves every byte after the first CR costs a twentieth of a run.
    if (form == text_form::script)
        cut_at_ctrl_z(text);
    else
        make_dos_text(text);
    return status;
}

const std::vector<directory_entry>& directory_entries(dos_files& files,
                                                      const std::string& posix_dir) {
    const std::lock_guard<std::mutex> held(files.lock);
    return listing_of(files, posix_dir).entries;
}

std::string script_file_name(std::string_view name) {
    std::string file(name);
    file += ".sc";
    return file;
}

void cut_at_dot(std::string& text) {
    // Dots in folder names are passed over: in "sub.d/x.y.sc" the search starts at 6, finds the
    // dot at 7 and leaves "sub.d/x".
    const std::size_t dot = text.find('.', dos_name_start(text));
    if (dot != std::string::npos)
        text.erase(dot);
}
