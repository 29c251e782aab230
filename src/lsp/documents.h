// The documents an editor holds open, and the file system the model is built over: the real
// one, with the open documents' texts laid over their files.
#pragma once

#include "common/file_system.h"
#include "lsp/protocol.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The path of a file: URI under root (a folder ending in "/"), relative to it; none for
// another scheme or a file outside root.
std::optional<std::string> path_of_uri(const std::string& root, std::string_view uri);
// The file: URI of path, relative to root or absolute.
std::string uri_of_path(const std::string& root, std::string_view path);
// A path as the overlay keys it: relative to root when under it, "." and ".." folded.
std::string normal_path(const std::string& root, std::string_view path);

// The editor's UTF-8 as the script's bytes: each character its code page 437 byte, "?" for
// one the code page lacks; the reverse of cp437_to_utf8. wide, when given, gets the offsets
// of the bytes that stand for a character outside the Basic Multilingual Plane.
std::string utf8_to_cp437(std::string_view text, std::vector<std::uint32_t>* wide = nullptr);

// A script file larger than this is not read: no application holds one, and a link to a
// device or a sparse file would otherwise take the server's memory.
inline constexpr std::size_t MAX_SCRIPT_BYTES = 64u << 20;

struct open_document {
    std::string path; // normal_path of its file
    // As code page 437 bytes, shared by every build that lays it over its file.
    std::shared_ptr<const std::string> text = std::make_shared<const std::string>();
    std::string utf8;                // as the editor holds it, which its positions count;
                                     // empty while it is text itself (ASCII alone)
    bool utf8_is_text = true;        // utf8 is left empty: text holds it
    std::vector<std::uint32_t> wide; // in text, as text_lines holds them
    int version = 0;
    // Larger than a script file may be: not analysed, its file counted as one too large.
    bool too_large = false;
};

// Gives the document the editor's text; one larger than MAX_SCRIPT_BYTES is kept as too large
// alone.
void set_document_text(open_document& document, std::string utf8);
// The text as the editor holds it.
const std::string& editor_text(const open_document& document);

// The documents open in the editor, by URI.
struct document_store {
    std::string root;   // the workspace folder, ending in "/"
    bool alone = false; // the documents alone: nothing of the disk is read
    std::map<std::string, open_document> by_uri;
};

// A file as a build read it, with its lines found on the thread that read it.
struct kept_text {
    std::shared_ptr<const std::string> bytes; // up to its first Ctrl-Z
    std::shared_ptr<const text_lines> lines;
};

// What a build read: every file, by the path the run opened it by.
using file_texts = std::unordered_map<std::string, kept_text>;

// The real file system under root, with the open documents in place of their files (a
// document that has no file yet is listed in its folder), keeping every file it reads.
// Scripts are read on several threads: reads are kept under lock; the texts laid over are
// fixed when it is made.
struct overlay_file_system final : file_system {
    // earlier: what the last build read, reused where a file still holds the same bytes.
    overlay_file_system(const document_store& documents, const file_texts* earlier);
    bool list_folder(const std::string& path, std::vector<directory_entry>& entries) override;
    entry_kind kind_of(const std::string& path) override;
    read_status read_file(const std::string& path, std::string& bytes) override;
    bool current_directory_known() override;

    std::string root;
    real_file_system disk;
    // By normal_path: the open documents, each shared with its store.
    std::map<std::string, std::shared_ptr<const std::string>> texts;
    std::set<std::string> too_large_documents;              // by normal_path
    std::map<std::string, std::vector<std::uint32_t>> wide; // of texts, where there are some
    const file_texts* earlier;                              // not changed while this one is used
    bool alone;                                             // the disk is not read
    std::mutex lock;
    file_texts read;                    // under lock
    std::vector<std::string> too_large; // under lock: files not read for their size
    // The path of a file whose folder is reached through a link ("d/up", a link to ".."), as
    // the folder's own path.
    std::string real_folder_path(const std::string& normal);
    std::map<std::string, std::string> real_folders; // under lock: a folder, its own path
};
