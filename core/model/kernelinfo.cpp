/*
 * Describes the polling settings classes to the object system, so that their fields can be reached
 * by name and id. Each createClassInfo covers only the members its own class adds: it creates an
 * SClassInfo, ties a name and an id to each member, and hands the result to registerClassInfo as
 * the last step. Classes that add no member register an empty description. A new class needs both
 * its createClassInfo and an OXT_REGISTER_CLASS line at the end.
 */
#include "kernelinfo.h"

#include "properties.h"

namespace OXTCore {

void COXTBaseKernelInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTBaseKernelInfo>("COXTBaseKernelInfo");
    addProperty(info, "Timeout", TimeoutPropertyId, &COXTBaseKernelInfo::m_timeout, EChange::Yes);
    addProperty(info, "SendAttempt", SendAttemptPropertyId, &COXTBaseKernelInfo::m_sendAttempt, EChange::Yes);
    // The id is a bare 32, above the two named ids and below 36, where the derived classes start.
    addProperty(info, "VersionDevice", 32, &COXTBaseKernelInfo::m_versionDevice, EChange::Yes);
    registerClassInfo(info);
}

// The ids 36, 40 and 42 go on after the base's 24, 28 and 32, so none repeats along one line of
// inheritance.
void COXTKVT80BaseKernelInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80BaseKernelInfo>("COXTKVT80BaseKernelInfo");
    addProperty(info, "NetAddress", NetAddressPropertyId, &COXTKVT80BaseKernelInfo::m_netAddress, EChange::Yes);
    addProperty(info, "NetCode", NetCodePropertyId, &COXTKVT80BaseKernelInfo::m_netCode, EChange::Yes);
    addProperty(info, "ReadPtr", ReadPtrPropertyId, &COXTKVT80BaseKernelInfo::m_readPtr, EChange::Yes);
    registerClassInfo(info);
}

void COXTKVT80Model14KernelInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80Model14KernelInfo>("COXTKVT80Model14KernelInfo");
    addProperty(info, "AskGeoInformation", AskGeoInformationPropertyId, &COXTKVT80Model14KernelInfo::m_askGeoInformation, EChange::Yes);
    registerClassInfo(info);
}

void COXTKVT80Model7KernelInfo::createClassInfo()
{
    registerClassInfo(newClassInfo<COXTKVT80Model7KernelInfo>("COXTKVT80Model7KernelInfo"));
}

void COXTPortableMemoryUnitKernelInfo::createClassInfo()
{
    registerClassInfo(newClassInfo<COXTPortableMemoryUnitKernelInfo>("COXTPortableMemoryUnitKernelInfo"));
}

void COXTKVT80Model14VCKernelInfo::createClassInfo()
{
    registerClassInfo(newClassInfo<COXTKVT80Model14VCKernelInfo>("COXTKVT80Model14VCKernelInfo"));
}

void COXTVideoreg10KernelInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTVideoreg10KernelInfo>("COXTVideoreg10KernelInfo");
    // Id 36 is also NetAddress in COXTKVT80BaseKernelInfo. The two cannot meet in one object,
    // because neither class derives from the other.
    addProperty(info, "LinkFormat", 36, &COXTVideoreg10KernelInfo::m_linkFormat, EChange::No);
    registerClassInfo(info);
}

void COXTVideoreg11KernelInfo::createClassInfo()
{
    registerClassInfo(newClassInfo<COXTVideoreg11KernelInfo>("COXTVideoreg11KernelInfo"));
}

OXT_REGISTER_CLASS(COXTBaseKernelInfo)
OXT_REGISTER_CLASS(COXTKVT80BaseKernelInfo)
OXT_REGISTER_CLASS(COXTKVT80Model14KernelInfo)
OXT_REGISTER_CLASS(COXTKVT80Model7KernelInfo)
OXT_REGISTER_CLASS(COXTPortableMemoryUnitKernelInfo)
OXT_REGISTER_CLASS(COXTKVT80Model14VCKernelInfo)
OXT_REGISTER_CLASS(COXTVideoreg10KernelInfo)
OXT_REGISTER_CLASS(COXTVideoreg11KernelInfo)

namespace {
// The kind crosses threads with each job.
const int s_kernelTypeMetaType = qRegisterMetaType<EKernelType>("EKernelType");
} // namespace

} // namespace OXTCore
