#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace lamivex {

class App;
struct Workspace;

// What the analysis windows have in common: each is a window of its own over the graph window,
// not modal, and destroyed when closed, and never smaller than what it shows.
class AnalysisWindow : public QDialog {
    Q_OBJECT
public:
    // Whether the window may close though it holds work that closing drops (a result not applied):
    // asks the user when it does. The program asks every window before it ends, and closes none
    // when one says no.
    virtual bool mayClose() { return true; }

protected:
    AnalysisWindow(App& app, const char* name, const QString& title);

    // Calls look a few times a second while the window is open, for it to follow the document.
    void watchDocument(std::function<void()> look);

    // For closeEvent: whether this close may go on, having asked the user unless the program is
    // ending and has asked already.
    bool closeAgreed();

    void showEvent(QShowEvent* event) override;
    // Esc closes the window as its close box does, asking first what closing asks.
    void reject() override;
    // Closing is plain unless a window asks first; a dialog's own would reject, which closes.
    void closeEvent(QCloseEvent* event) override;

    // A push button the tests and the program find by its name.
    QPushButton* namedButton(const QString& caption, const char* name);
    // The line that tells how a run goes, and the text of its result that the user can select.
    QLabel* progressLine();
    QLabel* resultsText();
    // A table with a column for each heading and no row numbers: one stop of the tab chain, the
    // arrows move within it.
    QTableWidget* table(const char* name, const QStringList& headings);
    // What a fit fits, "透過率" FitT and "反射率" FitR, in a box of its own.
    QGroupBox* quantitiesBox(QCheckBox*& fitT, QCheckBox*& fitR);
    // The band of a fit, from BandFrom to BandTo nm, in a box of its own.
    QGroupBox* bandBox(QLineEdit*& from, QLineEdit*& to);

    App& app_;
};

// The layers of the document, which an analysis's result belongs to.
struct DocumentLayers {
    std::vector<std::string> materials;
    std::vector<double> thickness;

    static DocumentLayers Of(const Workspace& ws);
    bool operator==(const DocumentLayers&) const = default;
};

// Asks over parent whether to drop the work the question names; true when the user chooses
// "閉じる". Enter, Esc and the close box keep the work.
bool AskToDrop(QWidget* parent, const QString& title, const QString& question);

// Room for a wavelength or thickness of several thousand nm, which a squeezed field would show cut.
void KeepRoomForSixDigits(QLineEdit* field);

// Tab goes through the controls in the order given, after those before the first.
void SetTabOrder(std::initializer_list<QWidget*> controls);

QString Text(const std::string& text);
QString Number(double value);

// Rounded to the given number of significant digits, for values that carry an error.
double Significant(double value, int digits);

// A table cell that the user may change or not.
QTableWidgetItem* Cell(const QString& text, bool editable);

}  // namespace lamivex
