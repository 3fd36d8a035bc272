/*
 * Checks the form that edits how an instrument is read: the classes its factory methods create,
 * its default field values and the change records it reports. A data table runs the factory for
 * several device types. The change tests load stored kernel info into a widget, edit fields found
 * by object name and compare the texts from collect() with the same stored info. An unedited
 * widget must give an empty list, so a record stands for a field the test has touched.
 */
#include <QCheckBox>
#include <QSpinBox>
#include <QtTest>

#include <memory>

#include "devconfig/interviewwidgets.h"
#include "model/archivestate.h"
#include "model/changeinfo.h"
#include "model/kernelinfo.h"
#include "model/message.h"
#include "model/states.h"
#include "modalsteps.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTTest::child;

namespace {

// Faults are returned as texts in the list, because QVERIFY returns without a value and can't be
// used in a function that returns one. The device GUID is new on each call, so a record matches
// only if the widget really passed it on. A message left null means no changes and gives an empty
// list.
QStringList collect(CBaseInterviewWidget &widget, const COXTBaseKernelInfo *kernel)
{
    const QUuid device = QUuid::createUuid();
    COXTMessage *message = nullptr;
    widget.collectChanges(&message, kernel, nullptr, device);
    QStringList result;
    if (message) {
        if (message->messageType() != (0x200000 | 4) || message->operation() != 13)
            result << QStringLiteral("bad message");
        for (COXTObject *object : message->objects()) {
            const auto *change = objectCast<COXTChangeInfo>(object);
            if (!change || change->oxtObjectGuid() != kernel->objectGuid()
                || change->additionalInfo().toUuid() != device) {
                result << QStringLiteral("bad record");
                continue;
            }
            // A network code of 13 declared by class 53 at offset 40 becomes "53/40=13".
            result << QStringLiteral("%1/%2=%3")
                          .arg(change->declaringClassId())
                          .arg(change->offset())
                          .arg(change->value().toString());
        }
    }
    // The caller owns the message; the list holds only strings built from it, so it can go now.
    delete message;
    return result;
}

} // namespace

class TestInterviewWidgets : public QObject
{
    Q_OBJECT

private slots:
    void factories_data()
    {
        // Streamed values must have exactly the column's type, or QtTest stops the run, hence the
        // int() around the class ids in the rows.
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("kernelClass");
        QTest::addColumn<int>("stateClass");
        QTest::addColumn<int>("archiveClass");
        QTest::addColumn<int>("inputs");
        QTest::newRow("model 7") << 1 << int(COXTKVT80Model7KernelInfo::ClassID) << int(COXTKVT80DeviceState::ClassID)
                                 << int(COXTKVT80Model7ArchiveState::ClassID) << 2;
        QTest::newRow("model 14") << 2 << int(COXTKVT80Model14KernelInfo::ClassID)
                                  << int(COXTKVT80DeviceState::ClassID) << int(COXTKVT80Model14ArchiveState::ClassID)
                                  << 2;
        QTest::newRow("model 14 VC") << 3 << int(COXTKVT80Model14VCKernelInfo::ClassID)
                                     << int(COXTBaseDeviceState::ClassID) << int(COXTBaseArchiveState::ClassID) << 0;
        QTest::newRow("memory unit") << 4 << int(COXTPortableMemoryUnitKernelInfo::ClassID)
                                     << int(COXTKVT80DeviceState::ClassID)
                                     << int(COXTKVT80Model7ArchiveState::ClassID) << 2;
        QTest::newRow("video 10") << 5 << int(COXTVideoreg10KernelInfo::ClassID)
                                  << int(COXTBaseVideoregState::ClassID) << int(COXTBaseArchiveState::ClassID) << 0;
        QTest::newRow("video 11") << 6 << int(COXTVideoreg11KernelInfo::ClassID)
                                  << int(COXTBaseVideoregState::ClassID) << int(COXTBaseArchiveState::ClassID) << 0;
        // Type 9 has no row of its own kind: it must fall back to the base classes and offer no
        // inputs.
        QTest::newRow("other") << 9 << int(COXTBaseKernelInfo::ClassID) << int(COXTBaseDeviceState::ClassID)
                               << int(COXTBaseArchiveState::ClassID) << 0;
    }

