// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "Bundle.h"

namespace ventaro {

Translations::Translations(const Bundle& bundle, const QLocale& locale)
{
    // Qt's texts come from Qt's translations directory and the application's from the bundle; with
    // the "_" prefix a German locale looks for names such as qtbase_de.qm. Each translator is
    // installed only when its file loaded.
    if (m_qt.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_qt);
    m_applicationLoaded =
        m_application.load(locale, QStringLiteral("ventaro"), QStringLiteral("_"),
                           bundle.resourcesDir() + QStringLiteral("/translations"));
    if (m_applicationLoaded)
        QCoreApplication::installTranslator(&m_application);
}

} // namespace ventaro
