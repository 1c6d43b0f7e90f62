#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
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
// not modal, and destroyed when closed.
class AnalysisWindow : public QDialog {
    Q_OBJECT
protected:
    AnalysisWindow(App& app, const char* name, const QString& title);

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

// Tab goes through the controls in the order given, after those before the first.
void SetTabOrder(std::initializer_list<QWidget*> controls);

QString Text(const std::string& text);
QString Number(double value);

// Rounded to the given number of significant digits, for values that carry an error.
double Significant(double value, int digits);

// A table cell that the user may change or not.
QTableWidgetItem* Cell(const QString& text, bool editable);

}  // namespace lamivex
