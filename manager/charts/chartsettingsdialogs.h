/*
 * Lets the user choose visible channels and display settings for a chart, through two QDialog
 * subclasses that share one struct of widget pointers. Each constructor takes its lists and
 * settings by value, so edits stay inside the dialog and the caller's copies don't change. The
 * result leaves through signalSettingsChannelChart, which the opener has to connect before the
 * user confirms. One dialog sends a flat list of flags plus an apply-to-all flag, the other a list
 * of flag lists.
 */
#pragma once

#include "charts/channelschart.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QStringList>

// Only pointers to these widgets appear below, so forward declarations are enough; code that calls
// into a widget must include its Qt header.
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace OXTGui {

// The widgets of the chart settings forms, by their form names. Both
// dialogs build the same set; the single-trends one adds five more lists.
struct SChartSettingsForm
{
    // Each pointer starts null, so a widget that a form leaves out can be detected with a null
    // test.
    QGroupBox *selectedChartGroupBox = nullptr;
    QGroupBox *groupBoxLegendLocation = nullptr;
    QRadioButton *radioButtonTop = nullptr;
    QRadioButton *radioButtonBottom = nullptr;
    QRadioButton *radioButtonLeft = nullptr;
    QRadioButton *radioButtonRight = nullptr;
    QGroupBox *groupBoxSizeAxisY = nullptr;
    QRadioButton *radioButtonStandard = nullptr;
    QRadioButton *radioButtonNarrow = nullptr;
    QGroupBox *groupBoxOrientation = nullptr;
    QRadioButton *radioButtonHorizontal = nullptr;
    QRadioButton *radioButtonVertical = nullptr;
    QLabel *label = nullptr;
    QListWidget *listWidgetChannels = nullptr;
    QGroupBox *generalGroupBox = nullptr;
    QGroupBox *groupBoxFontSize = nullptr;
    QLabel *labelFontSize = nullptr;
    QSpinBox *spinBoxFontSize = nullptr;
    QSlider *sliderFontSize = nullptr;
    QGroupBox *groupBoxChartBackground = nullptr;
    QRadioButton *radioButtonLightBackground = nullptr;
    QRadioButton *radioButtonDarkBackground = nullptr;
    QGroupBox *groupBoxTimeAxisInterval = nullptr;
    QSpinBox *spinBoxTimeAxisInterval = nullptr;
    QSlider *sliderTimeAxisInterval = nullptr;
    QGroupBox *groupBoxOrientationMarkers = nullptr;
    QRadioButton *radioButtonHorizontalMarkers = nullptr;
    QRadioButton *radioButtonVerticalMarkers = nullptr;
    QGroupBox *groupBoxAlignmentMarkers = nullptr;
    QRadioButton *radioButtonAdaptiveAlignmentMarkers = nullptr;
    QRadioButton *radioButtonAlwaysRightAlignmentMarkers = nullptr;
    QCheckBox *checkBoxApplyToAll = nullptr;
    QPushButton *pushButtonOK = nullptr;
    QPushButton *pushButtonCancel = nullptr;
    QCheckBox *checkBoxLegend = nullptr;
    QCheckBox *checkBoxFullScreen = nullptr;
    // Empty by default, so a loop over them does nothing in a form that adds no sectors.
    QList<QLabel *> sectorLabels;
    QList<QListWidget *> sectorLists;
};

// The "Settings" dialog of one channel chart: its channels and display
// settings. It stores nothing; OK hands the result to the chart's opener.
class ManagerSettingsArchive : public QDialog
{
    Q_OBJECT
public:
    // The class has no field for chartSettings, unlike the other arguments after parent, which
    // have matching members.
    ManagerSettingsArchive(QWidget *parent, QStringList texts, QList<QColor> colors, QList<bool> visibles,
                           TMapChartSettings chartSettings, bool trendChart);
    ~ManagerSettingsArchive() override;

    // The const covers the pointers, not the widgets: a caller can still change a widget's state
    // through them.
    const SChartSettingsForm &form() const { return *m_ui; }
    const QList<bool> &visibilityFlags() const { return m_visibles; }

signals:
    // The settings type is spelled with its namespace because string-based connections compare
    // type names as text.
    void signalSettingsChannelChart(QList<bool> listVisible, OXTGui::TMapChartSettings chartSettings,
                                    bool applyToAll);

public slots:
    void accept() override;
    void slotCheckBoxClicked();
    void slotSpinBoxFontSizeChanged(int i);
    void slotSpinBoxTimeAxisIntervalChanged(int i);
    // QSlider and QSpinBox emit valueChanged only on a real change, which ends the echo when two
    // of them set each other.
    void slotSliderFontSizeChanged(int i);
    void slotSliderTimeAxisIntervalChanged(int i);
    // Qt sends pressed and released only for a mouse drag; keyboard and wheel changes arrive as
    // valueChanged alone.
    void slotSliderTimeAxisIntervalPressed();
    void slotSliderTimeAxisIntervalReleased();

private:
    SChartSettingsForm *m_ui;
    QStringList m_texts;
    QList<QColor> m_colors;
    QList<bool> m_visibles;
    bool m_trendChart;
};

// The "Settings" dialog of the single-device trends window: one channel
// list per sector, the value axis size and the time axis interval.
class CManagerSettingsSingleTrends : public QDialog
{
    Q_OBJECT
public:
    CManagerSettingsSingleTrends(QWidget *parent, QStringList texts, QList<QColor> colors,
                                 QList<QList<bool>> visibles, TMapChartSettings chartSettings);
    ~CManagerSettingsSingleTrends() override;

    const SChartSettingsForm &form() const { return *m_ui; }
    const QList<QListWidget *> &channelLists() const { return m_lists; }
    // A reference to the member, so copy the lists if they must outlive the dialog.
    const QList<QList<bool>> &visibilityLists() const { return m_visibles; }

signals:
    void signalSettingsChannelChart(QList<QList<bool>> listListVisible, OXTGui::TMapChartSettings chartSettings);

public slots:
    void accept() override;
    void slotCheckBoxClicked();
    void slotSpinBoxTimeAxisIntervalChanged(int i);
    void slotSliderTimeAxisIntervalChanged(int i);
    void slotSliderTimeAxisIntervalPressed();
    void slotSliderTimeAxisIntervalReleased();

private:
    SChartSettingsForm *m_ui;
    QStringList m_texts;
    QList<QColor> m_colors;
    QList<QList<bool>> m_visibles;
    QList<QListWidget *> m_lists;
};

} // namespace OXTGui
