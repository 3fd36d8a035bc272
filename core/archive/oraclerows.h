#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QVariant>

// One Oracle list code: a channel, a day and a set of production codes.
namespace OXTCore {

class COXTListcodesOracle : public QObject
{
    Q_OBJECT

public:
    explicit COXTListcodesOracle(QObject *parent = nullptr);

    quint64 channelId() const { return m_channelId; }
    void setChannelId(quint64 id) { m_channelId = id; }
    QDate date() const { return m_date; }
    void setDate(const QDate &date) { m_date = date; }
    // Kinds as EKVT80CodeType: 0 brigade, 1 work, 2 field, 3 cluster, 4 well.
    QByteArray code(int kind) const { return m_codes.value(kind); }
    void setCode(int kind, const QByteArray &code) { m_codes.insert(kind, code); }

    // Same channel and day; brigade and work equal as numbers; field,
    // cluster and well equal as text.
    bool operator==(const COXTListcodesOracle &other) const;
    bool operator!=(const COXTListcodesOracle &other) const { return !(*this == other); }

private:
    QString m_text;
    quint64 m_channelId = 0;
    QMap<int, QByteArray> m_codes;
    QDate m_date;
};

} // namespace OXTCore

// The gathered event rows of the Oracle export, one column per bound list.
class CEventsForOracle : public QObject
{
    Q_OBJECT

public:
    explicit CEventsForOracle(QObject *parent = nullptr);

    void append(quint64 listcodeId, int type, double parameter1, double parameter2, const QDateTime &pdt,
                int devType, double parameter3);
    int count() const { return m_listcodeIds.size(); }
    // Called only when there are rows.
    quint64 lastListcodeId() const;
    // The trailing rows still without a list code get this one.
    void fillMissingListcodeIds(quint64 id);
    void clear();
    // Drops the rows from the count on.
    void truncate(int count);

    QList<QVariant> listcodeIds() const { return m_listcodeIds; }
    QList<QVariant> types() const { return m_types; }
    QList<QVariant> parameters1() const { return m_parameters1; }
    QList<QVariant> parameters2() const { return m_parameters2; }
    QList<QVariant> parameters3() const { return m_parameters3; }
    QList<QVariant> pdts() const { return m_pdts; }
    QList<QVariant> devTypes() const { return m_devTypes; }

private:
    QList<QVariant> m_listcodeIds;
    QList<QVariant> m_types;
    QList<QVariant> m_parameters1;
    QList<QVariant> m_parameters2;
    QList<QVariant> m_parameters3;
    QList<QVariant> m_pdts;
    QList<QVariant> m_devTypes;
};

Q_DECLARE_METATYPE(CEventsForOracle *)

namespace OXTCore {

// Point values of model 14 events: bits 4-31 signed, scaled by 10^(bits 0-2).
double decodePointValue(quint32 x);
// A model 7 event value: Tag2 scaled by the mode word Tag3 (decimals in bits
// 0-1, signed when bit 5 is set), as the instrument scales channel values.
double decodeModel7EventValue(quint32 tag2, quint16 tag3);

} // namespace OXTCore
