#pragma once

#include "basekernel.h"
#include "basekernelresponceanalyzer.h"

namespace OXTCore {

class COXTBaseCameraInfo;

// A video surveillance unit of the 11.XX generation, reached over its HTTP
// interface: the camera list and the current values.
class CVideoreg11Kernel : public CBaseKernel
{
    Q_OBJECT

public:
    using CBaseKernel::CBaseKernel;

    static QString pathOfTask(int taskType);
    // The HTTP port of the units (8000); tests point it at their own server.
    static int httpPort();
    static void setHttpPort(int port);

protected:
    void sendTask(CKernelTask *task) override;
    bool checkResponce(QByteArray &answer) override;
    QByteArray buildUrl(const QString &path) const;
};

// Keeps the device's camera holder in step with the unit's camera list.
class CVideoreg11ResponceAnalyzer : public CBaseKernelResponceAnalyzer
{
    Q_OBJECT

public:
    using CBaseKernelResponceAnalyzer::CBaseKernelResponceAnalyzer;

    // One camera per object of the array, in order; false (and a log line when
    // it is no JSON at all) when the data holds no array.
    static bool parseCameras(const QByteArray &data, QList<COXTBaseCameraInfo *> &cameras);

protected:
    void analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce) override;

private:
    void analyzeCameras(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
};

} // namespace OXTCore
