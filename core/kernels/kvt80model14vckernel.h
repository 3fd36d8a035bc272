#pragma once

#include "basekernel.h"
#include "kvt80baseresponceanalyzer.h"

namespace OXTCore {

// The model 14 VC is polled only to learn whether it can be reached: one raw
// probe byte, and whatever comes back (even nothing) is taken.
class CKVT80Model14VCKernel : public CBaseKernel
{
    Q_OBJECT

public:
    using CBaseKernel::CBaseKernel;

    static constexpr char ProbeByte = 0x01;

protected:
    void sendTask(CKernelTask *task) override;
};

// Interprets nothing: availability and the video flag come from its bases.
class CKVT80Model14VCResponceAnalyzer : public CKVT80BaseResponceAnalyzer
{
    Q_OBJECT

public:
    using CKVT80BaseResponceAnalyzer::CKVT80BaseResponceAnalyzer;
};

} // namespace OXTCore
