// The script queue and the names of script files.
#include "run/script_queue.h"

#include "common/dos_path.h"
#include "common/name_field.h"

// Keeps script names in order of arrival, without duplicates: the deque holds the text, the index
// only positions, which queued_name turns back into names.
script_queue queue;

std::string_view queued_name::operator()(std::size_t i) const { return queue.names[i]; }

void enqueue_if_absent(std::string_view name) {
    if (queue_contains(name))
        return;
    queue.names.emplace_back(name);
    // Only after the append: the position must already lead to the name.
    queue.index.insert(queue.names.size() - 1);
}

bool queue_contains(std::string_view name) { return queue.index.find(name) != nullptr; }

std::string script_file_name(std::string_view name) {
    std::string file(name);
    file += ".sc";
    return file;
}

void cut_at_dot(std::string& text) {
    // Dots in folder names don't count: "a.b\run.sc" becomes "a.b\run".
    const std::size_t dot = text.find('.', dos_name_start(text));
    if (dot != std::string::npos)
        text.erase(dot);
}
