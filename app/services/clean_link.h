#pragma once

#include <QString>

namespace zelto {

// The shared cleaning of user-entered links: line breaks removed, trimmed, "&amp;" as "&",
// spaces as "%20".
QString cleanLink(const QString &text);

} // namespace zelto
