// SPDX-License-Identifier: GPL-3.0-or-later
// What the fail-safe is doing with the fans, told where the user looks: a line
// along the main window's foot and a line of the tray's tool tip, for as long
// as it lasts. Each source (the heat guard, the watch on other programs) has
// one text; an empty text takes its line away. A button beside the lines
// offers what the user may do about it (taking the fans back), while one is
// offered.
#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

namespace ventaro {

class ForeignWriterWatch;
class HeatGuard;
class StatusItems;

class SafetyNotices : public QObject
{
    Q_OBJECT

public:
    // `mainWindow` may be null: the tool tip alone tells.
    SafetyNotices(StatusItems& statusItems, QMainWindow* mainWindow, QObject* parent = nullptr);
    ~SafetyNotices() override;

    // Shows what the heat guard and the watch on other programs say, and offers
    // to take back the fans the watch left to another program.
    void follow(HeatGuard& heat, ForeignWriterWatch& foreign);

    void setNotice(const QString& source, const QString& text);
    // Every line shown, one per source.
    QString text() const;

    // The button's title and what it runs; an empty title takes it away.
    void offer(const QString& title, std::function<void()> run);

private:
    void show();
    void dropBar();

    StatusItems& m_statusItems;
    QMainWindow* m_mainWindow;
    QMap<QString, QString> m_notices;
    QString m_offerTitle;
    std::function<void()> m_offer;
    QPointer<QWidget> m_bar;
    QLabel* m_label = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace ventaro
