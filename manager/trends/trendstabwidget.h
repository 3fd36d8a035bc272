#pragma once

#include <QString>
#include <QWidget>

namespace OXTGui {

class CTrendsGrid;

// The main window's live-trends tab "Group brigade": a grid of up to 4 x 4
// trend cells, kept from one run to the next in "TabTrendsWidget".
//
// The main window creates it when the tab is shown (loadNow when a server
// connection is current), calls loadSettings(true) whenever a connection's
// project tree is initialised, and saveSettings() when one is deinitialised
// and before the tab closes.
class CTrendsTabWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CTrendsTabWidget(bool loadNow, QWidget *parent = nullptr);
    ~CTrendsTabWidget() override;

    static QString settingsPath();
    CTrendsGrid *grid() const { return m_grid; }
    bool showChannelPending() const { return m_showChannelPending; }

    void loadSettings(bool rebuild);
    void saveSettings();

signals:
    void signalShowChannel(QString brigadeName, QString connectionName);

public slots:
    void accept();
    // Kept until the next load: its new curves show only that channel, and
    // the first cell then selects the connection and brigade by name.
    void slotShowChannel(QString connectionName, QString brigadeName, QString channelName);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectShowChannel();

    CTrendsGrid *m_grid = nullptr;
    bool m_showChannelPending = false;
    QString m_showChannelConnectionName;
    QString m_showChannelBrigadeName;
    QString m_showChannelName;
};

} // namespace OXTGui
