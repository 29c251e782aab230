// Open documents, URIs, and the file system with the documents laid over it.
#include "lsp/documents.h"

#include "common/dos_text.h"
#include "report/text_encoding.h"

#include <algorithm>
#include <array>
#include <filesystem>

// Turns the editor's URIs and UTF-8 into the paths and code page 437 bytes the scripts use, and
// answers file queries from the open documents before the disk. The overlay's lookups go through
// normal_path, so a document is found however its path is spelled. The overlay copies the
// documents' texts when it is made; after that its methods only look them up, while the map of
// files read grows under the lock.
static int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs both digits inside the text: "%41" gives 4 * 16 + 1 = 65, "A", while
        // "%4" at the end or "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Whether path is relative and has no "." or ".." component, nor an empty one.
static bool is_plain_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    std::size_t start = 0;
    // The last part ends at path.size(), which puts start one past it and ends the loop; "a//b"
    // fails on the empty part between its slashes.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string normal_path(const std::string& root, std::string_view path) {
    // Nearly every path the run asks for is plain: no need to take it apart.
    if (is_plain_path(path))
        return std::string(path);
    // So is nearly every URI's path under the root.
    if (!root.empty() && root.back() == '/' && path.starts_with(root) &&
        is_plain_path(path.substr(root.size())))
        return std::string(path.substr(root.size()));
    std::filesystem::path p(path);
    // "../app/orders.sc" from the folder app is its file orders.sc.
    if (!p.is_absolute() && !root.empty() && root.front() == '/')
        p = std::filesystem::path(root) / p;
    if (p.is_absolute()) {
        std::string base = root;
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        const std::filesystem::path relative =
            p.lexically_normal().lexically_relative(std::filesystem::path(base).lexically_normal());
        if (!relative.empty() && *relative.begin() != "..")
            p = relative;
    }
    std::string normal = p.lexically_normal().generic_string();
    if (normal.starts_with("./"))
        normal.erase(0, 2);
    // A folder's path ends without "/": "sub/." is the folder sub.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal.empty() ? "." : normal;
}

std::optional<std::string> path_of_uri(const std::string& root, std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (!uri.starts_with(scheme))
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    // file://host/path: only the local host is ours.
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    // The host is split off before decoding, so an escaped slash cannot shift where the path
    // begins.
    const std::string path = percent_decoded(uri.substr(slash));
    // Checked after decoding, because "%00" becomes a zero byte only there, and such a byte would
    // end the name early in a C string.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return normal_path(root, path);
}

std::string uri_of_path(const std::string& root, std::string_view path) {
    std::string full = path.starts_with('/') ? std::string(path) : root + std::string(path);
    full = std::filesystem::path(full).lexically_normal().generic_string();
    std::string uri = "file://";
    constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : full) {
        // Unsigned, so that byte >> 4 stays within 0 to 15 as an index into digits; a space, 0x20,
        // becomes "%20". A character of several bytes becomes as many escapes.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') ||
                           std::string_view("/-._~").find(c) != std::string_view::npos;
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += digits[byte >> 4];
            uri += digits[byte & 15];
        }
    }
    return uri;
}

// The code point of the UTF-8 sequence at text[i], advancing i; U+FFFD for a bad one.
static char32_t next_code_point(std::string_view text, std::size_t& i) {
    // Needs i < text.size(). The lead byte is consumed before anything can fail, so a loop over i
    // moves on even through malformed text.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4)
        return 0xFFFD;
    // The mask keeps the lead's payload bits. For E2 82 AC, extra is 2 and the code starts as 2,
    // then becomes 0x82 and 0x20AC.
    char32_t code = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed; the next call reads it as a lead
        // byte.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return code;
}

std::string utf8_to_cp437(std::string_view text, std::vector<std::uint32_t>* wide) {
    // The code points of bytes 0x80 to 0xFF, from the one decoding every view uses, sorted.
    std::array<std::pair<char32_t, unsigned char>, 128> upper{};
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string_view utf8 = cp437_utf8(static_cast<unsigned char>(b));
        std::size_t i = 0;
        upper[static_cast<std::size_t>(b - 0x80)] = {next_code_point(utf8, i),
                                                     static_cast<unsigned char>(b)};
    }
    std::sort(upper.begin(), upper.end());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = next_code_point(text, i);
        if (code < 0x80) {
            out += static_cast<char>(code);
            continue;
        }
        if (code > 0xFFFF && wide != nullptr)
            wide->push_back(static_cast<std::uint32_t>(out.size()));
        const auto found = std::lower_bound(upper.begin(), upper.end(),
                                            std::pair<char32_t, unsigned char>{code, 0});
        out +=
            found != upper.end() && found->first == code ? static_cast<char>(found->second) : '?';
    }
    return out;
}

void set_document_text(open_document& document, std::string utf8) {
    document.wide.clear();
    document.utf8.clear();
    document.too_large = utf8.size() > MAX_SCRIPT_BYTES;
    if (document.too_large) {
        document.text = std::make_shared<const std::string>();
        document.utf8_is_text = true;
        return;
    }
    document.utf8_is_text =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; });
    if (document.utf8_is_text) {
        // ASCII is its own code page 437: one copy serves both.
        document.text = std::make_shared<const std::string>(std::move(utf8));
        return;
    }
    document.text = std::make_shared<const std::string>(utf8_to_cp437(utf8, &document.wide));
    document.utf8 = std::move(utf8);
}

