// DOS paths on a POSIX file system, with every directory listing read once.
#include "common/dos_path.h"

#include "common/name_field.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

struct directory_listing {
    bool readable = false;
    std::vector<std::string> names;                      // directory order
    std::unordered_set<std::string> exact;               // names as they are
    std::unordered_map<std::string, std::string> folded; // lowercase -> first in byte order
};

std::unordered_map<std::string, directory_listing> listings;
// Every path looked up so far: an application plays the same few scripts from many places.
std::unordered_map<std::string, std::optional<std::string>> found_paths;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string folded_name(std::string_view name) {
    std::string text(name);
    lowercase_name(text);
    return text;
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
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        listing.names.push_back(name);
        listing.exact.insert(name);
        auto [slot, fresh] = listing.folded.try_emplace(folded_name(name), name);
        // Two names that differ only in case: keep a fixed choice, not directory order.
        if (!fresh && name < slot->second)
            slot->second = name;
    }
    closedir(dir);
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
        if (name != "." && name != "..") {
            const directory_listing& listing = listing_of(posix.empty() ? "." : posix);
            if (listing.readable && listing.exact.count(name) == 0) {
                auto match = listing.folded.find(folded_name(name));
                if (match == listing.folded.end())
                    return std::nullopt;
                name = match->second;
            }
        }
        if (!posix.empty() && posix.back() != '/')
            posix += '/';
        posix += name;
    }
    struct stat info;
    if (posix.empty() || stat(posix.c_str(), &info) != 0)
        return std::nullopt;
    return posix;
}

FILE* open_dos_file(std::string_view path) {
    const auto found = find_dos_path(path);
    // A directory, a device or a pipe is no script: reading it fails, blocks or never ends.
    struct stat info;
    if (!found || stat(found->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    FILE* file = std::fopen(found->c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::optional<std::string> find_dos_path(std::string_view path) {
    const std::string key(path);
    auto it = found_paths.find(key);
    if (it == found_paths.end())
        it = found_paths.emplace(key, resolve(path)).first;
    return it->second;
}

const std::vector<std::string>& directory_names(const std::string& posix_dir) {
    return listing_of(posix_dir).names;
}

void forget_directory_listings() {
    listings.clear();
    found_paths.clear();
}
