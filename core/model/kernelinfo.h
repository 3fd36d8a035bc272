/*
 * Holds the settings for polling one device, as a small class tree, and the list of kernel kinds
 * that can be run on it. The base carries what every device has: time-out, resends and version
 * text. One branch adds the network fields of the KVT80 devices, while the others derive straight
 * from the base. The classes are plain holders: setters store what they are given without a range
 * check.
 */
#pragma once

#include "object.h"

#include <QMetaType>
#include <QString>

namespace OXTCore {

// The kind of a kernel run on a device.
enum EKernelType {
    // Each value is written out, so a kind added between two others leaves the existing numbers as
    // they are.
    MainInterview = 1,
    BrigadeCall = 2,
    TimeSetting = 3,
    ChannelsSetting = 4,
    CodesSetting = 5,
    ArchiveBlocksRead = 6,
    ArchiveCrcRead = 7,
    ArchiveSectorRead = 8,
    TrendInterview = 9,
    ChannelsTableRead = 10,
    MemorySectorsRead = 11,
    MemoryCommand02Run = 12,
    MemoryCommand01Run = 13,
    MemoryClear = 14,
    ArchiveReload = 15,
};

// How one device is polled: answer time-out, resends and its version text.
class COXTBaseKernelInfo : public COXTObject
{
    // The first number is the class's own id and the second repeats the id of its base. The
    // classes below that derive from this one give 22 as their second number, so a change of base
    // class means changing that number too.
    OXT_OBJECT(COXTBaseKernelInfo, 22, 1)

public:
    // The property ids that change records name.
    enum : int { TimeoutPropertyId = 24, SendAttemptPropertyId = 28 };

    quint32 timeout() const { return m_timeout; }
    void setTimeout(quint32 ms) { m_timeout = ms; }
    quint32 sendAttempt() const { return m_sendAttempt; }
    void setSendAttempt(quint32 attempts) { m_sendAttempt = attempts; }
    QString versionDevice() const { return m_versionDevice; }
    void setVersionDevice(const QString &version) { m_versionDevice = version; }

private:
    // Milliseconds, so a new object waits ten seconds.
    quint32 m_timeout = 10000;
    quint32 m_sendAttempt = 3;
    QString m_versionDevice;
};

class COXTKVT80BaseKernelInfo : public COXTBaseKernelInfo
{
    OXT_OBJECT(COXTKVT80BaseKernelInfo, 53, 22)

public:
    enum : int { NetAddressPropertyId = 36, NetCodePropertyId = 40, ReadPtrPropertyId = 42 };

    // From 255 up answers from any address are accepted.
    quint32 netAddress() const { return m_netAddress; }
    void setNetAddress(quint32 address) { m_netAddress = address; }
    quint16 netCode() const { return m_netCode; }
    void setNetCode(quint16 code) { m_netCode = code; }
    quint8 readPtr() const { return m_readPtr; }
    void setReadPtr(quint8 pointer) { m_readPtr = pointer; }

private:
    // The lowest value that accepts answers from any address, so a new object does not filter by
    // address until one is set.
    quint32 m_netAddress = 255;
    quint16 m_netCode = 0;
    quint8 m_readPtr = 1;
};

class COXTKVT80Model14KernelInfo : public COXTKVT80BaseKernelInfo
{
    OXT_OBJECT(COXTKVT80Model14KernelInfo, 52, 53)

public:
    enum : int { AskGeoInformationPropertyId = 44 };

    bool askGeoInformation() const { return m_askGeoInformation; }
    void setAskGeoInformation(bool ask) { m_askGeoInformation = ask; }

private:
    bool m_askGeoInformation = false;
};

class COXTKVT80Model7KernelInfo : public COXTKVT80BaseKernelInfo
{
    OXT_OBJECT(COXTKVT80Model7KernelInfo, 23, 53)
};

class COXTPortableMemoryUnitKernelInfo : public COXTKVT80BaseKernelInfo
{
    OXT_OBJECT(COXTPortableMemoryUnitKernelInfo, 92, 53)
};

// Derives from the common base and not from COXTKVT80BaseKernelInfo, despite its name. It
// therefore has no net address, net code, read pointer or AskGeoInformation, and code written for
// the KVT80 base class does not cover it.
class COXTKVT80Model14VCKernelInfo : public COXTBaseKernelInfo
{
    OXT_OBJECT(COXTKVT80Model14VCKernelInfo, 66, 22)
};

class COXTVideoreg10KernelInfo : public COXTBaseKernelInfo
{
    OXT_OBJECT(COXTVideoreg10KernelInfo, 98, 22)

public:
    // FTP path form the kernel starts with: 0 from the root, 1 under the default user's home.
    int linkFormat() const { return m_linkFormat; }
    void setLinkFormat(int format) { m_linkFormat = format; }

private:
    int m_linkFormat = 0;
};

class COXTVideoreg11KernelInfo : public COXTBaseKernelInfo
{
    OXT_OBJECT(COXTVideoreg11KernelInfo, 99, 22)
};

} // namespace OXTCore

// Must stand at global scope with the full name, after the enum. The qRegisterMetaType call in
// kernelinfo.cpp depends on it.
Q_DECLARE_METATYPE(OXTCore::EKernelType)
