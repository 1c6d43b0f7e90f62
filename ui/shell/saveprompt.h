#pragma once

#include <QDialog>
#include <QString>

namespace lamivex {

// The two prompts about unsaved layer changes: WindowFileSave before another layer file is opened,
// WindowQuit before the program ends. A prompt only records the button pressed, in buttomName
// ("Save", "No" or "Cancel"), and hides; the caller acts on the answer. The answer stays until the
// next one, and Return answers "Cancel".
class SavePrompt : public QDialog {
    Q_OBJECT
public:
    enum class Moment { BeforeOpening, BeforeQuitting };

    SavePrompt(Moment moment, QWidget* window);

    // Shows the prompt, titled with the document's name, over its window, blocking that window
    // only, until it is answered.
    QString ask(const QString& documentName);

    const QString& buttomName() const { return buttomName_; }

protected:
    // Escape and the close box answer like the cancel button, so a dismissed prompt never
    // passes on an earlier answer.
    void reject() override;

private:
    void answer(const QString& name);

    QString buttomName_;
};

}  // namespace lamivex
