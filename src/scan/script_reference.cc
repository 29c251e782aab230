// Script references: queued and recorded when the script file exists, unresolved otherwise.
#include "scan/script_reference.h"

#include "common/dos_path.h"
#include "common/name_field.h"
#include "common/scan_state.h"
#include "run/script_queue.h"
#include "xref/registry.h"

// A backslash is kept and the character after it dropped, so a doubled one becomes one.
static std::string script_name_of(const std::string& text) {
    std::string name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        name += text[i];
        if (text[i] == '\\')
            ++i;
    }
    return name;
}

void script_reference(std::string& text) {
    lowercase_name(text);
    std::string name = script_name_of(text);
    if (find_dos_path(script_file_name(name))) {
        enqueue_if_absent(name);
        record_script_call(name);
        return;
    }
    record_unresolved_script(text, scan.script_name);
    if (!scan.proc_name.empty())
        record_unresolved_script(text, scan.proc_name);
}
