#pragma once

#include <QDateTime>
#include <QPointF>

#include "kvt80baseresponceanalyzer.h"

namespace OXTCore {

class COXTKVT80DeviceState;
class COXTKVT80Model14Channel;

// Turns a model 14 kernel's answers into changes of the project tree; each
// changed value goes to the clients as a change record.
class CKVT80Model14ResponceAnalyzer : public CKVT80BaseResponceAnalyzer
{
    Q_OBJECT

public:
    using CKVT80BaseResponceAnalyzer::CKVT80BaseResponceAnalyzer;

    // A value word of the current values; false when the channel has no valid value.
    static bool decodeValueWord(quint32 word, double &value);
    // The clock answer (date word, seconds since midnight); invalid unless 5 bytes.
    static QDateTime decodeDeviceTime(const QByteArray &data);
    // The satellite position text as (longitude, latitude); false on a bad text.
    static bool decodePosition(const QByteArray &text, QPointF &location);

protected:
    void analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce) override;

    // The archive answers (state, reference sector, sector data, reload).
    virtual void analyzeArchiveResponce(COXTDevice *device, QList<COXTMessage *> &messages,
                                        CKernelResponce *responce);

private:
    void updateChannelSettings(QList<COXTMessage *> &messages, COXTKVT80Model14Channel *channel,
                               const QByteArray &record);
    void analyzeSerialNumber(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeCodes(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeTime(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeChannelsSettings(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce);
    void analyzeCurrentValues(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce);
    void analyzeChannelsCount(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzePosition(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
};

} // namespace OXTCore
