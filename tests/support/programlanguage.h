#pragma once

// A case run in both languages of the manager: English, and Russian by the
// catalogues the build left beside the programs.

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

#include <initializer_list>
#include <memory>
#include <vector>

#include "builtfolders.h"

namespace OXTTest {

inline void addLanguageRows()
{
    QTest::addColumn<bool>("russian");
    QTest::newRow("English") << false;
    QTest::newRow("Russian") << true;
}

// The Russian catalogues installed for as long as it lives (none for
// English); a translator removes itself when it goes.
class CProgramLanguage
{
public:
    explicit CProgramLanguage(bool russian, std::initializer_list<const char *> catalogues = {"oxtmanager_ru"})
    {
        if (!russian)
            return;
        for (const char *name : catalogues) {
            auto translator = std::make_unique<QTranslator>();
            if (!translator->load(QLatin1String(name), builtTranslationsFolder())) {
                m_loaded = false;
                continue;
            }
            QCoreApplication::installTranslator(translator.get());
            m_translators.push_back(std::move(translator));
        }
    }
    bool loaded() const { return m_loaded; }

private:
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    bool m_loaded = true;
};

} // namespace OXTTest
