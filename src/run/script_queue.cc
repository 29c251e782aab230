// The script queue and the names of script files.
#include "run/script_queue.h"

#include "common/dos_path.h"
#include "common/name_field.h"

script_queue queue;

static std::string lowercased(std::string_view name) {
    std::string text(name);
    lowercase_name(text);
    return text;
}

void enqueue_if_absent(std::string_view name) {
    if (queue.lowercased.insert(lowercased(name)).second)
        queue.names.emplace_back(name);
}

bool queue_contains(std::string_view name) { return queue.lowercased.count(lowercased(name)) != 0; }

std::string script_file_name(std::string_view name) {
    std::string file(name);
    file += ".sc";
    return file;
}

void cut_at_dot(std::string& text) {
    const std::size_t dot = text.find('.', dos_name_start(text));
    if (dot != std::string::npos)
        text.erase(dot);
}
