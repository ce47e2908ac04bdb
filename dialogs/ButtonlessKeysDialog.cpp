/*
 * Swallows Return, Enter and Escape before QDialog sees them, and makes buttons that never become
 * default, so no key accepts or closes the dialog.
 */
#include "dialogs/ButtonlessKeysDialog.h"

#include <QKeyEvent>
#include <QPushButton>

void ButtonlessKeysDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

QPushButton* ButtonlessKeysDialog::addPlainButton(const QString& caption, const QRect& place) {
    auto* button = new QPushButton(caption, this);
    button->setGeometry(place);
    button->setAccessibleName(caption);
    // Auto-default is turned off too, because QDialog otherwise makes a focused push button the
    // default.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}
