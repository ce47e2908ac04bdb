#include "research/TransferThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A transfer to the local service answers within a fraction of a millisecond, less than it takes
// to wake a sleeping thread on a quiet machine. So each side of the handover first looks for the
// other's answer for this long, yielding the processor meanwhile, before it goes to sleep.
constexpr std::chrono::microseconds kHandoverSpin{400};

template <typename Ready> bool SpinUntil(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kHandoverSpin;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// One job's handover between the caller and the transfer thread.
struct Job {
    std::function<void()> transfer;
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::atomic<bool> transferred{false}; // the transfer itself has returned

    void waitUntilFinished() {
        std::unique_lock lock(mutex);
        finishedChanged.wait(lock, [this] { return finished; });
    }
};

class TransferQueue {
public:
    TransferQueue() : thread_([this] { serve(); }) {}
    ~TransferQueue() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        jobAdded_.notify_one();
        thread_.join();
    }

    void add(std::shared_ptr<Job> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            queued_.fetch_add(1, std::memory_order_release);
        }
        jobAdded_.notify_one();
    }

private:
    void serve() {
        for (;;) {
            std::shared_ptr<Job> job;
            SpinUntil([this] { return queued_.load(std::memory_order_acquire) > 0; });
            {
                std::unique_lock lock(mutex_);
                jobAdded_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                queued_.fetch_sub(1, std::memory_order_relaxed);
            }
            try {
                job->transfer();
            } catch (...) {
                // A transfer reports through what it fills in; a throw only ends it early.
            }
            {
                std::lock_guard lock(job->mutex);
                job->finished = true;
            }
            job->finishedChanged.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable jobAdded_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::atomic<int> queued_{0}; // jobs_.size(), readable without the lock
    bool stopping_ = false;
    std::thread thread_; // last: starts once the members it uses exist
};

TransferQueue& Queue() {
    static TransferQueue queue;
    return queue;
}

int g_inFlight = 0; // GUI thread only

bool OnApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

bool TransferInFlight() {
    return g_inFlight > 0;
}

void RunTransfer(const std::function<void()>& transfer) {
    if (!OnApplicationThread()) {
        transfer();
        return;
    }

    auto job = std::make_shared<Job>();
    job->transfer = transfer;
    QEventLoop loop;
    bool told = false; // set on this thread, by the call queued below
    const std::function<void()> userTransfer = std::move(job->transfer);
    Job* const self = job.get();
    job->transfer = [userTransfer, self, &loop, &told] {
        userTransfer();
        self->transferred.store(true, std::memory_order_release);
        // Wakes the waiting loop; delivered on the caller's thread while it waits.
        QMetaObject::invokeMethod(
            &loop,
            [&loop, &told] {
                told = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    };

    ++g_inFlight;
    Queue().add(job);
    // A quick answer needs no loop; the wake-up call it queued dies with the loop unseen.
    const bool quick =
        SpinUntil([&job] { return job->transferred.load(std::memory_order_acquire); });
    if (!quick && !told)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the application quits; the transfer is bounded by its limits.
    job->waitUntilFinished();
    --g_inFlight;
}
