#pragma once

// Archive days written straight into a running service's own database, as
// its store writes them (T_CHANNEL for channel data, T_CODE for the codes
// records), and read back from it.

#include "eventwait.h"
#include <QByteArray>
#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <QUuid>

#include "hangbound.h"
#include "archive/kvt80archivedata.h"
#include "dbfixtures.h"
#include "serviceprocess.h"

namespace OXTTest {

inline QString serviceDatabasePath(const CServiceProcess &service)
{
    return QDir(service.serviceFolder(QStringLiteral("DBData"))).filePath(QStringLiteral("OXTDB"));
}

// One row of the table ("T_CHANNEL" or "T_CODE") for the device and day.
inline bool storeServiceDay(const CServiceProcess &service, const QString &table, const QUuid &device,
                            const QDate &date, const QByteArray &blob, int waitMs = kHangMs)
{
    const QString path = serviceDatabasePath(service);
    if (!OXTTest::waitFor([&path] { return QFile::exists(path); }, waitMs))
        return false;
    CDbFile file(path);
    if (!OXTTest::waitFor([&file] { return file.schemaNames().contains(QStringLiteral("T_CHANNEL")); }, waitMs))
        return false;
    const QString guid = device.toString();
    const QString find = QStringLiteral("SELECT F_ID FROM T_DEVICE WHERE F_GUID = ?");
    if (file.rows(find, {guid}).isEmpty()
        && !file.exec(QStringLiteral("INSERT INTO T_DEVICE (F_PROJECT_ID, F_GUID) VALUES (1, ?)"), {guid}))
        return false;
    const int row = file.rows(find, {guid}).first().first().toInt();
    return file.exec(QStringLiteral("INSERT INTO %1 (F_ID_DEVICE, F_DATE, F_DATA, F_VER) VALUES (?, ?, ?, 1)").arg(table),
                     {row, date, blob});
}

// The stored blobs of the table for the device and day, in row order.
inline QList<QByteArray> serviceDayBlobs(const CServiceProcess &service, const QString &table, const QUuid &device,
                                         const QDate &date)
{
    CDbFile file(serviceDatabasePath(service));
    QList<QByteArray> blobs;
    const auto rows = file.rows(QStringLiteral("SELECT C.F_DATA FROM %1 C JOIN T_DEVICE D ON D.F_ID = C.F_ID_DEVICE "
                                               "WHERE D.F_GUID = ? AND C.F_DATE = ? ORDER BY C.F_ID")
                                    .arg(table),
                                {device.toString(), date});
    for (const QVariantList &row : rows)
        blobs << row.first().toByteArray();
    return blobs;
}

// A day's codes records, compressed as the store keeps them: one record per
// list of codes (brigade, work, field, cluster, well).
inline QByteArray codesDayData(const QList<QStringList> &codeSets)
{
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(15);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint16(codeSets.size());
        for (const QStringList &codes : codeSets) {
            OXTCore::COXTKVT80ArchiveDataCodesInfo info;
            for (int type = 0; type < codes.size(); ++type)
                info.setCodeValue(type, codes.at(type).toUtf8());
            info.writeToStream(out);
        }
    }
    return qCompress(data);
}

// The codes records of such data, as lists of codes.
inline QList<QStringList> codesOfDayData(const QByteArray &compressed)
{
    QList<QStringList> sets;
    QDataStream in(qUncompress(compressed));
    in.setVersion(15);
    in.setByteOrder(QDataStream::LittleEndian);
    quint16 count = 0;
    in >> count;
    for (quint16 i = 0; i < count; ++i) {
        OXTCore::COXTKVT80ArchiveDataCodesInfo *info = OXTCore::COXTKVT80ArchiveDataCodesInfo::readFromStream(in);
        if (!info)
            break;
        QStringList codes;
        for (int type = 0; type < 5; ++type)
            codes << QString::fromUtf8(info->getCodeValue(type));
        sets << codes;
        delete info;
    }
    return sets;
}

// A plain channels blob from its stream count on: what an upload keeps of a
// day whatever the service numbers its channels.
inline QByteArray streamsPart(const QByteArray &plain)
{
    QDataStream in(plain);
    in.setVersion(15);
    in.setByteOrder(QDataStream::LittleEndian);
    quint16 channels = 0;
    in >> channels;
    for (int i = 0; i < channels; ++i)
        delete OXTCore::COXTKVT80ArchiveDataChannelInfo::readFromStream(in);
    return plain.mid(int(in.device()->pos()));
}

} // namespace OXTTest
