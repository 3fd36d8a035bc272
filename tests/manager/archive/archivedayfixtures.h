#pragma once

// Archive days of simulated model 7 and model 14 instruments, written into a
// real service's database as its store writes them, for the archive window
// tests and the event search.

#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTranslator>
#include <QtTest>

#include "archivefixtures.h"
#include "builtfolders.h"
#include "clientconnection.h"
#include "dbfixtures.h"
#include "mirrorlocker.h"
#include "model/archivestate.h"
#include "model/device.h"
#include "model/system.h"
#include "platform/translations.h"
#include "serviceprocess.h"

namespace OXTTest {

// A table's rows as "cell | cell | ...", for comparing a whole table at once.
inline QStringList rowTexts(const QStandardItemModel *model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << (model->item(row, column) ? model->item(row, column)->text() : QString());
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// The rows of a chart's CSV hold every second once: each row's time and
// duration give the next row's time. The first row that does not, else
// empty.
inline QString csvRowsTile(const QStringList &lines)
{
    QTime end;
    for (int i = 1; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char(';'));
        const QTime time = QTime::fromString(fields.value(1), QStringLiteral("hh:mm:ss"));
        if (end.isValid() && time != end)
            return QStringLiteral("row %1 starts at %2, the one before ends at %3")
                .arg(i)
                .arg(fields.value(1), end.toString(QStringLiteral("hh:mm:ss")));
        const QString text = fields.value(fields.size() - 2);
        if (text == QLatin1String("-"))
            return QString();
        const QStringList parts = text.split(QLatin1Char(':'));
        end = time.addSecs(parts.value(0).toInt() * 3600 + parts.value(1).toInt() * 60 + parts.value(2).toInt());
    }
    return QString();
}

// The looks in Russian: the catalogues built beside the programs
// (OXT_BINARY_DIR) and Russian dates and numbers.
inline bool speakRussian(QTranslator &qt, QTranslator &manager, QTranslator &core)
{
    const QString translations = OXTTest::builtTranslationsFolder();
    if (!manager.load(QStringLiteral("oxtmanager_ru"), translations))
        return false;
    if (OXTPlatform::loadTranslation(qt, QStringLiteral("qt_ru"), translations))
        QCoreApplication::installTranslator(&qt);
    if (core.load(QStringLiteral("oxtcore_ru"), translations))
        QCoreApplication::installTranslator(&core);
    QCoreApplication::installTranslator(&manager);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    return true;
}

inline int msecsAt(int hour, int minute = 0, int second = 0)
{
    return ((hour * 3600 + minute * 60 + second) * 1000);
}

inline COXTKVT80Model7ArchiveEventsDataBlock *model7Event(quint64 index, int msecs, quint16 event, quint16 tag1,
                                                          qint32 tag2 = 0, quint16 tag3 = 0)
{
    auto *block = new COXTKVT80Model7ArchiveEventsDataBlock;
    block->setIndex(index);
    block->setTime(QTime::fromMSecsSinceStartOfDay(msecs));
    block->setEvent(event);
    block->setTag1(tag1);
    block->setTag2(tag2);
    block->setTag3(tag3);
    block->setBrigadeCode("12");
    return block;
}

// A model 7 common block: raw values with two decimals, codes 12/3/45/6/789.
inline COXTKVT80Model7ArchiveCommonDataBlock *model7Common(quint64 index, int msecs,
                                                           const QList<QPair<quint16, quint16>> &values,
                                                           qint32 flags = 0)
{
    auto *block = new COXTKVT80Model7ArchiveCommonDataBlock;
    block->setIndex(index);
    block->setTime(QTime::fromMSecsSinceStartOfDay(msecs));
    block->setEvents(flags);
    block->setCodes({"12", "3", "45", "6", "789"});
    QVector<SKVT80Model7ChannelValue> raw;
    for (const auto &v : values) {
        SKVT80Model7ChannelValue value;
        value.channelId = v.first;
        value.raw = v.second;
        value.mode = 2;
        raw.append(value);
    }
    block->setValues(raw);
    return block;
}

// A model 14 value of one decimal: packed as value × 10 above four flag bits.
inline qint32 packedTenths(int tenths, bool calibrated = true)
{
    return qint32((tenths << 4) | (calibrated ? 8 : 0) | 1);
}

// The stored (compressed) channels data of a day.
inline QByteArray storedDay(const QDate &date, const QList<COXTKVT80ArchiveDataChannelInfo *> &channels,
                            const QList<COXTKVT80BaseArchiveDataBlock *> &blocks)
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day(channels, {stream(1, blocks)}));
    d->setDate(date);
    return d->channelsData(true);
}

// Into the service's own database, as its store writes a day.
inline bool storeDayInService(CServiceProcess &service, const QUuid &device, const QDate &date, const QByteArray &blob,
                              int timeoutMs)
{
    const QString path = QDir(service.serviceFolder(QStringLiteral("DBData"))).filePath(QStringLiteral("OXTDB"));
    if (!OXTTest::waitFor([&path] { return QFile::exists(path); }, timeoutMs))
        return false;
    CDbFile file(path);
    if (!OXTTest::waitFor([&file] { return file.schemaNames().contains(QStringLiteral("T_CHANNEL")); }, timeoutMs))
        return false;
    const QString guid = device.toString();
    if (file.rows(QStringLiteral("SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?"), {guid}).isEmpty()
        && !file.exec(QStringLiteral("INSERT INTO T_DEVICE (F_PROJECT_ID, F_GUID) VALUES (1, ?)"), {guid}))
        return false;
    const int row = file.rows(QStringLiteral("SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?"), {guid}).first().first().toInt();
    return file.exec(QStringLiteral("INSERT INTO T_CHANNEL (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 1)"),
                     {row, date, blob});
}

// What the service tells the managers of its reading of a device's archive
// ring: its sector count, the sectors read and the head sector, put into the
// mirrored device's archive state (made when the mirror has none yet).
inline bool setMirroredReadSectors(OXTClient::CClientConnection *connection, const QUuid &device, quint32 sectors,
                                   const QList<QPoint> &read, quint32 head = 0)
{
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Write);
    COXTDevice *mirrored = mirror.storage() ? mirror.storage()->system()->device(device) : nullptr;
    if (!mirrored)
        return false;
    if (!dynamic_cast<COXTKVT80BaseArchiveState *>(mirrored->archiveState()))
        mirrored->setArchiveState(new COXTKVT80Model14ArchiveState);
    auto *state = dynamic_cast<COXTKVT80BaseArchiveState *>(mirrored->archiveState());
    if (!state)
        return false;
    state->setSectorsCount(sectors);
    state->setReadedSectorsMap(read);
    if (auto *model14 = dynamic_cast<COXTKVT80Model14ArchiveState *>(state))
        model14->setCurrentHeadSector(head);
    return true;
}

} // namespace OXTTest
