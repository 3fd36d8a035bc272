// OXTManager: the operator's desktop program.

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QTranslator>

#include "platform/allocator.h"
#include "platform/windowsystemmessages.h"
#include "mainwindow/mainform.h"
#include "mainwindow/managerstartup.h"
#include "widgets/dialogtitleroom.h"

int main(int argc, char *argv[])
{
    OXTPlatform::tuneAllocator();
    auto *application = new QApplication(argc, argv);
    OXTPlatform::dropHarmlessWindowSystemMessages();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/OXTManager/Images/foreman.png")));
    OXTGui::CDialogTitleRoom::install();
    const QList<QTranslator *> translators = OXTGui::installTranslators(OXTGui::translationsFolder());
    OXTGui::registerMetaTypes();

    // Deletes itself when closed; its destructor saves the connections.
    QPointer<OXTGui::COXTManagerMainForm> window = new OXTGui::COXTManagerMainForm(nullptr);
    window->setWindowTitle(OXTGui::managerWindowTitle());
    window->show();
    window->autoConnect();

    const int code = QApplication::exec();
    // The closed window's deletion was posted inside the loop: it runs now,
    // before the connections it saves are released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window.data();

    OXTGui::releaseSingletons();
    for (int i = translators.size() - 1; i >= 0; --i)
        delete translators.at(i);
    delete application;
    return code;
}
