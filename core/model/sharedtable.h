#pragma once

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace OXTCore {

// A table the whole process shares, filled and read from any thread.
template <typename Key, typename Value>
class CSharedTable
{
public:
    void insert(const Key &key, const Value &value)
    {
        QMutexLocker locker(&m_mutex);
        m_values.insert(key, value);
    }
    // False when the key is not there; value is then left as it was.
    bool find(const Key &key, Value &value) const
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return false;
        value = it.value();
        return true;
    }

private:
    mutable QMutex m_mutex;
    QHash<Key, Value> m_values;
};

} // namespace OXTCore
