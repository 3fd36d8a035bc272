#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QSpacerItem;
class QStandardItemModel;
class QWidget;

namespace OXTGui {

class CClikingSlider;
class COXTManagerMainForm;
class CTreeComboBox;
struct SMainFormUi;

// The main window's four tabs, shown and hidden by their commands, and the
// bar above the devices table (the update-rate slider and the subdivision
// filter), which lives only while the devices tab is shown.
class CMainFormTabs : public QObject
{
    Q_OBJECT

public:
    enum ETab { DevicesTab, MapTab, ArchiveTab, TrendsTab };

    CMainFormTabs(COXTManagerMainForm *window, SMainFormUi *ui);

    QWidget *page(ETab tab) const;
    bool isShown(ETab tab) const;
    // Adds the tab last and makes it current once the event loop runs.
    void show(ETab tab, const QString &iconPath, const QString &title);
    void hide(ETab tab);
    void setIndexToRestore(int index) { m_indexToRestore = index; }
    void selectIndexToRestore();

    // The devices tab's bar, null while the tab is hidden.
    CClikingSlider *speedSlider() const { return m_speedSlider; }
    CTreeComboBox *subdivisionFilter() const { return m_subdivisionFilter; }
    QStandardItemModel *subdivisionModel() const { return m_subdivisionModel; }
    void buildDevicesBar(int updateTime);
    void deleteDevicesBar();
    // Lists the subdivisions of every connected service in the filter.
    void refreshSubdivisionFilter();

private:
    COXTManagerMainForm *m_window = nullptr;
    SMainFormUi *m_ui = nullptr;
    int m_indexToRestore = 0;
    QLabel *m_labelUpdateRate = nullptr;
    CClikingSlider *m_speedSlider = nullptr;
    QSpacerItem *m_devicesBarSpacer = nullptr;
    QLabel *m_labelSubdivisions = nullptr;
    CTreeComboBox *m_subdivisionFilter = nullptr;
    QStandardItemModel *m_subdivisionModel = nullptr;
};

} // namespace OXTGui
