#include "compress/encoding_workers.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace romweld {

namespace {

unsigned worker_count() {
    unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? processors : 0;
}

unsigned requested_workers = worker_count();

// Detached threads taking tasks from one queue. The pool is never destroyed:
// a run that ends with an error exits while workers may still be encoding,
// and nothing they use may be torn down under them.
class worker_pool {
public:
    explicit worker_pool(unsigned count) {
        for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
    }

    void add(std::packaged_task<stored_contents()> task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::packaged_task<stored_contents()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::packaged_task<stored_contents()>> tasks_;
};

worker_pool& pool() {
    static worker_pool* workers = new worker_pool(requested_workers);
    return *workers;
}

}  // namespace

unsigned encoding_workers() { return requested_workers; }

void set_encoding_workers(unsigned count) { requested_workers = count; }

encoding_job::encoding_job(std::vector<std::uint8_t> contents, compression_method method)
    : contents_(std::make_shared<const std::vector<std::uint8_t>>(std::move(contents))) {
    std::packaged_task<stored_contents()> task([bytes = contents_, method] { return *store_contents(method, *bytes); });
    result_ = task.get_future();
    if (requested_workers == 0)
        task();
    else
        pool().add(std::move(task));
}

}  // namespace romweld
