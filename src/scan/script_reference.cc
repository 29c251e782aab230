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

void script_reference(recorder& r, std::string& text, reference_kind kind, int line) {
    lowercase_name(text);
    std::string name = script_name_of(text);
    place at = r.at;
    at.line = line;
    const std::string file_name = script_file_name(name);
    auto [known, added] = r.exists.try_emplace(file_name, false);
    if (added)
        known->second = find_dos_path(r.files, file_name).has_value();
    if (known->second) {
        enqueue_if_absent(r.queue, name);
        record_script_call(r.xref, at, name, kind);
        return;
    }
    record_unresolved_reference(r.xref, at, text, kind);
}
