#pragma once

#include <QVector>

#include <cstring>
#include <type_traits>

namespace OXTCore {

// Grows one QVector of plain numbers at its end without filling the new room
// first, for decoders that write every new element right after: resize()
// would clear it, append() checks sharing and room once per element.
//
// The grower keeps the array it last gave the vector. While the vector still
// holds that array alone, the vector's length is moved within the array's
// room; otherwise (the vector was copied, assigned or grown by others) a new
// array is made, the vector's elements copied into it, and the vector takes
// it. Either way the vector stays an ordinary one: copies share it, writes
// detach it, it is freed as any other.
template <class T>
class CUnfilledGrowth
{
    static_assert(std::is_trivially_copyable<T>::value && !QTypeInfo<T>::isComplex,
                  "elements are copied as bytes and left unset");
    using Data = QTypedArrayData<T>;

public:
    // Makes the vector `more` elements longer, the new ones unset, with room
    // for at least `capacity` elements in all; the first new element. The
    // caller writes every new element before anyone reads them, or gives
    // those it did not write back with shrink().
    T *grow(QVector<T> &vector, int more, int capacity = 0)
    {
        const int size = vector.size();
        if (!owns(vector) || int(m_data->alloc) < size + more)
            adopt(vector, qMax(size + more, capacity));
        m_data->size = size + more;
        return m_data->data() + size;
    }
    // Room for at least `capacity` elements in all, the length unchanged.
    void reserve(QVector<T> &vector, int capacity)
    {
        if (!owns(vector) || int(m_data->alloc) < capacity)
            adopt(vector, qMax(vector.size(), capacity));
    }
    // One element more, written in place while the room lasts; false (the
    // vector untouched) when the vector is not the grower's or its room is
    // full, and the caller appends it another way.
    bool append(QVector<T> &vector, const T &value)
    {
        if (!owns(vector) || m_data->size >= int(m_data->alloc))
            return false;
        m_data->data()[m_data->size++] = value;
        return true;
    }
    // Cuts the vector to `size` elements (no more than it has).
    void shrink(QVector<T> &vector, int size)
    {
        if (owns(vector))
            m_data->size = qMin(m_data->size, qMax(0, size));
        else
            vector.resize(qMin(vector.size(), qMax(0, size)));
    }

private:
    // True while the vector holds the grower's array and shares it with no
    // one. The data pointers are compared before the array's own fields are
    // read: an array the vector has let go of is never read.
    bool owns(const QVector<T> &vector) const
    {
        return m_data && vector.constData() == m_begin && vector.isDetached();
    }
    void adopt(QVector<T> &vector, int capacity)
    {
        Data *data = Data::allocate(size_t(qMax(1, capacity)));
        Q_CHECK_PTR(data);
        const int size = vector.size();
        if (size > 0)
            std::memcpy(static_cast<void *>(data->data()), vector.constData(), size_t(size) * sizeof(T));
        data->size = size;
        vector = QVector<T>(QArrayDataPointerRef<T>{data});
        m_data = data;
        m_begin = vector.constData();
    }

    Data *m_data = nullptr;
    const T *m_begin = nullptr;
};

} // namespace OXTCore
