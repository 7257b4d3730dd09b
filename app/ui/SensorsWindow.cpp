// SPDX-License-Identifier: GPL-3.0-or-later
#include "SensorsWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "ControlSensorChoice.h"
#include "Displays.h"
#include "Record.h"
#include "SensorNames.h"
#include "SensorRanges.h"

namespace ventaro {

namespace {

// An unknown temperature sorts before every known one.
constexpr double kUnknownOrder = -std::numeric_limits<double>::infinity();

} // namespace

// Members are made in the order the header declares them, and m_choice comes before m_chooser
// there. So the combo box already exists when ControlSensorChoice is given it, and m_view exists
// before m_model is set on it below.
SensorsWindow::SensorsWindow(FanMonitor& monitor, const SensorRanges& ranges, Settings& settings,
                             const RecordController& temperatures, QWidget* parent)
    : QWidget(parent, Qt::Window), m_monitor(monitor), m_ranges(ranges),
      m_temperatures(temperatures), m_choice(new QComboBox(this)),
      m_chooser(new ControlSensorChoice(m_choice, settings, monitor, this)),
      m_view(new QTreeView(this)), m_model(new QStandardItemModel(0, ColumnCount, this))
{
    setObjectName(QStringLiteral("sensorsWindow"));
    setWindowTitle(tr("Sensors"));
    m_choice->setObjectName(QStringLiteral("sensorsControlSensor"));
    m_choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* caption = new QLabel(tr("Automatic control follows:"), this);
    // The caption is tied to the combo box it labels, so the box is named by it and reached
    // through it.
    caption->setBuddy(m_choice);

    m_model->setHorizontalHeaderLabels(
        {tr("Sensor"), tr("Key"), tr("Temperature"), tr("Lowest"), tr("Highest")});
    // Sorting reads kSortRole, not the shown text. Temperatures therefore sort by their value in
    // Celsius whatever unit is displayed: 9.5 °C comes before 10 °C, although the text "9.5" would
    // sort after "10".
    m_model->setSortRole(kSortRole);
    m_view->setObjectName(QStringLiteral("sensorsView"));
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(true);
    // This is the first order only. refresh() sorts again by whatever section and direction the
    // header shows, so a column the user clicked stays in force.
    m_view->sortByColumn(NameColumn, Qt::AscendingOrder);
    m_view->header()->setStretchLastSection(false);
    // Columns size to their contents and the last one does not stretch. This lets widenToColumns()
    // measure the real text widths.
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(m_choice);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    // This is a starting size. The first show widens it to the columns, as far as the screen
    // allows.
    resize(560, 600);

    // Readings arrive while the window is hidden too. readingsChanged stores them, so the window
    // opens with the last pass.
    connect(&m_monitor, &FanMonitor::readingsChanged, this, &SensorsWindow::readingsChanged);
    // A change of unit redraws the texts only while the window is shown. A hidden window picks up
    // the unit in the refresh() that showEvent runs.
    connect(&temperatures, &RecordController::selectionChanged, this, [this] {
        if (isVisible())
            refresh();
    });
}

SensorsWindow::~SensorsWindow()
{
    // Only a shown window still has all sensors requested. A hidden one has already withdrawn the
    // request in hideEvent, so this undoes only what is still in force.
    if (isVisible())
        m_monitor.setAllSensorsWanted(false);
}

void SensorsWindow::showEvent(QShowEvent* event)
{
    // While the window shows, every pass reads all sensors. The refresh draws from m_last until
    // the next pass arrives.
    m_monitor.setAllSensorsWanted(true);
    refresh();
    // The window is widened only on the first show, after refresh() has filled the rows it
    // measures. Later shows keep whatever width the user gave it.
    if (!m_widened) {
        widenToColumns();
        m_widened = true;
    }
    QWidget::showEvent(event);
}

void SensorsWindow::widenToColumns()
{
    // Room for every column's widest text (the longest names are long), as
    // far as the screen allows.
    const QAbstractItemView* items = m_view;
    int columns = 0;
    // Each column takes the wider of its cells' hint and its header's hint, so a short header
    // above long names still gets the names' width.
    for (int column = 0; column < ColumnCount; ++column)
        columns +=
            std::max(items->sizeHintForColumn(column), m_view->header()->sectionSizeHint(column));
    const QMargins margins = layout()->contentsMargins();
    // The width around the columns is the layout margins, the view's frame on both sides, and room
    // for a vertical scroll bar.
    const int chrome = margins.left() + margins.right() + 2 * m_view->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    int wanted = columns + chrome;
    // The width is capped at nine tenths of the screen's free width. For example, 2100 px of
    // columns on a 1920 px wide area gives 1728 px. resize() never narrows below the current
    // width.
    if (const QScreen* display = screen())
        wanted = std::min(wanted, display->availableGeometry().width() * 9 / 10);
    resize(std::max(width(), wanted), height());
}

void SensorsWindow::hideEvent(QHideEvent* event)
{
    // Closed, or minimised: nothing shows the sensors until it is back.
    m_monitor.setAllSensorsWanted(false);
    QWidget::hideEvent(event);
}

void SensorsWindow::readingsChanged(const FanReadings& readings)
{
    m_last = readings;
    // The readings are stored in every case. Rows are redrawn only while they can be seen; a
    // minimised window catches up on its next refresh.
    if (isVisible() && !isMinimized())
        refresh();
}

void SensorsWindow::refresh()
{
    // Each present sensor gets its row, made the first time the sensor is seen and updated in
    // place after that.
    for (const QByteArray& key : m_monitor.presentSensors())
        showRow(key, rowFor(key));
    const QHeaderView* header = m_view->header();
    // New values can change the order. The model is sorted directly with the header's own section
    // and direction, because setting values does not sort it again by itself.
    m_model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
}

QList<QStandardItem*> SensorsWindow::rowFor(const QByteArray& key)
{
    QList<QStandardItem*> row;
    // The stored first item gives the row's current position through row(). An index would not do,
    // because each sort moves the rows.
    if (QStandardItem* first = m_rows.value(key)) {
        for (int column = 0; column < ColumnCount; ++column)
            row.append(m_model->item(first->row(), column));
        return row;
    }
    for (int column = 0; column < ColumnCount; ++column) {
        auto* item = new QStandardItem;
        // The three temperature columns are right-aligned so their digits line up.
        if (column >= ValueColumn)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.append(item);
    }
    const QString name = sensorName(key);
    const QString keyText = QString::fromLatin1(key);
    row[NameColumn]->setText(name);
    // The name and key never change for a key. They are set, with their sort values, only when the
    // row is made.
    row[NameColumn]->setData(name, kSortRole);
    row[KeyColumn]->setText(keyText);
    row[KeyColumn]->setData(keyText, kSortRole);
    m_model->appendRow(row);
    // The row is found again by its name item, whose row() follows the sorting.
    m_rows.insert(key, row[NameColumn]);
    return row;
}

void SensorsWindow::showRow(const QByteArray& key, const QList<QStandardItem*>& row)
{
    const auto shown = [this](QStandardItem* item, std::optional<double> celsius) {
        item->setText(Displays::sensorText(celsius, m_temperatures, Displays::Tenths::Always));
        // An unknown value sorts as minus infinity, so in ascending order it comes before every
        // known temperature.
        item->setData(celsius.value_or(kUnknownOrder), kSortRole);
    };
    shown(row[ValueColumn], m_last.sensors.value(key));
    const std::optional<SensorRanges::Range> range = m_ranges.range(key);
    // A sensor with no range yet shows both Lowest and Highest as unknown.
    shown(row[LowestColumn], range ? std::optional(range->lowest) : std::nullopt);
    shown(row[HighestColumn], range ? std::optional(range->highest) : std::nullopt);

    // The followed sensor's row is bold. Every other row is set back to normal weight, so a sensor
    // that was followed before loses its bold.
    const bool followed = key == m_last.followedKey;
    for (QStandardItem* item : row) {
        QFont font = item->font();
        font.setBold(followed);
        item->setFont(font);
    }
    const QString title = ControlSensorChoice::sensorTitle(key);
    const QString described =
        followed ? tr("%1, followed by automatic control", "a sensor's name and key").arg(title)
                 : title;
    // The name's accessible text and tool tip also say that the sensor is followed, because bold
    // type alone tells nothing to a screen reader.
    row[NameColumn]->setData(described, Qt::AccessibleTextRole);
    row[NameColumn]->setToolTip(described);
    // Qt::UserRole holds whether the sensor is followed. kSortRole is UserRole + 1, so the two
    // never overwrite each other.
    row[NameColumn]->setData(followed, Qt::UserRole);
}

} // namespace ventaro
