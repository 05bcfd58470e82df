// The editing context's registry of records by integer primary key: one flat table probed
// linearly (keys are mostly consecutive integers, spread by a multiplicative hash), so that
// registering a fetch's thousands of records costs one probe each and no node allocation.
#pragma once

#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

namespace eo::detail {

template <typename Value>
class EOKeyTable {
public:
    // The keys held; counts a slot handed out by operator[] and left null until the next growth.
    qsizetype size() const { return m_size; }

    // Room for `n` keys without growing.
    void reserve(qsizetype n)
    {
        size_t capacity = 16;
        while (capacity < size_t(n) * 2)
            capacity *= 2;
        if (capacity > m_slots.size())
            rehash(capacity);
    }

    // The value of `key`, null when absent.
    Value value(qint64 key) const
    {
        const Slot *s = find(key);
        return s ? s->value : Value();
    }
    bool contains(qint64 key) const { return find(key) != nullptr; }

    // The value's place for `key`: a slot left null stays free. Valid until the next change.
    Value &operator[](qint64 key)
    {
        if (size_t(m_size + 1) * 2 > m_slots.size())
            rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        size_t i = home(key);
        for (; m_slots[i].value; i = (i + 1) & m_mask)
            if (m_slots[i].key == key)
                return m_slots[i].value;
        m_slots[i].key = key;
        ++m_size;
        return m_slots[i].value;
    }
    void insert(qint64 key, Value value)
    {
        if (!value)
            return remove(key);
        (*this)[key] = std::move(value);
    }

    void remove(qint64 key)
    {
        if (m_slots.empty())
            return;
        size_t i = home(key);
        for (; m_slots[i].value; i = (i + 1) & m_mask)
            if (m_slots[i].key == key)
                break;
        if (!m_slots[i].value)
            return;
        m_slots[i].value = Value();
        --m_size;
        // Later keys of the same run move back into the hole, so that every run stays unbroken.
        for (size_t hole = i, j = (i + 1) & m_mask; m_slots[j].value; j = (j + 1) & m_mask) {
            const size_t h = home(m_slots[j].key);
            if (((j - h) & m_mask) >= ((j - hole) & m_mask)) {
                m_slots[hole] = std::move(m_slots[j]);
                m_slots[j].value = Value();
                hole = j;
            }
        }
    }

    template <typename F>
    void forEach(F &&f) const
    {
        for (const Slot &s : m_slots)
            if (s.value)
                f(s.key, s.value);
    }

private:
    struct Slot {
        qint64 key = 0;
        Value value;
    };

    size_t home(qint64 key) const { return size_t((quint64(key) * 0x9e3779b97f4a7c15ull) >> m_shift); }

    const Slot *find(qint64 key) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = home(key); m_slots[i].value; i = (i + 1) & m_mask)
            if (m_slots[i].key == key)
                return &m_slots[i];
        return nullptr;
    }

    void rehash(size_t capacity)
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.resize(capacity);
        m_mask = capacity - 1;
        m_shift = 64;
        for (size_t c = capacity; c > 1; c >>= 1)
            --m_shift;
        m_size = 0;
        for (Slot &s : old)
            if (s.value) {
                size_t i = home(s.key);
                while (m_slots[i].value)
                    i = (i + 1) & m_mask;
                m_slots[i] = std::move(s);
                ++m_size;
            }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    qsizetype m_size = 0;
};

} // namespace eo::detail
