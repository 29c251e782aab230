// Script references: queued and recorded when the script file exists, unresolved otherwise.
#include "scan/script_reference.h"

#include "common/dos_files.h"
#include "common/name_field.h"
#include "xref/script_queue.h"

std::string script_name_of(const std::string& text) {
    std::string name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        name += text[i];
        if (text[i] == '\\')
            ++i;
    }
    return name;
}

void script_reference(recorder& r, std::string& text, reference_kind kind, int line,
                      std::uint32_t offset) {
    // A reference is resolved once for each text: libraries are named by script after script.
    auto [it, added] = r.known.try_emplace(text);
    known_reference& known = it->second;
    lowercase_name(text);
    if (added) {
        const std::string name = script_name_of(text);
        known.resolved = find_dos_path(r.files, script_file_name(name)).has_value();
        known.target = keep_name(r.xref.names, known.resolved ? name : text);
        // Queued once: nothing leaves the queue.
        if (known.resolved)
            enqueue_if_absent(r.queue, name);
    }
    place at = r.at;
    at.line = line;
    at.offset = offset;
    if (known.resolved)
        record_kept_script_call(r.xref, at, known.target, kind);
    else
        record_kept_unresolved_reference(r.xref, at, known.target, kind);
}
