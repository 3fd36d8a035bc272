#pragma once

// The main window against a test's own service: the service runs for the
// whole test, each case gets a fresh data folder (APPDATA) and forgets the
// connections, front systems and password keys of the case before, and the
// window is opened and closed as the program does. Tests that include this
// link the main window's library.

#include "eventwait.h"
#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "connectionholder.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "state/frontsystemsregistry.h"
#include "mainwindow/mainform.h"
#include "mainwindow/managerstartup.h"

class CMainWindowFixture
{
public:
    // initTestCase: false, with the service's log, when it does not start.
    bool startService()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        m_service = std::make_unique<CServiceProcess>();
        return m_service->start();
    }
    // cleanupTestCase.
    void stopService()
    {
        if (m_service)
            m_service->stop();
        m_service.reset();
    }
    CServiceProcess &service() const { return *m_service; }

    // init.
    void beginCase()
    {
        m_appData = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_appData->path().toUtf8());
        OXTClient::forgetPasswordKeys();
    }
    // cleanup.
    void endCase()
    {
        closeWindow();
        OXTClient::CClientConnectionHolder::destroyInstance();
        OXTGui::CFrontSystemsRegistry::destroy();
        m_appData.reset();
    }

    OXTGui::COXTManagerMainForm *openWindow()
    {
        m_window = new OXTGui::COXTManagerMainForm;
        m_window->setWindowTitle(OXTGui::managerWindowTitle());
        // Shown only: what the window queued for its event loop has not run yet.
        m_window->show();
        return m_window;
    }
    // The window deletes itself when closed; true once it is gone.
    bool closeWindow(int timeoutMs = 5000)
    {
        if (!m_window)
            return true;
        m_window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return OXTTest::waitFor([this]() { return m_window.isNull(); }, timeoutMs);
    }
    OXTGui::COXTManagerMainForm *window() const { return m_window; }

private:
    std::unique_ptr<CServiceProcess> m_service;
    std::unique_ptr<QTemporaryDir> m_appData;
    QPointer<OXTGui::COXTManagerMainForm> m_window;
};
