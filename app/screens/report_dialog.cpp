/*
 * Holds a problem report while it is typed, sends it to the service and shows the answer as a
 * short message. The setters clean what the view writes, send() starts the _send() coroutine, and
 * a successful answer ends in close(). One flag, m_sending, ties them together: while it is set,
 * edits, a second send and closing are all refused.
 */
#include "screens/report_dialog.h"

#include "core/i18n.h"
#include "services/service_api.h"

#include <QVariantMap>

namespace zelto {

namespace {

struct CategorySpec {
    const char *key;
    const char *label;
};

constexpr CategorySpec kCategories[] = {
    {"playback", QT_TRANSLATE_NOOP("zelto", "Playback / channel")},
    {"app", QT_TRANSLATE_NOOP("zelto", "App problem")},
    {"other", QT_TRANSLATE_NOOP("zelto", "Other")},
};

} // namespace

ReportDialog::ReportDialog(Navigator *navigator, QObject *parent)
    : QObject(parent), m_navigator(navigator) {}

QUrl ReportDialog::viewUrl() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/ReportDialogView.qml"));
}

QVariantList ReportDialog::categories() const {
    QVariantList out;
    for (const CategorySpec &spec : kCategories)
        out.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(spec.key)},
                               {QStringLiteral("label"), QString::fromLatin1(spec.label)}});
    return out;
}

void ReportDialog::setCategory(const QString &key) {
    const bool known =
        std::any_of(std::begin(kCategories), std::end(kCategories),
                    [&key](const CategorySpec &spec) { return key == QLatin1String(spec.key); });
    // An unknown key leaves the current category in place, so m_category is one of the keys in
    // kCategories.
    if (!known || key == m_category || m_sending)
        return;
    m_category = key;
    Q_EMIT changed();
}

void ReportDialog::setText(const QString &text) {
    // Length is cut first, then lines: "a\nb\nc\nd\ne" becomes "a\nb\nc\nd".
    QString kept = text.left(kMaximumLength);
    QStringList lines = kept.split(QLatin1Char('\n'));
    if (lines.size() > kMaximumLines)
        kept = lines.mid(0, kMaximumLines).join(QLatin1Char('\n'));
    if (kept == m_text || m_sending)
        return;
    m_text = kept;
    Q_EMIT changed();
}

void ReportDialog::send() {
    if (!m_sending)
        _send();
}

void ReportDialog::close() {
    if (m_sending || m_closed || !m_navigator)
        return;
    // Set before the navigator is called, so a repeated close does nothing.
    m_closed = true;
    m_navigator->close(this);
}

QCoro::Task<> ReportDialog::_send() {
    if (m_sending || m_closed)
        co_return;
    // The dialog can be destroyed during the wait; self then turns null and no member is touched
    // afterwards.
    QPointer<ReportDialog> self(this);
    QPointer<Navigator> navigator = m_navigator;
    m_sending = true;
    Q_EMIT changed();
    const QString category = m_category;
    const QString message = m_text;
    const ServiceResult result = co_await ServiceApi::sendReport(category, message);
    if (!self || m_closed)
        co_return;
    // An answer without a message still tells the user how it went.
    QString shown = result.msg;
    if (shown.trimmed().isEmpty()) {
        shown = result.ok ? zelto::tr(QStringLiteral("Report sent"))
                          : zelto::tr(QStringLiteral("The report was not sent. Try again."));
    }
    // Must be cleared before close() below, which does nothing while a report is being sent.
    m_sending = false;
    Q_EMIT changed();
    if (navigator)
        navigator->showMessage(shown, Navigator::kMessageMs);
    if (result.ok)
        close();
}

QCoro::Task<> showReportDialog(Navigator *context) {
    if (!context)
        co_return;
    // The navigator is the parent, so the dialog cannot outlive it.
    auto *dialog = new ReportDialog(context);
    co_await context->showDialog(dialog, ReportDialog::viewUrl());
}

} // namespace zelto
