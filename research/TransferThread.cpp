#include "research/TransferThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One job's handover between the caller and the transfer thread.
struct Job {
    std::function<void()> transfer;
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;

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
        }
        jobAdded_.notify_one();
    }

private:
    void serve() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                jobAdded_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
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
    job->transfer = [userTransfer, &loop, &told] {
        userTransfer();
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
    if (!told)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the application quits; the transfer is bounded by its limits.
    job->waitUntilFinished();
    --g_inFlight;
}
