#pragma once

#include "trends/trendsourceselection.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace OXTGui {

// The form "TrendsHeader": the source selection, a middle row for the
// owner's controls, then the settings button and the speed slider.
struct STrendsHeaderForm : SSourceSelectionRow
{
    QHBoxLayout *horizontalLayoutMiddle = nullptr;
    QSpacerItem *spacerAfterMiddle = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
};

// The selection strip of the single-device trends window: the choice of
// connection, type of information and device, the update-speed slider and a
// settings button, in a strip that scrolls sideways. It has no chart: every
// change of the choice is announced at once with signalTrendsChanged, and the
// choice made while the only connection was up comes back with it.
class CTrendsHeader : public CTrendSourceSelection
{
    Q_OBJECT

public:
    CTrendsHeader(int ownerKind, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CTrendsHeader() override;

    int ownerKind() const { return m_ownerKind; }
    const STrendsHeaderForm &form() const { return *m_ui; }

    // Announces nothing; the last announced pair stays.
    bool selectTrend(const QUuid &connectionGuid, int codeType, const QUuid &deviceGuid);
    bool hasSavedTrend() const;
    // Into the middle row; a negative or too large index appends, a null
    // widget is ignored.
    void insertWidget(int index, QWidget *widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    void updateMaximumHeight();
    QPushButton *settingsButton() const { return CTrendSourceSelection::settingsButton(); }

signals:
    void signalOpenSettings();

public slots:
    void slotClickedSettings() override;
    void slotShowChannel(QString brigadeName, QString connectionName);
    void slotConnectionSystemInitialized(QUuid connectionGuid) override;
    void slotConnectionSystemDeinitialized(QUuid connectionGuid) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void selectionChanged(ESelectionChange change) override;
    bool listsDeviceType(int deviceType) const override;

private:
    // newIsCurrent: the new connection GUID is the current one (else the
    // last announced); storeBoth: the connection is stored as well.
    void announce(bool newIsCurrent, bool storeBoth);

    STrendsHeaderForm *m_ui = nullptr;
    int m_ownerKind = 4;
};

} // namespace OXTGui
