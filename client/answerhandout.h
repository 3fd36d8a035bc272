#pragma once

#include <QSet>

namespace OXTClient {

// The objects of an archive answer while it is being handed to its
// receivers: a receiver that takes one claims it and owns it from then on;
// what nobody claimed is deleted once every receiver has seen the answer.
class CAnswerHandout
{
public:
    // False when the object is not being handed out, or was claimed already.
    bool claim(const void *object) { return object && m_unclaimed.remove(object); }
    void hold(const void *object)
    {
        if (object)
            m_unclaimed.insert(object);
    }
    template <typename T> void deleteUnclaimed(T *object)
    {
        if (object && m_unclaimed.remove(object))
            delete object;
    }

private:
    QSet<const void *> m_unclaimed;
};

} // namespace OXTClient
