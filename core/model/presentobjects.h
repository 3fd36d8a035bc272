#pragma once

#include <QMap>

namespace OXTCore {

// The objects of a map of references with its null values passed over, for
// a range-for: a mirror may hold what a service of another build sent, and a
// walk must never meet a null. The map is held by value (Qt shares it).
template <class K, class T>
class CPresentObjects
{
public:
    using TMap = QMap<K, T *>;

    class const_iterator
    {
    public:
        const_iterator(typename TMap::const_iterator at, typename TMap::const_iterator end)
            : m_at(at)
            , m_end(end)
        {
            skipNulls();
        }
        T *operator*() const { return m_at.value(); }
        const_iterator &operator++()
        {
            ++m_at;
            skipNulls();
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return m_at != other.m_at; }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }

    private:
        void skipNulls()
        {
            while (m_at != m_end && !m_at.value())
                ++m_at;
        }

        typename TMap::const_iterator m_at;
        typename TMap::const_iterator m_end;
    };

    explicit CPresentObjects(const TMap &map)
        : m_map(map)
    {
    }
    const_iterator begin() const { return const_iterator(m_map.constBegin(), m_map.constEnd()); }
    const_iterator end() const { return const_iterator(m_map.constEnd(), m_map.constEnd()); }

private:
    TMap m_map;
};

template <class K, class T>
CPresentObjects<K, T> presentObjects(const QMap<K, T *> &map)
{
    return CPresentObjects<K, T>(map);
}

} // namespace OXTCore
