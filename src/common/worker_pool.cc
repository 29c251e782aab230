// The pool's threads, and the ordered hand-over of blocks from the threads to the caller.
#include "common/worker_pool.h"

// A worker's stack: the parts of a job loop without recursion (a sort recurses to the depth of
// the logarithm of its items), and a run may start a thread per core.
constexpr std::size_t POOL_STACK = 256 * 1024;

static void work(worker_pool& pool, int thread) {
    std::unique_lock<std::mutex> held(pool.lock);
    std::uint64_t taken = 0;
    for (;;) {
        pool.posted_cond.wait(held, [&] { return pool.stopping || pool.posted != taken; });
        if (pool.stopping)
            return;
        taken = pool.posted;
        void (*const job)(void*, int) = pool.job;
        void* const state = pool.state;
        held.unlock();
        try {
            job(state, thread);
        } catch (...) {
            // Out of memory, as a rule: the caller says it, once every thread is done.
            held.lock();
            if (!pool.failure)
                pool.failure = std::current_exception();
            held.unlock();
        }
        held.lock();
        if (--pool.busy == 0)
            pool.done_cond.notify_one();
    }
}

static void* start_work(void* pool) {
    auto& p = *static_cast<worker_pool*>(pool);
    int thread = 0;
    {
        const std::lock_guard<std::mutex> held(p.lock);
        thread = ++p.started;
    }
    work(p, thread);
    return nullptr;
}

void start_threads(std::vector<pthread_t>& workers, int threads, std::size_t stack,
                   void* (*start)(void*), void* arg) {
    if (threads <= 1)
        return;
    workers.reserve(workers.size() + static_cast<std::size_t>(threads - 1));
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    pthread_attr_setstacksize(&attributes, stack);
    for (int i = 1; i < threads; ++i) {
        pthread_t worker;
        if (pthread_create(&worker, &attributes, start, arg) != 0)
            break;
        workers.push_back(worker);
    }
    pthread_attr_destroy(&attributes);
}

worker_pool::worker_pool(int threads) {
    start_threads(workers, threads, POOL_STACK, start_work, this);
}

worker_pool::~worker_pool() {
    {
        const std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    posted_cond.notify_all();
    for (const pthread_t worker : workers)
        pthread_join(worker, nullptr);
}

void run_on_every_thread(worker_pool& pool, void (*job)(void*, int), void* state) {
    if (pool.workers.empty()) {
        job(state, 0);
        return;
    }
    {
        const std::lock_guard<std::mutex> held(pool.lock);
        pool.job = job;
        pool.state = state;
        pool.busy = static_cast<int>(pool.workers.size());
        ++pool.posted;
    }
    pool.posted_cond.notify_all();
    std::exception_ptr own;
    try {
        job(state, 0);
    } catch (...) {
        own = std::current_exception();
    }
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> held(pool.lock);
        pool.done_cond.wait(held, [&] { return pool.busy == 0; });
        pool.job = nullptr;
        pool.state = nullptr;
        failure = own ? own : pool.failure;
        pool.failure = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
}

// A worker stops claiming once making failed anywhere; the caller stops waiting for it.
static void fail_blocks(block_queue& q) {
    {
        const std::lock_guard<std::mutex> held(q.lock);
        q.failed = true;
    }
    q.made_cond.notify_all();
    q.taken_cond.notify_all();
}

// Claims the next block if its slot is free: true, with block set.
static bool claim_block(block_queue& q, std::size_t& block) {
    if (q.failed || q.next_made >= q.blocks || q.next_made >= q.next_taken + q.window)
        return false;
    // The block taken next is always begun, or nothing would be taken again.
    if (q.budget != 0 && q.held >= q.budget && q.next_made != q.next_taken)
        return false;
    block = q.next_made++;
    return true;
}

static void make_block(block_queue& q, std::unique_lock<std::mutex>& held, std::size_t block,
                       std::size_t (*make)(void*, std::size_t, std::size_t), void* state) {
    held.unlock();
    const std::size_t weight = make(state, block, block % q.window);
    held.lock();
    q.made[block % q.window] = 1;
    q.weights[block % q.window] = weight;
    q.held += weight;
    if (block == q.next_taken)
        q.made_cond.notify_one(); // only the caller waits, for the block it takes next
}

static void take_blocks(block_queue& q, std::size_t (*make)(void*, std::size_t, std::size_t),
                        void (*take)(void*, std::size_t, std::size_t), void* state) {
    std::unique_lock<std::mutex> held(q.lock);
    while (q.next_taken < q.blocks) {
        const std::size_t next = q.next_taken;
        // Waiting for a block, the caller makes the next one itself if it may.
        std::size_t block = 0;
        while (!q.failed && q.made[next % q.window] == 0) {
            if (claim_block(q, block))
                make_block(q, held, block, make, state);
            else
                q.made_cond.wait(held);
        }
        if (q.failed)
            return;
        held.unlock();
        take(state, next, next % q.window);
        held.lock();
        q.made[next % q.window] = 0;
        q.held -= q.weights[next % q.window];
        ++q.next_taken;
        q.taken_cond.notify_all();
    }
}

void work_on_blocks(block_queue& q, int thread,
                    std::size_t (*make)(void*, std::size_t, std::size_t),
                    void (*take)(void*, std::size_t, std::size_t), void* state) {
    try {
        if (thread == 0) {
            take_blocks(q, make, take, state);
            return;
        }
        std::unique_lock<std::mutex> held(q.lock);
        for (;;) {
            std::size_t block = 0;
            if (claim_block(q, block)) {
                make_block(q, held, block, make, state);
                continue;
            }
            if (q.failed || q.next_made >= q.blocks)
                return;
            q.taken_cond.wait(held);
        }
    } catch (...) {
        fail_blocks(q);
        throw;
    }
}
