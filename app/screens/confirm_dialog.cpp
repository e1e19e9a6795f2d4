/*
 * Puts a yes-or-no question on the navigator as a dialog and hands the outcome to the waiting
 * coroutine; answer() closes the dialog with the result.
 */
#include "screens/confirm_dialog.h"

namespace zelto {

ConfirmDialog::ConfirmDialog(Texts texts, Navigator *navigator, QObject *parent)
    : QObject(parent), m_texts(std::move(texts)), m_navigator(navigator) {}

QUrl ConfirmDialog::viewUrl() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/ConfirmDialogView.qml"));
}

QCoro::Task<bool> ConfirmDialog::ask(Navigator *navigator, Texts texts) {
    if (!navigator)
        co_return false;
    auto *dialog = new ConfirmDialog(std::move(texts), navigator);
    const QVariant result = co_await navigator->showDialog(dialog, viewUrl());
    // Any result that is not a bool, such as an empty one, counts as not confirmed.
    co_return result.typeId() == QMetaType::Bool &&result.toBool();
}

void ConfirmDialog::answer(bool confirmed) {
    if (m_navigator)
        m_navigator->close(this, confirmed);
}

} // namespace zelto
