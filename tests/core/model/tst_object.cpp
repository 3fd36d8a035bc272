#include "model/jsongraph.h"
#include "model/message.h"
#include "model/objectregistry.h"
#include "model/properties.h"

#include <QtTest>

using namespace OXTCore;

class tst_Object : public QObject
{
    Q_OBJECT
private slots:
    void messageRoundTrip();
};

void tst_Object::messageRoundTrip()
{
    COXTMessage message(5, 1);
    message.appendParameter(QUuid("{2b1c6e0a-4d3f-4a8e-9c71-5e0f3d2a9b14}"));
    const QByteArray bytes = message.encode();
    QScopedPointer<COXTMessage> back(COXTMessage::decode(bytes));
    QVERIFY(back);
    QCOMPARE(back->code(), 5);
    QCOMPARE(back->parameter(0).toUuid(), QUuid("{2b1c6e0a-4d3f-4a8e-9c71-5e0f3d2a9b14}"));
}

QTEST_GUILESS_MAIN(tst_Object)
#include "tst_object.moc"