    void factories()
    {
        QFETCH(int, deviceType);
        QFETCH(int, kernelClass);
        QFETCH(int, stateClass);
        QFETCH(int, archiveClass);
        QFETCH(int, inputs);
        std::unique_ptr<CBaseInterviewWidget> widget(CBaseInterviewWidget::create(deviceType, nullptr));
        std::unique_ptr<COXTBaseKernelInfo> kernel(widget->createKernelInfo());
        std::unique_ptr<COXTBaseDeviceState> state(widget->createDeviceState());
        std::unique_ptr<COXTBaseArchiveState> archive(widget->createArchiveState());
        std::unique_ptr<COXTBaseInterviewInfo> interview(widget->createInterviewInfo());
        QCOMPARE(kernel->classId(), kernelClass);
        QCOMPARE(state->classId(), stateClass);
        QCOMPARE(archive->classId(), archiveClass);
        QCOMPARE(kernel->timeout(), 10000u);
        QCOMPARE(interview->timeout(), 60000u);
        QVERIFY(!interview->active() && interview->goodConnect());
        QCOMPARE(widget->getInputWidgets().size(), inputs);
        QVERIFY(widget->checkParameters());
        // With no inputs there is nothing to compare, so even kernel info the widget has just made
        // must give no records.
        if (inputs == 0)
            QVERIFY(collect(*widget, kernel.get()).isEmpty());
    }

    void netCodeDefaults()
    {
        CPortableMemoryUnitInterviewWidget unit;
        CKVT80Model7InterviewWidget model7;
        QCOMPARE(child<QSpinBox>(&unit, "spinBoxNetworkCode")->value(), 255);
        QCOMPARE(child<QSpinBox>(&model7, "spinBoxNetworkCode")->value(), 0);
        // The created info carries 255 twice, as network code and as network address. The casts
        // rely on type 4 creating a KVT80 kernel info.
        std::unique_ptr<COXTBaseKernelInfo> kernel(unit.createKernelInfo());
        QCOMPARE(int(static_cast<COXTKVT80BaseKernelInfo *>(kernel.get())->netCode()), 255);
        QCOMPARE(static_cast<COXTKVT80BaseKernelInfo *>(kernel.get())->netAddress(), 255u);
    }

    void model7Changes()
    {
        CKVT80Model7InterviewWidget widget;
        COXTKVT80Model7KernelInfo stored;
        // 12 differs from the field's initial 0, so a load that did nothing would show up as a
        // record.
        stored.setNetCode(12);
        stored.setReadPtr(2);
        widget.setKernelInfo(&stored);
        QVERIFY(collect(widget, &stored).isEmpty());
        child<QSpinBox>(&widget, "spinBoxNetworkCode")->setValue(13);
        child<QSpinBox>(&widget, "spinBoxReadPointer")->setValue(3);
        QCOMPARE(collect(widget, &stored), (QStringList{"53/40=13", "53/42=3"}));
        // Another kind's kernel info is not this widget's.
        COXTPortableMemoryUnitKernelInfo unit;
        widget.setKernelInfo(&unit);
        // 13 is the value typed above: the foreign info neither loaded nor reset the field.
        QCOMPARE(child<QSpinBox>(&widget, "spinBoxNetworkCode")->value(), 13);
        QVERIFY(collect(widget, &unit).isEmpty());
    }

    void model14Changes()
    {
        CKVT80Model14InterviewWidget widget;
        COXTKVT80Model14KernelInfo stored;
        stored.setReadPtr(7);
        widget.setKernelInfo(&stored);
        // The spin box clamps to its range, so the stored 7 shows as 3.
        QCOMPARE(child<QSpinBox>(&widget, "spinBoxReadPointer")->value(), 3);
        // A stored pointer out of range is kept while the field is untouched.
        QVERIFY(collect(widget, &stored).isEmpty());
        QTest::mouseClick(child<QCheckBox>(&widget, "checkBoxAskGpsGlonassData"), Qt::LeftButton);
        QCOMPARE(collect(widget, &stored), QStringList{"52/44=true"});
        child<QSpinBox>(&widget, "spinBoxReadPointer")->setValue(2);
        // The pointer now differs from the 3 first shown and is recorded. It comes before the
        // check box although it was edited later: the order is the widget's, not that of the
        // edits.
        QCOMPARE(collect(widget, &stored), (QStringList{"53/42=2", "52/44=true"}));
    }
};

QTEST_MAIN(TestInterviewWidgets)
#include "tst_interviewwidgets.moc"
