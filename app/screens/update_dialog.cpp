/*
 * Checks an update's download address and hands it to the platform's launcher, for both the dialog
 * and the dashboard notice. Either way the address goes through openUpdateDownload, and a false
 * result becomes one shared message shown by the navigator.
 */
#include "screens/update_dialog.h"

#include "core/i18n.h"
#include "platform/platform.h"

namespace zelto {

namespace {

void refuse(Navigator *navigator) {
    if (navigator)
        navigator->showMessage(tr(QStringLiteral("This download address cannot be opened.")));
}

} // namespace

bool openUpdateDownload(const QString &url) {
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    UrlLauncher *urls = platform().urls;
    return urls && urls->open(address);
}

UpdateDialog::UpdateDialog(UpdateInfo info, Navigator *navigator, QObject *parent)
    : QObject(parent), m_info(std::move(info)), m_navigator(navigator) {}

QUrl UpdateDialog::viewUrl() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/UpdateDialogView.qml"));
}

void UpdateDialog::later() {
    if (m_navigator)
        m_navigator->close(this);
}

bool UpdateDialog::download() {
    if (openUpdateDownload(m_info.url))
        return true;
    // Reached for a refused address and also when the launcher is missing or reports failure, so
    // one message covers both.
    refuse(m_navigator);
    return false;
}

bool UpdateLinks::open(Navigator *navigator, const QString &url) {
    if (openUpdateDownload(url))
        return true;
    refuse(navigator);
    return false;
}

QCoro::Task<> showUpdateDialog(Navigator *navigator, UpdateInfo info) {
    if (!navigator)
        co_return;
    auto *dialog = new UpdateDialog(std::move(info), navigator);
    co_await navigator->showDialog(dialog, UpdateDialog::viewUrl());
}

} // namespace zelto
