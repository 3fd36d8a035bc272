#include "host/serverservice.h"
#include "model/object.h"
#include "platform/allocator.h"

int main(int argc, char **argv)
{
    OXTPlatform::tuneAllocator();
    int code = 0;
    {
        OXTServer::CServerService service(argc, argv);
        service.setVersion(QStringLiteral(OXT_VERSION));
        code = service.exec();
        OXTCore::destroyClassRegistry();
    }
    return code;
}
