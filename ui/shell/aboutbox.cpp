#include "ui/shell/aboutbox.h"

#include <QLabel>
#include <QPushButton>

#include "engine/version.h"
#include "ui/shell/fonts.h"

namespace lamivex {

AboutBox::AboutBox(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("WindowAbout"));
    setWindowTitle(QStringLiteral("Lamivex について"));
    setFixedSize(391, 240);
    setAttribute(Qt::WA_DeleteOnClose);

    const auto addLabel = [this](const char* name, const QRect& place, const QFont& font, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromUtf8(name));
        label->setGeometry(place);
        label->setFont(font);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    };
    addLabel("StaticText1", QRect(124, 14, 124, 31), SerifFont(28), QStringLiteral("Lamivex"));
    addLabel("StaticText5", QRect(266, 22, 100, 20), JapaneseFont(12),
             QStringLiteral("ver ") + QString::fromUtf8(kVersion.data(), kVersion.size()) + QStringLiteral("β"));
    addLabel("StaticText2", QRect(19, 64, 362, 62), JapaneseFont(12),
             QStringLiteral("Lamivex は多層膜の光学シミュレーションソフトウエアです。"));
    addLabel("StaticText3", QRect(19, 102, 355, 47), JapaneseFont(12),
             QStringLiteral("バグ、ご要望などございましたら下記のHPを閲覧してください。"));

    auto* ok = new QPushButton(QStringLiteral("O K"), this);
    ok->setObjectName(QStringLiteral("PushButton1"));
    ok->setGeometry(297, 197, 69, 20);
    ok->setFont(JapaneseFont(12));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::done(int result)
{
    QDialog::done(result);
    close();
}

}  // namespace lamivex
