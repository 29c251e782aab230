// The buffers that blocks of a view are made in.
#include "report/output.h"

// Reuses the last spare buffer under the lock; with none left, the lock is released before
// allocating, so other threads don't wait on it.
std::unique_ptr<char[]> take_buffer(chunk_stock& stock) {
    {
        const std::lock_guard<std::mutex> held(stock.lock);
        if (!stock.spare.empty()) {
            std::unique_ptr<char[]> buffer = std::move(stock.spare.back());
            stock.spare.pop_back();
            return buffer;
        }
    }
    return std::make_unique<char[]>(output::SIZE);
}

void give_back(chunk_stock& stock, std::unique_ptr<char[]> buffer) {
    // A null here would later be handed out by take_buffer.
    if (buffer == nullptr)
        return;
    const std::lock_guard<std::mutex> held(stock.lock);
    stock.spare.push_back(std::move(buffer));
}
