#pragma once

#include "widgets/managerdialog.h"

class QTimer;

namespace OXTGui {

class CTrendsGrid;

// The group trends window: the trends tab's grid of cells in a window of its
// own, kept in "FormsSettings/FormTrends". It waits until its first cell
// offers a server connection, then loads its grid once; the server is told
// to stop watching when it goes.
//
// Opened by the main window without a parent and without blocking:
//     auto *window = new CFormTrends(nullptr, flags); window->show();
class CFormTrends : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    explicit CFormTrends(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormTrends() override;

    QString formName() const override;
    CTrendsGrid *grid() const { return m_grid; }
    QTimer *firstConnectionWatcher() const { return m_firstConnectionWatcher; }
    bool settingsLoaded() const { return m_settingsLoaded; }

public slots:
    void slotFirstConnectionWathcerTimeout();
    void slotLoadSettings() override;
    void slotFinished() override;

private:
    CTrendsGrid *m_grid = nullptr;
    QTimer *m_firstConnectionWatcher = nullptr;
    bool m_settingsLoaded = false;
};

} // namespace OXTGui
