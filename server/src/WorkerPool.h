#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace server {

// The threads that serve connections: one more is made whenever a task finds
// none idle, up to a maximum, and a thread idle for a while ends (down to a
// few), so that peers that keep workers waiting cannot take them all while
// the machine has room for more.
class WorkerPool
{
public:
    WorkerPool(int minThreads, int maxThreads, std::chrono::seconds idleEnd = std::chrono::seconds(30));
    ~WorkerPool();

    // False once the pool is shut down (the task is not run).
    bool enqueue(std::function<void()> fn);
    // Runs what is queued, then ends every thread and waits for them.
    void shutdown();

    int threads() const;

private:
    void work();

    const int m_min;
    const int m_max;
    const std::chrono::seconds m_idleEnd;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    std::deque<std::function<void()>> m_tasks;
    int m_threads = 0;
    int m_idle = 0;
    bool m_shutdown = false;
};

} // namespace server
