/*
 * Sends the raw probe byte for GetArchiveState and skips other tasks by starting the next one.
 */
#include "kvt80model14vckernel.h"

namespace OXTCore {

void CKVT80Model14VCKernel::sendTask(CKernelTask *task)
{
    if (task->type() != GetArchiveState) {
        startNextTask();
        return;
    }
    const QByteArray probe(1, ProbeByte);
    setLastRequest(probe);
    sendRequest(probe);
}

} // namespace OXTCore
