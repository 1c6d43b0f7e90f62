#pragma once

#include <QListWidget>

namespace lamivex {

// The materials catalogue, one name per row. A dragged row carries its name as plain text and is
// only ever copied, so the list itself never changes.
class MaterialList : public QListWidget {
    Q_OBJECT
public:
    explicit MaterialList(QWidget* parent);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override;
};

}  // namespace lamivex
