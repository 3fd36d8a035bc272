#pragma once

#include <QDialog>
#include <QString>

namespace OXTGui {

// The life cycle every manager form shares: its settings are loaded once, on
// the first pass of the event loop after it was built (so the most derived
// form's widgets exist), and saved each time it finishes.
class CManagerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CManagerDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

public slots:
    virtual void slotLoadSettings();
    virtual void slotFinished();

protected:
    void showEvent(QShowEvent *event) override;
};

// A window manager cuts a title that is longer than its window: the window
// is made wide enough for its title, its icon and three title-bar buttons.
void keepWindowTitleWhole(QWidget *window);

// A form whose window geometry is kept in its own INI file; forms with more
// settings keep them in the same file by overriding both slots and calling
// these first.
class CManagerSavedGeometryDialog : public CManagerDialog
{
    Q_OBJECT

public:
    explicit CManagerSavedGeometryDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The INI file (no extension) of a form of that name, in the manager's
    // FormsSettings folder.
    static QString formSettingsPath(const QString &formName);
    QString settingsPath() const { return formSettingsPath(formName()); }
    // The name of the form's settings file; forms that keep the base name
    // share one file.
    virtual QString formName() const;

public slots:
    void slotLoadSettings() override;
    void slotFinished() override;
};

} // namespace OXTGui
