// The OXTService program as the export's whole-service tests run it: the
// same service, its archive export's connections reaching the tests' private
// PostgreSQL server through Qt's PostgreSQL driver (the export itself still
// asks for QOCI). Read from the environment:
//   OXT_ORACLE_CONFIG_DIR  the folder of its ConfigurationOracle;
//   OXT_EXPORT_MINUTE_MS   the length of the export timer's minutes;
//   OXT_EXPORT_RETRY_MS    the first and the longest wait before a request
//                          that met no database is tried again.
#include "host/serverservice.h"
#include "model/object.h"
#include "platform/allocator.h"

#include "archive/oracleconfig.h"
#include "archive/oracleconnector.h"
#include "archive/oracleexport.h"
#include "archive/oraclepool.h"
#include "oraclestandin.h"

int main(int argc, char **argv)
{
    OXTPlatform::tuneAllocator();
    OXTCore::setOracleConnectorFactory(OXTTest::COracleStandIn::factory());
    if (qEnvironmentVariableIsSet("OXT_ORACLE_CONFIG_DIR"))
        OXTCore::COXTConfigOracle::setFolder(qEnvironmentVariable("OXT_ORACLE_CONFIG_DIR"));
    bool ok = false;
    const int minuteMs = qEnvironmentVariableIntValue("OXT_EXPORT_MINUTE_MS", &ok);
    if (ok && minuteMs > 0)
        OXTCore::COXTDBOracleTimer::setMinuteMs(minuteMs);
    const int retryMs = qEnvironmentVariableIntValue("OXT_EXPORT_RETRY_MS", &ok);
    if (ok && retryMs > 0)
        OXTCore::CDBConnectionOracle::setRetryDelays(retryMs, retryMs);
    int code = 0;
    {
        OXTServer::CServerService service(argc, argv);
        service.setVersion(QStringLiteral("test"));
        code = service.exec();
        OXTCore::destroyClassRegistry();
    }
    return code;
}
