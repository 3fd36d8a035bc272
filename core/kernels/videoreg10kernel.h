#pragma once

#include <QString>

#include "basekernel.h"
#include "basekernelresponceanalyzer.h"

namespace OXTCore {

// A video surveillance unit of the 10.XX generation, reached as an FTP
// server: two files are fetched, and each resend tries the other path form.
class CVideoreg10Kernel : public CBaseKernel
{
    Q_OBJECT

public:
    enum ELinkFormat { LinkFromRoot = 0, LinkUnderHome = 1 };

    using CBaseKernel::CBaseKernel;

    int linkFormat() const { return m_linkFormat; }
    void setLinkFormat(int format) { m_linkFormat = format; }
    QString currentFile() const { return m_currentFile; }

    static QString fileOfTask(int taskType);
    // The FTP port of the units; tests point it at their own server.
    static int ftpPort();
    static void setFtpPort(int port);

public slots:
    void slotWaitResponceTimeout() override;

protected:
    void sendTask(CKernelTask *task) override;
    bool checkResponce(QByteArray &answer) override;
    // The URL of the file in the current form; empty without a login
    // connection info or for an unknown form.
    QByteArray buildUrl(const QString &filePath);

private:
    int m_linkFormat = LinkFromRoot;
    QString m_currentFile;
};

// The run only keeps the unit's availability; the files are not interpreted.
class CVideoreg10ResponceAnalyzer : public CBaseKernelResponceAnalyzer
{
    Q_OBJECT

public:
    using CBaseKernelResponceAnalyzer::CBaseKernelResponceAnalyzer;

protected:
    void analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce) override;
};

} // namespace OXTCore
