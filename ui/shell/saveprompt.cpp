#include "ui/shell/saveprompt.h"

#include <QLabel>
#include <QPushButton>

#include "ui/shell/fonts.h"

namespace lamivex {

SavePrompt::SavePrompt(Moment moment, QWidget* window) : QDialog(window)
{
    const bool opening = moment == Moment::BeforeOpening;
    setObjectName(opening ? QStringLiteral("WindowFileSave") : QStringLiteral("WindowQuit"));
    setFixedSize(opening ? QSize(388, 112) : QSize(390, 116));
    setWindowModality(Qt::WindowModal);

    auto* text = new QLabel(opening ? QStringLiteral("編集中のレイヤー情報は保存されていません。開く前に保存しますか。")
                                    : QStringLiteral("編集中のレイヤー情報は保存されていません。終了する前に保存しますか。"),
                            this);
    text->setObjectName(QStringLiteral("StaticText1"));
    text->setGeometry(20, 21, 340, 44);
    text->setWordWrap(true);
    text->setFont(JapaneseFont(12));

    const auto addButton = [this](const char* name, const QString& caption, const QRect& place, const QString& answerName) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromUtf8(name));
        button->setGeometry(place);
        button->setFont(JapaneseFont(12));
        // Only the cancel button may answer Return, whichever button has the focus.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, answerName] { answer(answerName); });
        return button;
    };
    addButton("PushButtonNo", opening ? QStringLiteral("保存しない") : QStringLiteral("終了"),
              opening ? QRect(13, 70, 88, 22) : QRect(13, 70, 86, 20), QStringLiteral("No"));
    addButton("PushButtoncancel", QStringLiteral("キャンセル"), QRect(181, 70, 82, 20), QStringLiteral("Cancel"))
        ->setDefault(true);
    addButton("PushButtonSave", QStringLiteral("保存"), QRect(283, 70, 84, 20), QStringLiteral("Save"));
}

QString SavePrompt::ask(const QString& documentName)
{
    setWindowTitle(documentName);
    exec();
    return buttomName_;
}

void SavePrompt::reject()
{
    answer(QStringLiteral("Cancel"));
}

void SavePrompt::answer(const QString& name)
{
    buttomName_ = name;
    hide();
}

}  // namespace lamivex
