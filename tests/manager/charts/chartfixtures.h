#pragma once

// Shared by the chart tests: channel records, a settings root of their own
// and the marker glyph font.
#include "charts/channelcurvedata.h"

#include <QColor>
#include <QDateTime>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace ChartFixtures {

inline const QString &fontAwesomeFile()
{
    static const QString file = QStringLiteral("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf");
    return file;
}

inline bool loadGlyphFont()
{
    return QFontDatabase::addApplicationFont(fontAwesomeFile()) >= 0;
}

// Points the manager's settings (APPDATA) at a fresh folder for one test.
struct SSettingsRoot
{
    QTemporaryDir dir;
    SSettingsRoot() { qputenv("APPDATA", dir.path().toUtf8()); }
    ~SSettingsRoot() { qunsetenv("APPDATA"); }
};

inline OXTGui::SChannelCurveData *channel(const QString &name, const QString &unit = QStringLiteral("bar"),
                                          const QColor &color = Qt::blue, bool visible = true)
{
    auto *data = new OXTGui::SChannelCurveData;
    data->name = name;
    data->symbol = name.left(1);
    data->unit = unit;
    data->color = color;
    data->visible = visible;
    data->dataLoaded = true;
    return data;
}

// A channel with one sample a minute from t0 for the given minutes.
inline OXTGui::SChannelCurveData *sampledChannel(const QString &name, double t0, int minutes, double base,
                                                 const QColor &color = Qt::blue)
{
    OXTGui::SChannelCurveData *data = channel(name, QStringLiteral("kN"), color);
    for (int i = 0; i <= minutes; ++i)
        data->appendPoint(t0 + 60000.0 * i, base + 10 * std::sin(i / 7.0) + (i % 5), false, false);
    return data;
}

inline QDateTime at(const QString &hhmm)
{
    return QDateTime(QDate(2026, 3, 10), QTime::fromString(hhmm, QStringLiteral("HH:mm")));
}

} // namespace ChartFixtures
