#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include "dbmanager.h"

// What the archive store's waiters carry for the statement that follows.

namespace OXTCore {

// Days travel as text in this form.
inline QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

inline QDate dateFromText(const QString &text)
{
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

template <class T>
inline bool parameterIs(const QList<QVariant *> &parameters, int index)
{
    return index < parameters.size() && parameters.at(index) && parameters.at(index)->canConvert<T>();
}

template <class T>
inline T parameter(const QList<QVariant *> &parameters, int index)
{
    return parameters.at(index)->value<T>();
}

inline void keep(CDBSqlResponceWaiter *waiter, const QVariant &value)
{
    waiter->parameters.append(new QVariant(value));
}

} // namespace OXTCore
