#pragma once

#include <QString>

#include <memory>

#include "widgets/managerdialog.h"

class QLabel;
class QPushButton;
class QTextEdit;

namespace OXTCore {
class Downloader;
}

namespace OXTGui {

// The update server's address (scheme and host), a setting of the manager:
// group "Update", key "ServerAddress" of ManagerSettings/Update. Empty by
// default: no check.
QString updateServerAddress();
QString updateSettingsPath();

// "Checking update": the result of a check and the installer it found. The
// manual form runs a check of its own, which goes on after the form is shown.
class CFormUpdate : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    // The manual check, against updateServerAddress().
    explicit CFormUpdate(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // An installer that is already on disk.
    CFormUpdate(int actualVer, const QString &desc, const QString &filePath, QWidget *parent = nullptr,
                Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormUpdate() override;

    QString formName() const override { return QStringLiteral("Checking update"); }
    // The manual form's own check; null in the installer form.
    OXTCore::Downloader *downloader() const { return m_downloader.get(); }
    QString installerPath() const { return m_installerPath; }

    // "The new version is available: 3.0.<build>".
    static QString versionText(int actualVer);

    void showRequestError(int code);
    // Opens the installer's folder for the operator; runs nothing.
    void installUpdate();

public slots:
    void slotActualVer(int actualVer, const QString &desc);
    void slotUpdateReady(int actualVer, const QString &desc, const QString &filePath);
    void slotClose();

private:
    void buildForm();
    void showDescription(const QString &desc);

    QLabel *m_labelVersionStatus = nullptr;
    QTextEdit *m_textEdit = nullptr;
    QLabel *m_labelStatusUpdate = nullptr;
    QPushButton *m_pushButton = nullptr;
    QPushButton *m_pushButtonClose = nullptr;
    QString m_installerPath;
    std::unique_ptr<OXTCore::Downloader> m_downloader;
    bool m_installConnected = false;
};

} // namespace OXTGui
