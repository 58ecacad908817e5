/*
 * Holds trivially copyable values in one malloc block that grows by doubling. Appending, inserting
 * and resizing compare the needed size with the capacity first and go through one reallocation
 * step when it is too small. That step may move the block, so pointers, references and iterators
 * taken earlier are no longer valid after growth. Indexes are not checked; callers keep them in
 * range.
 */
#pragma once

#include "core/LargeMemory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace core
{

// A growable array of plain values kept with malloc/realloc: growth of a large
// block moves pages instead of copying bytes, and new room is not zeroed. The
// memory table keeps its column values in these.
template <typename T> class PodVector
{
    // Elements are moved as raw bytes by realloc and memmove, and dropped without destructor
    // calls, which is right only for such types.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    PodVector() = default;
    ~PodVector() { std::free(m_data); }
    PodVector(const PodVector &) = delete;
    PodVector &operator=(const PodVector &) = delete;
    // The source is left empty with a null block, so its destructor frees nothing.
    PodVector(PodVector &&o) noexcept
        : m_data(std::exchange(o.m_data, nullptr)), m_size(std::exchange(o.m_size, 0)),
          m_capacity(std::exchange(o.m_capacity, 0))
    {
    }
    PodVector &operator=(PodVector &&o) noexcept
    {
        if (this != &o) {
            std::free(m_data);
            m_data = std::exchange(o.m_data, nullptr);
            m_size = std::exchange(o.m_size, 0);
            m_capacity = std::exchange(o.m_capacity, 0);
        }
        return *this;
    }

    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }
    T &back() { return m_data[m_size - 1]; }

    void reserve(std::size_t n)
    {
        if (n > m_capacity)
            reallocate(n);
    }
    void push_back(const T &v)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_data[m_size++] = v;
    }
    void pop_back() { --m_size; }
    // New elements are left uninitialised.
    void resize(std::size_t n)
    {
        if (n > m_capacity)
            grow(n);
        m_size = n;
    }
    void append(const T *first, const T *last)
    {
        const auto n = std::size_t(last - first);
        if (m_size + n > m_capacity)
            grow(m_size + n);
        if (n)
            std::memcpy(m_data + m_size, first, n * sizeof(T));
        m_size += n;
    }
    void insert(std::size_t at, const T &v)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        // at may run from 0 to m_size; at m_size no bytes move and the value lands at the end.
        std::memmove(m_data + at + 1, m_data + at, (m_size - at) * sizeof(T));
        m_data[at] = v;
        ++m_size;
    }
    void erase(std::size_t at)
    {
        // at must be below m_size, or the count wraps round. Erasing index 1 of 5 elements moves
        // 3.
        std::memmove(m_data + at, m_data + at + 1, (m_size - at - 1) * sizeof(T));
        --m_size;
    }
    void clear() { m_size = 0; }
    void shrink_to_fit()
    {
        // An empty array is freed here because realloc to zero bytes may return null, which
        // reallocate takes for a lack of memory.
        if (m_size == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
        } else if (m_size < m_capacity) {
            reallocate(m_size);
        }
    }

  private:
    void grow(std::size_t needed)
    {
        // From capacity 16, a 17th element gives 32; an append that needs 100 gives exactly 100.
        std::size_t n = m_capacity < 16 ? 16 : m_capacity * 2;
        reallocate(n < needed ? needed : n);
    }
    void reallocate(std::size_t n)
    {
        void *p = std::realloc(m_data, n * sizeof(T));
        // A failed realloc leaves the old block as it was, and the members are not yet changed, so
        // the array keeps its content when the exception leaves.
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<T *>(p);
        m_capacity = n;
        if (n * sizeof(T) >= 2 * kHugePageBytes) // holds at least one huge page wherever it lies
            AdviseLargeBlock(p, n * sizeof(T));
    }

    T *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace core
