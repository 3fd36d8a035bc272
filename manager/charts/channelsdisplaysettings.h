#pragma once

#include "widgets/managerdialog.h"

#include <QColor>
#include <QMap>
#include <QMetaType>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace OXTGui {

// The widgets of the form "DialogChannelsDisplaySettings", built in code.
struct SChannelsDisplaySettingsForm;

// "Display settings of channels": per channel, its value axis (automatic or
// fixed range, tick counts) and its line (colour, thickness, transparency,
// point symbols). Every edit goes straight into the working copy of the
// channel held as item data of the channel list; the chart reads them all
// back after an accepted exec.
class CFormChannelsDisplaySettings : public CManagerSavedGeometryDialog
{
    Q_OBJECT
public:
    struct SChannelDisplayInfo
    {
        QString title;
        quint8 precision = 0;
        bool automaticAdjustment = true;
        double maximum = 1.0;
        double minimum = 0.0;
        quint8 majorTicksCount = 6;
        quint8 mediumTicksCount = 0;
        quint8 minorTicksCount = 1;
        QColor color = QColor(Qt::red);
        quint8 transparency = 255;
        quint8 thickness = 1;
        bool showLinePoints = false;
        int pointSymbol = 0;
        quint8 pointSymbolSize = 1;
    };

    explicit CFormChannelsDisplaySettings(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormChannelsDisplaySettings() override;

    void setChannels(const QList<SChannelDisplayInfo> &channels, int current);
    QMap<int, SChannelDisplayInfo> channelsDisplayInfo() const;

    QString formName() const override;

    // The form's widgets, for the chart's and the tests' eyes.
    const SChannelsDisplaySettingsForm &form() const { return *m_ui; }

public slots:
    void slotLoadSettings() override;
    void slotFinished() override;

    void slotCheckBoxAutomaticAdjustmentStateChanged(int state);
    void slotComboBoxChannelCurrentIndexChanged(int index);
    void slotDoubleSpinBoxMaximumValueChanged(double d);
    void slotDoubleSpinBoxMinimumValueChanged(double d);
    void slotSpinBoxMajorTicksCountValueChanged(int i);
    void slotSpinBoxMediumTicksCountValueChanged(int i);
    void slotSpinBoxMinorTicksCountValueChanged(int i);
    void slotSpinBoxThicknessValueChanged(int i);
    void slotPushButtonSelectColorClicked(bool checked = false);
    void slotCheckBoxShowLinePointsStateChanged(int state);
    void slotComboBoxPointSymbolCurrentIndexChanged(int index);
    void slotSpinBoxPoinSymbolSizeValueChanged(int i);
    void slotSpinBoxColorTransparencyValueChanged(int i);
    void slotDeletedChannel(int index);
    void slotAddedChannel(int index, OXTGui::CFormChannelsDisplaySettings::SChannelDisplayInfo channelDisplayInfo);

public:
    // Stands in for QColorDialog::getColor; tests answer the colour choice
    // with it. Null: the real colour dialog.
    using ColorChooser = QColor (*)(const QColor &initial, QWidget *parent, const QString &title);
    static void setColorChooser(ColorChooser chooser);

private:
    SChannelDisplayInfo currentRecord() const;
    void storeCurrentRecord(const SChannelDisplayInfo &record);
    void showLineColor(const QColor &color);
    void connectEditors();

    SChannelsDisplaySettingsForm *m_ui;
    bool m_editorsConnected = false;
};

struct SChannelsDisplaySettingsForm
{
    QVBoxLayout *verticalLayout_2;
    QFormLayout *formLayout;
    QLabel *labelChannel;
    QComboBox *comboBoxChannel;
    QTabWidget *tabWidgetSettings;
    QWidget *tabAxis;
    QVBoxLayout *verticalLayout;
    QCheckBox *checkBoxAutomaticAdjustment;
    QFormLayout *formLayout_2;
    QLabel *labelMaximum;
    QDoubleSpinBox *doubleSpinBoxMaximum;
    QLabel *labelMinimum;
    QDoubleSpinBox *doubleSpinBoxMinimum;
    QLabel *labelMajorTicksCount;
    QSpinBox *spinBoxMajorTicksCount;
    QLabel *labelMediumTicksCount;
    QSpinBox *spinBoxMediumTicksCount;
    QLabel *labelMinorTicksCount;
    QSpinBox *spinBoxMinorTicksCount;
    QWidget *tabLine;
    QFormLayout *formLayout_3;
    QLabel *labelColor;
    QHBoxLayout *horizontalLayout_2;
    QLineEdit *lineEditLineColor;
    QPushButton *pushButtonSelectColor;
    QLabel *labelThickness;
    QSpinBox *spinBoxThickness;
    QLabel *label;
    QSpinBox *spinBoxTransparency;
    QCheckBox *checkBoxShowLinePoints;
    QLabel *labelPointSymbol;
    QComboBox *comboBoxPointSymbol;
    QLabel *labelPointSymbolSize;
    QSpinBox *spinBoxPointSymbolSize;
    QHBoxLayout *horizontalLayout;
    QPushButton *pushButtonOK;
    QPushButton *pushButtonCancel;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

private:
    void setupAxisTab();
    void setupLineTab();
    void setupButtons(QDialog *dialog);
    void setTabOrders();
};

} // namespace OXTGui

Q_DECLARE_METATYPE(OXTGui::CFormChannelsDisplaySettings::SChannelDisplayInfo)
