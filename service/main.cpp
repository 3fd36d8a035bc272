#include "host/serverservice.h"
#include "model/object.h"
#include "platform/allocator.h"

int main(int argc, char **argv)
{
    OXTPlatform::tuneAllocator();
    // The clients' socket threads come and go with their connections; what
    // a closed peer's frame left in a heap of its own would stay resident.
    OXTPlatform::boundHeapCount(8);
    int code = 0;
    {
        OXTServer::CServerService service(argc, argv);
        service.setVersion(QStringLiteral(OXT_VERSION));
        code = service.exec();
        OXTCore::destroyClassRegistry();
    }
    return code;
}
