/*
 * Builds vendor addresses from a base stripped of its trailing slashes, so a path that starts with
 * a slash joins without doubling it.
 */
#include "services/vendor_site.h"

#include <QtGlobal>

namespace zelto {

QString vendorSite() {
    QString site = qEnvironmentVariable("ZELTO_VENDOR_SITE");
    if (site.isEmpty())
        site = QStringLiteral(ZELTO_VENDOR_SITE_DEFAULT);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QUrl vendorUrl(const QString &path) {
    return QUrl(vendorSite() + path);
}

} // namespace zelto
