// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the bundle's user-interface files, creating the application's own
// widget classes where a file names them.
#pragma once

#include <QUiLoader>

namespace ventaro {

class UiLoader : public QUiLoader
{
    Q_OBJECT

public:
    explicit UiLoader(QObject* parent = nullptr);

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;
};

} // namespace ventaro
