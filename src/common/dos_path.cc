// DOS paths on a POSIX file system, with every directory listing read once.
#include "common/dos_path.h"

#include "common/flat_index.h"
#include "common/name_field.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

namespace {

struct directory_listing {
    bool readable = false;
    std::vector<directory_entry> entries;                    // directory order
    std::unordered_map<std::string_view, std::size_t> exact; // name as it is -> entry
    std::unordered_map<std::string, std::size_t> folded;     // lowercase -> first in byte order
};

std::unordered_map<std::string, directory_listing> listings;
// Every path looked up so far, with its answer: an application plays the same few scripts from
// many places, and the run loop opens each script that a reference found.
struct found_path {
    std::string path;
    std::optional<std::string> posix;
};
std::deque<found_path> found_paths; // never moves an element, so answers may be handed out

struct path_of {
    std::string_view operator()(std::size_t i) const { return found_paths[i].path; }
};
flat_index<std::size_t, path_of, std::hash<std::string_view>, std::equal_to<>> path_index;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string folded_name(std::string_view name) {
    std::string text(name);
    lowercase_name(text);
    return text;
}

entry_kind kind_of(unsigned char type) {
    if (type == DT_REG)
        return entry_kind::file;
    if (type == DT_DIR)
        return entry_kind::directory;
    return entry_kind::other;
}

const directory_listing& listing_of(const std::string& posix_dir) {
    auto [it, added] = listings.try_emplace(posix_dir);
    directory_listing& listing = it->second;
    if (!added)
        return listing;
    DIR* dir = opendir(posix_dir.c_str());
    if (dir == nullptr)
        return listing;
    listing.readable = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            listing.entries.push_back({std::string(name), kind_of(entry->d_type)});
    }
    closedir(dir);
    // The entries stay where they are from here on, so the indexes may view their names.
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const std::string& name = listing.entries[i].name;
        listing.exact.emplace(name, i);
        auto [slot, fresh] = listing.folded.try_emplace(folded_name(name), i);
        // Two names that differ only in case: keep a fixed choice, not directory order.
        if (!fresh && name < listing.entries[slot->second].name)
            slot->second = i;
    }
    return listing;
}

} // namespace

std::size_t dos_name_start(std::string_view path) {
    std::size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
    for (std::size_t i = start; i < path.size(); ++i) {
        if (is_separator(path[i]))
            start = i + 1;
    }
    return start;
}

static std::optional<std::string> resolve(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (path.size() >= 2 && path[1] == ':' && is_letter(path[0]))
        return std::nullopt;
    std::string posix = is_separator(path[0]) ? "/" : "";
    // What the listing says the last component is; a link or an unknown type is asked.
    entry_kind kind = entry_kind::other;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        const std::string_view component = path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty())
            continue;
        std::string name(component);
        kind = entry_kind::other;
        if (name != "." && name != "..") {
            const directory_listing& listing = listing_of(posix.empty() ? "." : posix);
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
    struct stat info;
    if (kind == entry_kind::other && stat(posix.c_str(), &info) != 0)
        return std::nullopt;
    return posix;
}

FILE* open_dos_file(std::string_view path) {
    const auto& found = find_dos_path(path);
    if (!found)
        return nullptr;
    // Not blocking: a pipe of that name must not hold the run up before it is refused.
    const int fd = open(found->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A directory, a device or a pipe is no script: reading it fails, blocks or never ends.
    struct stat info;
    FILE* file = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    // The reader has a buffer of its own; a second one would only copy.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

const std::optional<std::string>& find_dos_path(std::string_view path) {
    if (const std::size_t* found = path_index.find(path))
        return found_paths[*found].posix;
    found_paths.push_back({std::string(path), resolve(path)});
    path_index.insert(found_paths.size() - 1);
    return found_paths.back().posix;
}

const std::vector<directory_entry>& directory_entries(const std::string& posix_dir) {
    return listing_of(posix_dir).entries;
}

void forget_directory_listings() {
    listings.clear();
    path_index = {};
    found_paths.clear();
}
