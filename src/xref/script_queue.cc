// The script queue.
#include "xref/script_queue.h"

// Queues a name once, in arrival order; the index holds positions only, so a name is appended
// before its position is inserted, and name_at reads it back.
static auto name_at(const script_queue& queue) {
    return [&queue](std::size_t i) -> std::string_view { return queue.names[i]; };
}

bool enqueue_if_absent(script_queue& queue, std::string_view name) {
    if (queue_contains(queue, name))
        return false;
    queue.names.emplace_back(name);
    queue.index.insert(queue.names.size() - 1, name_at(queue));
    return true;
}

bool queue_contains(const script_queue& queue, std::string_view name) {
    return queue.index.find(name, name_at(queue)) != nullptr;
}
