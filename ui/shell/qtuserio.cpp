#include "ui/shell/qtuserio.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>

namespace lamivex {

namespace {

QString filterFor(FileKind kind)
{
    switch (kind) {
    case FileKind::Layer: return QStringLiteral("text/LAYER (*.layer)");
    case FileKind::Export: return QStringLiteral("application/text (*.dat)");
    case FileKind::Any: break;
    }
    return QStringLiteral("すべてのファイル (*)");
}

QString suffixFor(FileKind kind)
{
    switch (kind) {
    case FileKind::Layer: return QStringLiteral("layer");
    case FileKind::Export: return QStringLiteral("dat");
    case FileKind::Any: break;
    }
    return {};
}

std::optional<std::filesystem::path> chosenFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
}

}  // namespace

void QtUserIO::message(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Lamivex"), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

std::optional<std::filesystem::path> QtUserIO::openFile(FileKind kind)
{
    QFileDialog dialog(QApplication::activeWindow(), QString(), QString(), filterFor(kind));
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

std::optional<std::filesystem::path> QtUserIO::saveFile(FileKind kind, const std::string& proposedName)
{
    QFileDialog dialog(QApplication::activeWindow(), QString(), QString(), filterFor(kind));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffixFor(kind));
    dialog.selectFile(QString::fromStdString(proposedName));
    return chosenFile(dialog);
}

void QtUserIO::yield()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - lastEvents_ < std::chrono::milliseconds(30)) return;
    lastEvents_ = now;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtUserIO::showProgressIn(QProgressBar* bar)
{
    progressBar_ = bar;
}

void QtUserIO::progress(double percent)
{
    if (!progressBar_) return;
    progressBar_->setValue(percent >= 100 ? 100 : percent > 0 ? static_cast<int>(percent) : 0);
    progressBar_->repaint();
}

}  // namespace lamivex
