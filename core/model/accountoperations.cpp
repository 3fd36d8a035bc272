/*
 * Builds one display-name record for each access right and serves them from a single shared
 * object. The constructor walks the ids from kFirstAccessOperation to kLastAccessOperation, asks
 * operationName for each name and stores the record in a map the object owns. The object is
 * created on demand by instance and deleted by destroyInstance, after which the next call to
 * instance builds it anew.
 */
#include "accountoperations.h"

#include <QObject>

namespace OXTCore {

namespace {

COperationHolder *s_instance = nullptr;

QString operationName(int operation)
{
    // An id within the range but without a case here still gets a record, with an empty name.
    switch (operation) {
    case OperationAddDevice: return QObject::tr("Add device", "OperationHolder");
    case OperationChangeDeviceLocation: return QObject::tr("Change device location", "OperationHolder");
    case OperationChangeDeviceInterviewState: return QObject::tr("Change device interview state", "OperationHolder");
    case OperationEditDeviceParameters: return QObject::tr("Edit device parameters", "OperationHolder");
    case OperationDeleteDevice: return QObject::tr("Delete device", "OperationHolder");
    case OperationSetTime: return QObject::tr("Set time", "OperationHolder");
    case OperationChangeDeviceChannelsSettings: return QObject::tr("Change device channels settings", "OperationHolder");
    case OperationSetCodes: return QObject::tr("Set codes", "OperationHolder");
    case OperationCallBrigade: return QObject::tr("Call brigade", "OperationHolder");
    case OperationEditDirectories: return QObject::tr("Edit directories", "OperationHolder");
    case OperationBrowseArchive: return QObject::tr("Browse archive", "OperationHolder");
    case OperationBrowseTrends: return QObject::tr("Browse trends", "OperationHolder");
    case OperationEditUsers: return QObject::tr("Edit users", "OperationHolder");
    case OperationBrowseKvt80Connections: return QObject::tr("Browse KVT-80 connections (TCP Server)", "OperationHolder");
    case OperationSetServerSettings: return QObject::tr("Set server settings", "OperationHolder");
    case OperationLoadData: return QObject::tr("Load data", "OperationHolder");
    case OperationDeleteData: return QObject::tr("Delete data", "OperationHolder");
    case OperationChangeCodes: return QObject::tr("Change codes", "OperationHolder");
    default: return QString();
    }
}

} // namespace

// The names are translated at this moment, so a translator has to be installed before the first
// call to instance; a later language change shows only after destroyInstance.
COperationHolder::COperationHolder()
{
    for (int id = kFirstAccessOperation; id <= kLastAccessOperation; ++id)
        m_operations.insert(id, new SOperationInfo{id, operationName(id)});
}

COperationHolder::~COperationHolder()
{
    qDeleteAll(m_operations);
}

COperationHolder *COperationHolder::instance()
{
    if (!s_instance)
        s_instance = new COperationHolder;
    return s_instance;
}

void COperationHolder::destroyInstance()
{
    delete s_instance;
    // Records handed out earlier are gone from here on; the reset lets instance build a new
    // object.
    s_instance = nullptr;
}

} // namespace OXTCore
