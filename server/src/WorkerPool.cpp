/*
 * Runs queued tasks on detached threads that are started on demand, with one mutex guarding the
 * queue and the counts. enqueue() adds a task and perhaps a thread, work() is each thread's loop,
 * and shutdown() waits until m_threads is zero, so a task must never call it.
 */
#include "WorkerPool.h"

#include <thread>

namespace server {

WorkerPool::WorkerPool(int minThreads, int maxThreads, std::chrono::seconds idleEnd)
    : m_min(std::max(1, minThreads)), m_max(std::max(m_min, maxThreads)), m_idleEnd(idleEnd)
{
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

int WorkerPool::threads() const
{
    std::lock_guard lock(m_mutex);
    return m_threads;
}

bool WorkerPool::enqueue(std::function<void()> fn)
{
    std::unique_lock lock(m_mutex);
    if (m_shutdown)
        return false;
    m_tasks.push_back(std::move(fn));
    // Only tasks beyond the idle threads need a new one.
    if (static_cast<int>(m_tasks.size()) > m_idle && m_threads < m_max) {
        // Counted before the thread starts and under the lock, so shutdown() cannot see zero while
        // one is starting.
        ++m_threads;
        // Detached: shutdown() waits for the count to reach zero.
        std::thread([this] { work(); }).detach();
    }
    lock.unlock();
    m_wake.notify_one();
    return true;
}

void WorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The queue is looked at before m_shutdown, so tasks already queued still run.
        if (m_tasks.empty()) {
            if (m_shutdown)
                break;
            ++m_idle;
            const bool woken = m_wake.wait_for(lock, m_idleEnd, [this] { return !m_tasks.empty() || m_shutdown; });
            --m_idle;
            if (!woken && m_threads > m_min)
                break;
            continue;
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        // Destroys what the task captured while the lock is free.
        task = nullptr;
        lock.lock();
    }
    --m_threads;
    m_ended.notify_all();
}

void WorkerPool::shutdown()
{
    std::unique_lock lock(m_mutex);
    m_shutdown = true;
    m_wake.notify_all();
    m_ended.wait(lock, [this] { return m_threads == 0; });
}

} // namespace server