const std::string& editor_text(const open_document& document) {
    return document.utf8_is_text ? *document.text : document.utf8;
}

overlay_file_system::overlay_file_system(const document_store& documents,
                                         const file_texts* earlier_texts)
    : root(documents.root), disk(documents.root), earlier(earlier_texts), alone(documents.alone) {
    disk.most_bytes = MAX_SCRIPT_BYTES;
    for (const auto& [uri, document] : documents.by_uri) {
        texts[document.path] = document.text;
        if (document.too_large)
            too_large_documents.insert(document.path);
        if (!document.wide.empty())
            wide[document.path] = document.wide;
    }
}

bool overlay_file_system::list_folder(const std::string& path,
                                      std::vector<directory_entry>& entries) {
    const bool listed = !alone && disk.list_folder(path, entries);
    // A document not saved yet is in its folder all the same.
    const std::string folder = normal_path(root, path);
    bool added = false;
    for (const auto& [file, text] : texts) {
        const std::filesystem::path p(file);
        const std::string parent = p.has_parent_path() ? p.parent_path().generic_string() : ".";
        if (parent != folder)
            continue;
        const std::string name = p.filename().generic_string();
        bool present = false;
        for (const directory_entry& entry : entries)
            present = present || entry.name == name;
        if (!present) {
            entries.push_back({name, entry_kind::file});
            added = true;
        }
    }
    return listed || added;
}

std::string overlay_file_system::real_folder_path(const std::string& normal) {
    const std::size_t slash = normal.rfind('/');
    if (slash == std::string::npos || normal.starts_with('/'))
        return normal;
    const std::string folder = normal.substr(0, slash);
    const std::lock_guard<std::mutex> held(lock);
    auto [found, fresh] = real_folders.try_emplace(folder);
    if (fresh) {
        // A folder reached through a link ("d/up", a link to "..") holds the files of the
        // folder it leads to.
        std::error_code error;
        const std::filesystem::path real = std::filesystem::weakly_canonical(root + folder, error);
        const std::filesystem::path base =
            std::filesystem::weakly_canonical(std::filesystem::path(root), error);
        const std::string relative =
            error ? folder : real.lexically_relative(base).generic_string();
        found->second = relative.empty() || relative.starts_with("..") ? folder : relative;
    }
    return found->second == "." ? normal.substr(slash + 1) : found->second + normal.substr(slash);
}

entry_kind overlay_file_system::kind_of(const std::string& path) {
    const std::string normal = normal_path(root, path);
    if (texts.count(normal) != 0 || (!texts.empty() && texts.count(real_folder_path(normal)) != 0))
        return entry_kind::file;
    return alone ? entry_kind::none : disk.kind_of(path);
}

read_status overlay_file_system::read_file(const std::string& path, std::string& bytes) {
    read_status status = read_status::read;
    const std::string normal = normal_path(root, path);
    const std::vector<std::uint32_t>* wide_of = nullptr;
    std::shared_ptr<const std::string> document;
    if (too_large_documents.count(normal) != 0) {
        // Read as a file too large: the run goes on without its text.
        bytes.clear();
        const std::lock_guard<std::mutex> held(lock);
        too_large.push_back(path);
        return read_status::failed;
    }
    auto it = texts.find(normal);
    if (it == texts.end() && !texts.empty())
        it = texts.find(real_folder_path(normal));
    if (it != texts.end()) {
        document = it->second;
        bytes = *document;
        if (const auto w = wide.find(it->first); w != wide.end())
            wide_of = &w->second;
    } else if (alone) {
        return read_status::unopened;
    } else {
        status = disk.read_file(path, bytes);
    }
    if (status == read_status::failed && bytes.size() > disk.most_bytes) {
        // Read as a file that failed: the run goes on without its text.
        bytes.clear();
        const std::lock_guard<std::mutex> held(lock);
        too_large.push_back(path);
        return status;
    }
    if (status != read_status::unopened) {
        // As the scanner reads it, so that its offsets are offsets in what is kept.
        const std::size_t ctrl_z = bytes.find('\x1a');
        const std::string_view text = std::string_view(bytes).substr(0, ctrl_z);
        kept_text kept;
        // Most files are as the last build read them: their text and lines are shared.
        const auto before = earlier != nullptr ? earlier->find(path) : file_texts::const_iterator{};
        std::vector<std::uint32_t> wide_chars;
        if (wide_of != nullptr)
            wide_chars.assign(wide_of->begin(),
                              std::lower_bound(wide_of->begin(), wide_of->end(), text.size()));
        // A character outside the plane and "?" read the same: the positions must agree too.
        if (earlier != nullptr && before != earlier->end() && *before->second.bytes == text &&
            before->second.lines->wide == wide_chars) {
            kept = before->second;
        } else {
            // A document without a Ctrl-Z is kept as its store holds it, not copied.
            kept.bytes = document != nullptr && document->size() == text.size()
                             ? document
                             : std::make_shared<const std::string>(text);
            kept.lines = std::make_shared<const text_lines>(index_lines(text, wide_chars));
        }
        const std::lock_guard<std::mutex> held(lock);
        read[path] = std::move(kept);
    }
    return status;
}

bool overlay_file_system::current_directory_known() { return disk.current_directory_known(); }
