#pragma once

// Small steps of the forms built in code: a widget named as the designer
// named it, and a size policy set as the designer sets it.

#include <QSizePolicy>
#include <QWidget>

namespace OXTGui {

template <class T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

inline void setPolicy(QWidget *widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

} // namespace OXTGui
