#pragma once

#include <QString>
#include <QUrl>

namespace zelto {

// Scheme and host of the vendor site: the build's setting, unless ZELTO_VENDOR_SITE in the
// environment names another one (tests and the local demo point it at loopback).
QString vendorSite();
// An address on the vendor site, e.g. vendorUrl("/player/api").
QUrl vendorUrl(const QString &path);

} // namespace zelto
