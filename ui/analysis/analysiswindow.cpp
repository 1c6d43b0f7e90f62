/*
 * Builds the common frame of the analysis windows and the small helpers they share. The
 * constructor makes each window a top-level, non-modal dialog over the app's graph window that is
 * deleted when closed. showEvent gives a minimum size only to a window that has no layout. reject
 * goes through close, so Esc passes through the same closeEvent, and through closeAgreed wherever
 * that is called, as the close box does. The control factories parent every control to the window
 * and name it so that it can be found by name. The free functions read the document's layers, ask
 * whether to drop work, size fields, chain the tab order, format numbers and make table cells.
 */
#include "ui/analysis/analysiswindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <cmath>

#include "engine/text.h"
#include "engine/workspace.h"
#include "ui/graphs/graphwindow.h"
#include "ui/shell/app.h"

namespace lamivex {

AnalysisWindow::AnalysisWindow(App& app, const char* name, const QString& title)
    : QDialog(&app.graphWindow(), Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      app_(app)
{
    setObjectName(QString::fromUtf8(name));
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
}

void AnalysisWindow::showEvent(QShowEvent* event)
{
    // A window that is laid out is kept from squeezing its controls by its layout. One whose
    // controls sit at fixed places keeps them all in view, those shown later too, with the margin
    // on the right and at the bottom that it has on the left and at the top.
    if (!layout()) {
        QRect placed;
        // The union of the direct children's rectangles; its left and top edges are the margins
        // that get repeated on the right and at the bottom. For example, controls spanning x 10 to
        // 437 give a minimum width of 437 + 1 + 10 = 448.
        for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) placed |= control->geometry();
        setMinimumSize(placed.right() + 1 + placed.left(), placed.bottom() + 1 + placed.top());
    }
    QDialog::showEvent(event);
}

// QDialog's own reject would only hide the window with a rejected result; close sends a
// closeEvent, so a window that asks first is asked on Esc too.
void AnalysisWindow::reject() { close(); }

void AnalysisWindow::closeEvent(QCloseEvent* event) { event->accept(); }

void AnalysisWindow::watchDocument(std::function<void()> look)
{
    // Often enough to follow an edit before the user looks back, seldom enough to cost nothing.
    constexpr int kWatchIntervalMs = 250;
    auto* watch = new QTimer(this);
    watch->setInterval(kWatchIntervalMs);
    // The timer is a child of the window and this is the connection's context, so look runs on the
    // window's thread and stops with the window.
    connect(watch, &QTimer::timeout, this, std::move(look));
    watch->start();
}

// The or short-circuits: once the program has agreed to quit, mayClose is not called, so the user
// is not asked a second time.
bool AnalysisWindow::closeAgreed() { return app_.quitAgreed() || mayClose(); }

QPushButton* AnalysisWindow::namedButton(const QString& caption, const char* name)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

QLabel* AnalysisWindow::progressLine()
{
    auto* line = new QLabel(this);
    line->setObjectName(QStringLiteral("ProgressLine"));
    return line;
}

QLabel* AnalysisWindow::resultsText()
{
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("Results"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return text;
}

QTableWidget* AnalysisWindow::table(const char* name, const QStringList& headings)
{
    // One column per heading and no rows yet; callers add rows.
    auto* table = new QTableWidget(0, static_cast<int>(headings.size()), this);
    table->setObjectName(QString::fromUtf8(name));
    table->setHorizontalHeaderLabels(headings);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // With tab navigation off, Tab leaves the table instead of stepping from cell to cell.
    table->setTabKeyNavigation(false);
    return table;
}

QGroupBox* AnalysisWindow::quantitiesBox(QCheckBox*& fitT, QCheckBox*& fitR)
{
    auto* box = new QGroupBox(QStringLiteral("フィットする量"), this);
    fitT = new QCheckBox(QStringLiteral("透過率"), box);
    fitR = new QCheckBox(QStringLiteral("反射率"), box);
    fitT->setObjectName(QStringLiteral("FitT"));
    fitR->setObjectName(QStringLiteral("FitR"));
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(fitT);
    layout->addWidget(fitR);
    return box;
}

QGroupBox* AnalysisWindow::bandBox(QLineEdit*& from, QLineEdit*& to)
{
    auto* box = new QGroupBox(QStringLiteral("波長範囲"), this);
    from = new QLineEdit(box);
    to = new QLineEdit(box);
    from->setObjectName(QStringLiteral("BandFrom"));
    to->setObjectName(QStringLiteral("BandTo"));
    KeepRoomForSixDigits(from);
    KeepRoomForSixDigits(to);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(from);
    layout->addWidget(new QLabel(QStringLiteral("nm から"), box));
    layout->addWidget(to);
    layout->addWidget(new QLabel(QStringLiteral("nm まで"), box));
    return box;
}

DocumentLayers DocumentLayers::Of(const Workspace& ws)
{
    DocumentLayers layers;
    // The workspace counts layers from 1 and the vectors from 0; a LayerNumber of 0 gives two
    // empty vectors.
    for (Integer j = 1; j <= ws.LayerNumber; ++j) {
        layers.materials.push_back(ws.LayerNameOfMaterials(j));
        layers.thickness.push_back(ws.LayerThickness(j));
    }
    return layers;
}

bool AskToDrop(QWidget* parent, const QString& title, const QString& question)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("DiscardQuestion"));
    QPushButton* discard = box.addButton(QStringLiteral("閉じる"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QStringLiteral("戻る"), QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() == discard;
}

void KeepRoomForSixDigits(QLineEdit* field)
{
    // The advance of six zeros in the field's own font, plus 16 pixels for the frame and padding.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
}

void SetTabOrder(std::initializer_list<QWidget*> controls)
{
    // Links each control to the next one, so n controls make n − 1 links; for an empty or
    // single-control list the loop never runs, and testing for end first keeps end + 1 from being
    // formed.
    for (auto next = controls.begin(); next != controls.end() && next + 1 != controls.end(); ++next)
        QWidget::setTabOrder(*next, *(next + 1));
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

QString Number(double value) { return Text(NumberText(value)); }

double Significant(double value, int digits)
{
    // Zero and non-finite values are returned unchanged: log10 of 0 is minus infinity, which would
    // make the scale infinite.
    if (value == 0 || !std::isfinite(value)) return value;
    // For example, 0.012345 to 2 digits: floor(log10) is −2, the scale is 10^3, round(12.345) is
    // 12, giving 0.012. And 1234.5 to 3 digits: the scale is 0.1, round(123.45) is 123, giving
    // 1230.
    const double scale = std::pow(10, digits - 1 - std::floor(std::log10(std::abs(value))));
    return std::round(value * scale) / scale;
}

QTableWidgetItem* Cell(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    // A new item is editable by default, so only the read-only case changes its flags.
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace lamivex
