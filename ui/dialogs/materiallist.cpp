#include "ui/dialogs/materiallist.h"

#include <QMimeData>

namespace lamivex {

MaterialList::MaterialList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

QStringList MaterialList::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData* MaterialList::mimeData(const QList<QListWidgetItem*>& items) const
{
    if (items.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setText(items.constFirst()->text());
    return data;
}

// A drag offers what the list would accept as a drop; with Move among them, a drag that ended as
// a move would delete the row.
Qt::DropActions MaterialList::supportedDropActions() const
{
    return Qt::CopyAction;
}

}  // namespace lamivex
