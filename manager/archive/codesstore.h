#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUuid>

#include "model/corefunctions.h"

namespace OXTCore {
class COXTDBKVT80ArchiveCodesDateItem;
} // namespace OXTCore

namespace OXTGui {

// The code sets of a device's day as its codes records hold them (without
// the work's when withWork is false); none for no day.
QList<OXTCore::TMapKVT80CodeTypeString> recordedDayCodes(const OXTCore::COXTDBKVT80ArchiveCodesDateItem *day,
                                                         bool withWork = true);

// The codes of a map in code-type order, without separator.
inline QString codesTextOf(const OXTCore::TMapKVT80CodeTypeString &codes)
{
    return QStringList(codes.values()).join(QString());
}

// One entry of the codes store: a record as it is filed under its group and
// day, whether the tree shows it yet or not.
struct SCodesStoreEntry
{
    OXTCore::TMapKVT80CodeTypeString *codes = nullptr;
    QStringList *texts = nullptr;
    QUuid deviceGuid;
    QUuid subdivisionGuid;
    // Brigade name, work name, field, cluster and well texts.
    QStringList names;

    SCodesStoreEntry(const OXTCore::TMapKVT80CodeTypeString &entryCodes, const QStringList &entryTexts,
                     const QUuid &device, const QUuid &subdivision, const QStringList &recordNames)
        : codes(new OXTCore::TMapKVT80CodeTypeString(entryCodes))
        , texts(new QStringList(entryTexts))
        , deviceGuid(device)
        , subdivisionGuid(subdivision)
        , names(recordNames)
    {
    }
    ~SCodesStoreEntry()
    {
        delete codes;
        delete texts;
    }
    SCodesStoreEntry(const SCodesStoreEntry &) = delete;
    SCodesStoreEntry &operator=(const SCodesStoreEntry &) = delete;

    QString codesText() const { return codesTextOf(*codes); }
    OXTCore::TMapKVT80CodeTypeString getCodes() const { return *codes; }
    QStringList getTexts() const { return *texts; }
};

// One day of a group in the codes store.
struct SCodesStoreDay
{
    // Kept for the brigade and serial-number groupings only: the distinct
    // brigade names, work names, field, cluster and well texts of the day.
    QList<QStringList *> *names = new QList<QStringList *>;
    QMap<QString, SCodesStoreEntry *> *entries = new QMap<QString, SCodesStoreEntry *>;

    SCodesStoreDay() = default;
    ~SCodesStoreDay()
    {
        qDeleteAll(*names);
        delete names;
        qDeleteAll(*entries);
        delete entries;
    }
    SCodesStoreDay(const SCodesStoreDay &) = delete;
    SCodesStoreDay &operator=(const SCodesStoreDay &) = delete;
};

} // namespace OXTGui
