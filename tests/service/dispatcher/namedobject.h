#pragma once

// A directory object (a brigade, a work, a field, a cluster, a well) as a
// manager's dialog makes it: its code and its name are the text.

#include <QString>

namespace OXTTest {

template <class T>
T *named(const QString &code)
{
    auto *object = new T;
    object->setCode(code);
    object->setName(code);
    return object;
}

} // namespace OXTTest
