// SPDX-License-Identifier: GPL-3.0-or-later
// The user's language: Qt's own texts (dialog buttons, the command line's
// usage) and the application's, from the bundle's translations.
#pragma once

#include <QLocale>
#include <QTranslator>

namespace ventaro {

class Bundle;

class Translations
{
public:
    // Installs the translations for `locale` into the running application,
    // for as long as this object lives. A language without a translation
    // leaves the English texts, which are the translations' keys.
    explicit Translations(const Bundle& bundle, const QLocale& locale = QLocale());

    // Whether the bundle had the application's texts in the locale's language.
    bool applicationTranslated() const { return m_applicationLoaded; }

private:
    QTranslator m_qt;
    QTranslator m_application;
    bool m_applicationLoaded = false;
};

} // namespace ventaro
